#pragma once

#include "core/crypto/secret_string.h"
#include "core/plain_credential.h"
#include "core/quality/generator_choices.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QFormLayout;
class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class SignInFields;
class StrengthMeter;

// The modal form in which one credential is added or edited. It checks nothing, but shows how
// guessable the password is and can fill in a new one (🎲 or Ctrl+G). Return in a line saves,
// Ctrl+Return saves from anywhere, the notes included, where Return starts a new line and Tab
// leaves; Escape, Cancel and the close button ask before throwing typed changes away.
//
// The fields are rows of one form and the buttons one row at the bottom, so that a field or a
// button more is one call on form() or buttons().
class ItemDialog : public QDialog {
    Q_OBJECT

public:
    explicit ItemDialog(QWidget* parent = nullptr, const QString& title = {}, const QString& user = {},
                        const QString& pwd = {}, const QString& note = {});
    // Wipes the password and notes fields, which may hold decrypted secrets.
    ~ItemDialog() override;

    // The four texts exactly as typed: not trimmed, possibly empty.
    PlainCredential get_data() const;
    // Whether the person edited any field since the dialog opened.
    bool has_changes() const;

    // Runs when the person saves, with the dialog still open; returns whether it may close. The
    // data is wiped afterwards.
    void set_save_handler(std::function<bool(const PlainCredential&)> handler);

    // Shows a "History" button that runs open_history; without it the dialog has none (a new
    // credential has no history).
    void set_history_handler(std::function<void()> open_history);
    QPushButton* history_btn() const { return history_btn_; }

    // Wipes the fields and closes the dialog as rejected, without asking: for the lock.
    void discard();

    void accept() override;
    void reject() override;

    // What the generate button makes; until set, 20 characters of every class.
    void set_generator_choices(const GeneratorChoices& choices) { generator_choices_ = choices; }
    // Replaces the password with a new one by the generator choices and shows it in clear.
    void generate_password();

    QLineEdit* t_in() const { return t_in_; }
    QLineEdit* u_in() const { return u_in_; }
    QLineEdit* p_in() const { return p_in_; }
    QPlainTextEdit* n_in() const { return n_in_; }
    QPushButton* show_btn() const { return show_btn_; }
    QPushButton* generate_btn() const { return generate_btn_; }
    QPushButton* save_btn() const { return save_btn_; }
    StrengthMeter* strength_meter() const { return strength_meter_; }
    // The address and one-time-code fields, kept in the notes as labelled lines.
    SignInFields& sign_in() const { return *sign_in_; }

    // The rows of fields, and the row of buttons (save and cancel at its end).
    QFormLayout* form() const { return form_; }
    QHBoxLayout* buttons() const { return buttons_; }

protected:
    // Ctrl+Return saves from any field or button.
    void keyPressEvent(QKeyEvent* event) override;
    // Ctrl+Return in the notes saves instead of starting a line.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Field { TITLE, USERNAME, PASSWORD };
    QLineEdit* _field(const QString& text, Field field);
    QPlainTextEdit* _notes(const QString& text);
    // What the notes editor holds, every character as it stands there.
    QString _typed_notes() const;
    void _wipe_fields();

    std::function<bool(const PlainCredential&)> save_handler_;
    QLineEdit* t_in_ = nullptr;
    QLineEdit* u_in_ = nullptr;
    QLineEdit* p_in_ = nullptr;
    QPlainTextEdit* n_in_ = nullptr;
    QPushButton* show_btn_ = nullptr;
    // The whole text of each line too long to edit here, which shows only its start.
    std::array<std::optional<SecretString>, 3> kept_whole_;
    // The notes as they came: saved again unless edited, since the editor holds line ends as its
    // own (a CR LF pair or a lone CR becomes a line feed).
    SecretString original_notes_;
    QPushButton* generate_btn_ = nullptr;
    QPushButton* history_btn_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    StrengthMeter* strength_meter_ = nullptr;
    QFormLayout* form_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    GeneratorChoices generator_choices_;
    std::unique_ptr<SignInFields> sign_in_;
};

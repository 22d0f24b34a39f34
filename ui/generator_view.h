#pragma once

#include "core/quality/generator_choices.h"

#include <QString>
#include <QWidget>

class AuthService;
class DatabaseService;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QResizeEvent;
class QSlider;
class QStackedWidget;

// The password generator screen: one random password at a time from a length and four character
// classes, or a passphrase of words from a list, its strength as a word and a coloured bar, and
// a copy button.
class GeneratorView : public QWidget {
    Q_OBJECT

public:
    explicit GeneratorView(QWidget* parent = nullptr);

    QLineEdit* password_display() const { return password_display_; }
    QLabel* strength_label() const { return strength_label_; }
    QFrame* strength_container() const { return strength_container_; }
    QFrame* strength_bar() const { return strength_bar_; }
    QLabel* length_label() const { return length_label_; }
    QSlider* length_slider() const { return length_slider_; }
    QCheckBox* cb_upper() const { return cb_upper_; }
    QCheckBox* cb_lower() const { return cb_lower_; }
    QCheckBox* cb_digits() const { return cb_digits_; }
    QCheckBox* cb_symbols() const { return cb_symbols_; }
    // "Characters" (the default) or "Passphrase".
    QComboBox* mode_combo() const { return mode_combo_; }
    QSlider* words_slider() const { return words_slider_; }
    QLabel* words_label() const { return words_label_; }
    QLineEdit* separator_input() const { return separator_input_; }
    // The passphrase's exact entropy, or why no passphrase can be made from the separator.
    QLabel* entropy_label() const { return entropy_label_; }

    // What the controls are set to now.
    GeneratorChoices choices() const;

    // Wipes the generated password: for the lock, after which the screen is never shown again.
    void clear_session();

signals:
    // The person changed a setting and the screen can make passwords by it.
    void choices_changed(const GeneratorChoices& choices);

public slots:
    void on_length_change(int v);
    void generate();
    void copy_to_clipboard();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void init_ui();
    // Sets the bar's width from the track's width and the rating shown.
    void _fit_bar();
    // Shrinks the password's font, down to a least size, until the whole of it fits its field.
    void _fit_password();
    QWidget* _build_passphrase_page();
    // A setting changed: a new password by it, and others are told.
    void _on_choice_changed();

    // Kept for the screen's lifetime like every screen's services; the generator calls neither.

    QLineEdit* password_display_ = nullptr;
    QLabel* strength_label_ = nullptr;
    QFrame* strength_container_ = nullptr;
    QFrame* strength_bar_ = nullptr;
    QLabel* length_label_ = nullptr;
    QSlider* length_slider_ = nullptr;
    QCheckBox* cb_upper_ = nullptr;
    QCheckBox* cb_lower_ = nullptr;
    QCheckBox* cb_digits_ = nullptr;
    QCheckBox* cb_symbols_ = nullptr;
    QString rating_;
    int shown_pixels_ = 0;
    QComboBox* mode_combo_ = nullptr;
    QStackedWidget* options_pages_ = nullptr;
    QSlider* words_slider_ = nullptr;
    QLabel* words_label_ = nullptr;
    QLineEdit* separator_input_ = nullptr;
    QLabel* entropy_label_ = nullptr;
};

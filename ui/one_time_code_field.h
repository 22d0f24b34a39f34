#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The credential dialog's one-time-code row: the key (an otpauth:// URI or a bare Base32 secret),
// masked like the password until revealed, a button that reads the key from a QR code, and
// beneath them the code of the moment with the seconds it has left, or why the key gives none.
class OneTimeCodeField : public QWidget {
    Q_OBJECT

public:
    explicit OneTimeCodeField(const QString& key, QWidget* parent = nullptr);
    // Wipes the key, which is a secret.
    ~OneTimeCodeField() override;

    // The key as typed, not trimmed.
    QString key() const;
    bool is_modified() const;
    // Replaces the key, as a typed change would.
    void set_key(const QString& key);
    void wipe();

    // Reads the key from a picture file or a part of the screen; on failure the person is told
    // why and the key stays as it was. The screen's part is chosen by dragging over a picture of
    // the whole screen.
    void read_qr_file(const QString& path);
    void read_qr_screen();

    QLineEdit* key_in() const { return key_in_; }
    QPushButton* show_btn() const { return show_btn_; }
    QPushButton* qr_btn() const { return qr_btn_; }
    QLabel* code_label() const { return code_label_; }

private:
    void _show_code();
    void _read_qr(const QString& action, const std::function<QString()>& read);

    QLineEdit* key_in_ = nullptr;
    QPushButton* show_btn_ = nullptr;
    QPushButton* qr_btn_ = nullptr;
    QLabel* code_label_ = nullptr;
    QTimer tick_;
};

#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

// The four texts of the credential dialog exactly as typed: not trimmed, possibly empty.
struct CredentialData {
    QString title;
    QString username;
    QString password;
    QString notes;
};

// The modal form in which one credential is added or edited. It checks nothing.
class ItemDialog : public QDialog {
    Q_OBJECT

public:
    explicit ItemDialog(QWidget* parent = nullptr, const QString& title = {}, const QString& user = {},
                        const QString& pwd = {}, const QString& note = {});
    // Wipes the password and notes fields, which may hold decrypted secrets.
    ~ItemDialog() override;

    CredentialData get_data() const;

    QLineEdit* t_in() const { return t_in_; }
    QLineEdit* u_in() const { return u_in_; }
    QLineEdit* p_in() const { return p_in_; }
    QLineEdit* n_in() const { return n_in_; }
    QPushButton* show_btn() const { return show_btn_; }

private:
    QLineEdit* t_in_ = nullptr;
    QLineEdit* u_in_ = nullptr;
    QLineEdit* p_in_ = nullptr;
    QLineEdit* n_in_ = nullptr;
    QPushButton* show_btn_ = nullptr;
};

#pragma once

#include "core/crypto/secret_string.h"
#include "core/transfer/import_service.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

// Asks what importing a KeePass file needs: for a database its password and key file, and for
// a database or an XML export what to do with the entries of its Recycle Bin and with expired
// ones. It only collects the answers; the transfer flow opens the file with them.
class KeePassImportDialog : public QDialog {
    Q_OBJECT

public:
    // needs_key: a database (KDBX), whose password and key file are asked; an XML export needs
    // neither.
    KeePassImportDialog(const QString& path, bool needs_key, QWidget* parent = nullptr);
    ~KeePassImportDialog() override;

    // nullopt for a database that opens with its key file alone: the password left empty and a
    // key file chosen. An empty password without a key file is a password, the empty one.
    std::optional<SecretString> password() const;
    QString key_file() const;
    ImportChoices choices() const;

    // Asked again after a wrong password or key file: the password emptied, the reason shown.
    void ask_again(const QString& reason);

    QLineEdit* password_input() const { return password_; }
    QLineEdit* key_file_input() const { return key_file_; }
    QCheckBox* recycle_bin_box() const { return recycle_bin_; }
    QCheckBox* expired_box() const { return expired_; }
    QLabel* notice() const { return notice_; }

private:
    void _choose_key_file();

    QLineEdit* password_ = nullptr;
    QLineEdit* key_file_ = nullptr;
    QCheckBox* recycle_bin_ = nullptr;
    QCheckBox* expired_ = nullptr;
    QLabel* notice_ = nullptr;
};

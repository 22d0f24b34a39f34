#include "ui/error_dialog.h"

#include <QMessageBox>

void ErrorDialog::show(QWidget* parent, const QString& action, const std::exception& error) {
    QMessageBox::critical(parent, QStringLiteral("Vault Error"),
                          QStringLiteral("%1 failed: %2").arg(action, QString::fromUtf8(error.what())));
}

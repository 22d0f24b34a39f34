#include "ui/error_dialog.h"

#include <QMessageBox>
#include <QPointer>

void ErrorDialog::show(QWidget* parent, const QString& action, const std::exception& error) {
    critical(parent, tr("Vault Error"), tr("%1 failed: %2").arg(action, QString::fromUtf8(error.what())));
}

void ErrorDialog::critical(QWidget* parent, const QString& title, const QString& text) {
    // On the heap: should the vault lock while the box is open, its parent window may go, and the
    // box with it.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->exec();
    delete box.data();
}

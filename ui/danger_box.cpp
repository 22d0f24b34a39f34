#include "ui/danger_box.h"

#include <QAbstractButton>
#include <QStyle>

QMessageBox* DangerBox::make(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                             QMessageBox::StandardButton go, const QString& go_text, QMessageBox::StandardButton stop,
                             const QString& stop_text) {
    auto* box = new QMessageBox(icon, title, text, go | stop, parent);
    box->setTextFormat(Qt::PlainText);
    QAbstractButton* act = box->button(go);
    act->setText(go_text);
    mark_destructive(act);
    box->button(stop)->setText(stop_text);
    box->setDefaultButton(stop);
    box->setEscapeButton(stop);
    return box;
}

void DangerBox::mark_destructive(QAbstractButton* button) {
    // The application sheet's rule for destructive buttons paints it, in either theme. A box
    // polishes its buttons while laying them out, before the name is given: polished again.
    button->setObjectName(QStringLiteral("danger_btn"));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

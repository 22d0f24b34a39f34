#include "ui/message_box_voice.h"

#include <QEvent>
#include <QMessageBox>

bool MessageBoxVoice::eventFilter(QObject* watched, QEvent* event) {
    // Before the box shows, when it announces itself; its title and text are set by then.
    if (event->type() == QEvent::Show)
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            box->setAccessibleName(box->windowTitle());
            const QString detail = box->informativeText();
            box->setAccessibleDescription(detail.isEmpty() ? box->text() : box->text() + QLatin1Char('\n') + detail);
        }
    return QObject::eventFilter(watched, event);
}

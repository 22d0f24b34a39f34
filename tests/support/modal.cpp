#include "support/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Modal {

void answer(std::function<void(QWidget*)> action, int timeout_ms) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before.data()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void answer_box(BoxSeen* seen, int standard_button, int timeout_ms) {
    answer(
        [=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            seen->seen = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->style_sheet = box->styleSheet();
            QAbstractButton* button = standard_button
                                          ? box->button(static_cast<QMessageBox::StandardButton>(standard_button))
                                          : box->defaultButton();
            if (!button)
                button = box->escapeButton();
            if (button)
                button->click();
            else
                box->reject();
        },
        timeout_ms);
}

} // namespace Modal

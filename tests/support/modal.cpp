/*
 * Polls from timers, which go on firing inside the event loop of a window that blocks its caller.
 * Arming starts a timer and returns at once; when the awaited widget turns up, the timer is
 * stopped and the action runs, at most once for each arming. answer_in_turn() and answer_box()
 * build on answer(), while busy bars and menus are watched by timers of their own. BoxLog instead
 * keeps one timer running for its whole life. A wait that times out ends silently, so a test has
 * to check for itself that its action ran.
 */
#include "support/modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <utility>

namespace Modal {

namespace {

BoxSeen record(const QMessageBox& box) {
    return BoxSeen{true, box.windowTitle(), box.text(), box.icon(), box.styleSheet(), box.textFormat()};
}

// A box with neither a default nor an escape button is rejected, so it does not stay open and
// block the test.
void press_default(QMessageBox& box) {
    QAbstractButton* button = box.defaultButton();
    if (!button)
        button = box.escapeButton();
    if (button)
        button->click();
    else
        box.reject();
}

} // namespace

void answer(std::function<void(QWidget*)> action, int timeout_ms) {
    // A guarded pointer turns null when the old window is deleted, so a new window that happens to
    // get the same address is not taken for it.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    // Shared, because the lambda's own captures are const and a plain copy could not be restarted.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        QWidget* modal = QApplication::activeModalWidget();
        // A busy bar comes and goes by itself while slow work runs; the window that follows is
        // the one to answer, and the wait for it starts once the work is done, however long that
        // takes on a busy machine.
        if (qobject_cast<QProgressDialog*>(modal)) {
            clock->restart();
        } else if (modal && modal != before.data()) {
            // The timer is retired before action runs, so action is free to arm the next helper or
            // to open a window itself.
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

// Unlike answer(), this takes a bar that already shows when it is armed. A bar first seen on the
// tick after the time limit still gets its action, since only busy decides that.
void answer_busy(std::function<void(QProgressDialog*)> action, int timeout_ms) {
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (busy || clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
        if (busy)
            action(busy);
    });
    timer->start();
}

// Takes the first answer off the queue and arms answer() for it; the callback calls this function
// again with the rest until the queue is empty. Each window gets a full timeout_ms of its own.
void answer_in_turn(std::deque<Answer> answers, int timeout_ms) {
    if (answers.empty())
        return;
    Answer first = std::move(answers.front());
    answers.pop_front();
    answer(
        [first = std::move(first), rest = std::move(answers), timeout_ms](QWidget* modal) mutable {
            // Armed while this window is still the active one, so it waits for the next.
            answer_in_turn(std::move(rest), timeout_ms);
            first(modal);
        },
        timeout_ms);
}

Answer choose_file(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        dialog->selectFile(path);
        // QFileDialog hides its override; through QDialog it runs all the same.
        static_cast<QDialog*>(dialog)->accept();
    };
}

// The box must have standard_button, as there is no fallback to another one here. seen, when
// given, must live until the answer has run; it is filled before the click, which may end the box.
Answer press(int standard_button, BoxSeen* seen) {
    return [standard_button, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        if (seen)
            *seen = BoxSeen{true, box->windowTitle(), box->text(), box->icon(), box->styleSheet(), box->textFormat()};
        box->button(QMessageBox::StandardButton(standard_button))->click();
    };
}

// A menu that is already open is taken at the first tick. Another kind of popup is passed over,
// and the wait goes on.
void answer_menu(std::function<void(QMenu*)> action, int timeout_ms) {
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            action(menu);
        } else if (clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// seen must stay valid until the box has come or the time is up. It is left untouched when another
// window comes and is closed. If the box lacks the wanted button, the escape button is pressed,
// and failing that the box is rejected.
void answer_box(BoxSeen* seen, int standard_button, int timeout_ms) {
    answer(
        [=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            *seen = record(*box);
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

// The timer belongs to this object and ends with it, so the lambda cannot run on a dead this.
BoxLog::BoxLog(QList<int> answers) : timer_(std::make_unique<QTimer>()), answers_(std::move(answers)) {
    timer_->setInterval(10);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that is not visible is left for a later tick and uses up no answer.
        if (!box || !box->isVisible())
            return;
        boxes_.append(record(*box));
        // Each box takes one answer off the list, even if it lacks that button and gets its
        // default pressed instead. With two answers and three boxes, the third gets its default.
        QAbstractButton* button =
            answers_.isEmpty() ? nullptr : box->button(static_cast<QMessageBox::StandardButton>(answers_.takeFirst()));
        if (button)
            button->click();
        else
            press_default(*box);
    });
    timer_->start();
}

BoxLog::~BoxLog() = default;

} // namespace Modal

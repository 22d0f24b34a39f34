#include "support/unlock_attempt.h"

#include "ui/login_view.h"

#include <QLineEdit>
#include <QTest>

namespace UnlockAttempt {

bool wait(const QPointer<LoginView>& view, int timeout_ms) {
    // The result comes as an event; it is handled, boxes and all, before the check below runs
    // again, so a screen that is no longer busy has finished the attempt.
    return QTest::qWaitFor([&] { return !view || !view->busy(); }, timeout_ms);
}

Modal::BoxSeen run(LoginView& view, const QString& password) {
    Modal::BoxLog boxes;
    const QPointer<LoginView> watched(&view);
    view.pass_input()->setText(password);
    view.handle_action();
    if (!wait(watched))
        QTest::qFail("the unlock attempt did not end", __FILE__, __LINE__);
    return boxes.last();
}

} // namespace UnlockAttempt

#pragma once

#include "support/modal.h"

#include <QPointer>
#include <QString>

class LoginView;

// The unlock screen checks the master password on a thread beside the window and acts on the
// result later, on the window's thread. These helpers wait for that instead of assuming it.
namespace UnlockAttempt {

// Waits until the screen is checking no password any more, every box of the attempt answered,
// or until it is gone (a program disposes of its unlock screen after the unlock). False when it
// is still busy after timeout_ms.
bool wait(const QPointer<LoginView>& view, int timeout_ms = 30000);

// Types password into the first field (the confirmation is the caller's), runs the action, waits
// for the end of the attempt and answers every box that came meanwhile with its default button.
// The last of them; an empty record when none came.
Modal::BoxSeen run(LoginView& view, const QString& password);

} // namespace UnlockAttempt

#pragma once

class QWidget;

// The windows an unlocked session opens above its main window: the credential dialog, question,
// copy and error boxes, the audit report, the context menu and the settings screen's boxes.
class SessionWindows {
public:
    SessionWindows() = delete;

    // Closes every visible window of the application but keep, credential dialogs with their
    // secret fields wiped, each as if cancelled, so that the code waiting on it goes on without
    // acting. Returns whether a credential dialog held changes that are now lost.
    static bool close_all(const QWidget* keep);
};

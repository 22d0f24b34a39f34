#include "ui/session_windows.h"

#include "ui/item_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

bool SessionWindows::close_all(const QWidget* keep) {
    bool lost_changes = false;
    // Guarded: closing a window can delete others (a box that owned a menu, say).
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != keep && window->isVisible())
            windows.append(window);
    for (const QPointer<QWidget>& window : std::as_const(windows)) {
        if (!window || !window->isVisible())
            continue;
        if (auto* credential = qobject_cast<ItemDialog*>(window)) {
            lost_changes = lost_changes || credential->has_changes();
            credential->discard();
        } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
            // Not reject(): a box would take that for its escape button, an answer like any other.
            dialog->done(QDialog::Rejected);
        } else {
            window->close();
        }
    }
    return lost_changes;
}

#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>
#include <thread>
#include <utility>

// Runs slow key work (Argon2, PBKDF2) on a thread of its own while the window keeps repainting
// and shows a busy bar that cannot be cancelled; returns the work's result or throws what it
// threw. Timers keep firing meanwhile, so the vault can lock, and the screen that asked can even
// be deleted, before this returns: the caller checks (with a QPointer) that what it is about to
// touch is still there. The work must not touch widgets.
class BusyWait {
public:
    BusyWait() = delete;

    template <typename Work> static auto run(QWidget* parent, const QString& text, Work work) -> decltype(work()) {
        std::optional<decltype(work())> result;
        std::exception_ptr error;
        // On the heap: its parent may be deleted while the loop below runs, and takes it along.
        QPointer<QProgressDialog> busy = new QProgressDialog(text, QString(), 0, 0, parent);
        busy->setCancelButton(nullptr);
        busy->setWindowModality(Qt::WindowModal);
        busy->setMinimumDuration(0);
        QEventLoop loop;
        {
            std::jthread worker([&] {
                // An exception leaving a thread's function would end the program.
                try {
                    result.emplace(work());
                } catch (...) {
                    error = std::current_exception();
                }
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            // Input goes to the busy bar, which ignores it; repaints and timers go on.
            loop.exec();
        }
        delete busy;
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
};

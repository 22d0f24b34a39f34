#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Runs slow work (Argon2, PBKDF2, the audit of a large vault) on a thread of its own while the
// window keeps repainting and shows a busy bar that cannot be cancelled; returns the work's result
// or throws what it threw. With show_after_ms, the window waits that long for the work first and
// shows nothing when it is done by then, so quick work never flashes a bar. Timers keep firing
// while the bar is up, so the vault can lock, and the screen that asked can even be deleted,
// before this returns: the caller checks (with a QPointer) that what it is about to touch is
// still there. The work must not touch widgets.
class BusyWait {
public:
    BusyWait() = delete;

    template <typename Work>
    static auto run(QWidget* parent, const QString& text, Work work, int show_after_ms = 0) -> decltype(work()) {
        std::optional<decltype(work())> result;
        std::exception_ptr error;
        QEventLoop loop;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        {
            std::jthread worker([&] {
                // An exception leaving a thread's function would end the program.
                try {
                    result.emplace(work());
                } catch (...) {
                    error = std::current_exception();
                }
                {
                    const std::lock_guard<std::mutex> guard(mutex);
                    done = true;
                }
                ended.notify_all();
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            bool quick = false;
            if (show_after_ms > 0) {
                std::unique_lock<std::mutex> lock(mutex);
                quick = ended.wait_for(lock, std::chrono::milliseconds(show_after_ms), [&] { return done; });
            }
            if (!quick) {
                // On the heap: its parent may be deleted while the loop below runs, and takes it along.
                const QPointer<QProgressDialog> busy = new QProgressDialog(text, QString(), 0, 0, parent);
                busy->setCancelButton(nullptr);
                busy->setWindowModality(Qt::WindowModal);
                // Shown at once: a bar without progress never reaches the minimum duration's show.
                busy->show();
                // Input goes to the busy bar, which ignores it; repaints and timers go on.
                loop.exec();
                delete busy;
            }
        }
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
};

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGui/qwindowdefs.h>

#include <memory>
#include <optional>

// The typing_target helper program run on the current display (see typing_target_main.cpp),
// and its reports read line by line.
class TypingTarget {
public:
    explicit TypingTarget(const QString& title);
    ~TypingTarget();
    TypingTarget(const TypingTarget&) = delete;
    TypingTarget& operator=(const TypingTarget&) = delete;

    // The X window, 0 when the program did not start or show it.
    WId window() const { return window_; }
    qint64 pid() const { return process_->processId(); }

    // The rest of the next report that starts with the word, skipping the reports before it;
    // nothing when none comes in time.
    std::optional<QByteArray> next(const QByteArray& word, int timeout_ms = 15000);
    // Forgets the reports read so far but not yet asked for.
    void forget();
    // Empties both fields and waits until that is done.
    bool clear();
    // The two fields of the next submission, decoded.
    std::optional<QStringList> next_submission(int timeout_ms = 15000);

private:
    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    WId window_ = 0;
};

/*
 * Runs the helper program as a child process and turns its standard output into reports that a
 * test can wait for. Output collects in one buffer and next() takes whole lines off its front; the
 * constructor, clear() and next_submission() all wait through it. Lines it passes over are gone,
 * so a caller must ask for reports in the order in which they are printed.
 */
#include "support/typing_target.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

TypingTarget::TypingTarget(const QString& title) : process_(std::make_unique<QProcess>()) {
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QStringLiteral(TYPING_TARGET), {QStringLiteral("--title"), title});
    if (!process_->waitForStarted(10000))
        return;
    if (const auto id = next("window"))
        window_ = static_cast<WId>(id->toULongLong());
}

TypingTarget::~TypingTarget() {
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    if (!process_->waitForFinished(5000))
        process_->kill();
    process_->waitForFinished(5000);
}

std::optional<QByteArray> TypingTarget::next(const QByteArray& word, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    const QByteArray prefix = word + ' ';
    while (true) {
        buffer_ += process_->readAllStandardOutput();
        qsizetype end = 0;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.first(end);
            buffer_.remove(0, end + 1);
            if (line == word)
                return QByteArray();
            if (line.startsWith(prefix))
                return line.sliced(prefix.size());
        }
        // Checked only after the buffered lines have been searched, so a report already read still
        // counts when the helper has ended or the time is up.
        if (process_->state() != QProcess::Running || deadline.hasExpired())
            return std::nullopt;
        // The event loop runs meanwhile: the typing under test works from it.
        QEventLoop loop;
        QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(process_.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void TypingTarget::forget() {
    // Takes in what the pipe already holds, or those old reports would turn up in the next wait.
    buffer_ += process_->readAllStandardOutput();
    buffer_.clear();
}

bool TypingTarget::clear() {
    process_->write("clear\n");
    return next("cleared").has_value();
}

std::optional<QStringList> TypingTarget::next_submission(int timeout_ms) {
    const std::optional<QByteArray> line = next("submitted", timeout_ms);
    if (!line)
        return std::nullopt;
    QStringList fields;
    // With "ab" in the first field and nothing in the second, the rest of the line is "6162 ",
    // which splits into "6162" and an empty part: the result is "ab" and an empty text.
    for (const QByteArray& hex : line->split(' '))
        fields.append(QString::fromUtf8(QByteArray::fromHex(hex)));
    while (fields.size() < 2)
        fields.append(QString());
    return fields;
}

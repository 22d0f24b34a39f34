/*
 * Starts a program through QProcess, gathers its standard output and sees to its end. The waits
 * drive QProcess themselves, so no event loop has to run in the test. Output read while waiting
 * for a line is kept, so later waits and output() still see it.
 */
#include "support/child_program.h"

#include <QDeadlineTimer>
#include <QList>

#include <algorithm>

#include <signal.h>

QProcessEnvironment ChildProgram::environment(const QString& runtime_dir, const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir);
    env.insert(QStringLiteral("HOME"), home);
    // Without this variable, XDG lookups fall back to .local/share under the new home.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    return env;
}

ChildProgram::ChildProgram(const QString& program, const QStringList& arguments, const QString& working_dir,
                           const QProcessEnvironment& env)
    : process_(std::make_unique<QProcess>()) {
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setWorkingDirectory(working_dir);
    process_->setProcessEnvironment(env);
    process_->start();
    started_ = process_->waitForStarted(10000);
}

ChildProgram::~ChildProgram() {
    if (!running())
        return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

bool ChildProgram::wait_for_line(const QByteArray& line, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (true) {
        output_ += process_->readAllStandardOutput();
        // The whole output is split again each time, so a line that came in pieces or before this
        // call still matches.
        if (output_.split('\n').contains(line))
            return true;
        // Checked after the read, so the last output of an ended program still counts.
        if (!running() || deadline.hasExpired())
            return false;
        process_->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

bool ChildProgram::wait_for_exit(int timeout_ms) {
    // waitForFinished() returns false for a process that has already ended, hence the check first.
    return !running() || process_->waitForFinished(timeout_ms);
}

int ChildProgram::exit_code() const {
    if (running() || process_->exitStatus() != QProcess::NormalExit)
        return -1;
    return process_->exitCode();
}

QByteArray ChildProgram::output() {
    output_ += process_->readAllStandardOutput();
    return output_;
}

QByteArray ChildProgram::errors() {
    return process_->readAllStandardError();
}

// The wait lets QProcess notice the death; after it, exit_code() gives -1.
void ChildProgram::crash() {
    ::kill(pid_t(process_->processId()), SIGKILL);
    process_->waitForFinished(5000);
}

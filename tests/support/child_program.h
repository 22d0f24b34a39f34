#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// A program run in a child process the way a desktop or a terminal starts it: in a working
// folder of the test's choosing, offscreen, with a runtime folder and a home of the test's own,
// so that no two tests (nor the person's own session) share a socket or a vault. Ended, if still
// running, when the object goes.
class ChildProgram {
public:
    // The environment every child gets: this process's, with the offscreen platform, the given
    // runtime folder and home, and no XDG_DATA_HOME.
    static QProcessEnvironment environment(const QString& runtime_dir, const QString& home);

    ChildProgram(const QString& program, const QStringList& arguments, const QString& working_dir,
                 const QProcessEnvironment& env);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return started_; }
    qint64 pid() const { return process_->processId(); }
    bool running() const { return process_->state() == QProcess::Running; }

    // Waits until standard output holds the line (without its line end) or the program ends.
    bool wait_for_line(const QByteArray& line, int timeout_ms = 15000);
    // Waits for the end; false when it is still running after the timeout.
    bool wait_for_exit(int timeout_ms = 15000);
    // 0 or more after a normal end; -1 while running or after a crash.
    int exit_code() const;
    QByteArray output();
    QByteArray errors();

    // Ends the program at once, as a crash or a power cut would: no destructor, no clean-up.
    void crash();

private:
    std::unique_ptr<QProcess> process_;
    bool started_ = false;
    QByteArray output_;
};

#include "support/x_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

XDisplay::XDisplay() : xvfb_(std::make_unique<QProcess>()), window_manager_(std::make_unique<QProcess>()) {}

XDisplay::~XDisplay() {
    for (QProcess* process : {window_manager_.get(), xvfb_.get()}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

bool XDisplay::start() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            why_ = QStringLiteral("%1 is not installed (tools/install.sh --test installs it)").arg(tool);
            return false;
        }
    }
    // The server picks a free display and writes its number to the descriptor named, here its
    // standard output: parallel tests never collide.
    xvfb_->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QDeadlineTimer deadline(15000);
    QByteArray number;
    while (!number.endsWith('\n') && xvfb_->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        number += xvfb_->readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        why_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(xvfb_->readAllStandardError());
        return false;
    }
    name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    window_manager_->setProcessEnvironment(env);
    window_manager_->start(QStringLiteral("openbox"), {});
    // Up once it answers for the desktops it manages; keys typed before would find no focus.
    const bool managed = QTest::qWaitFor([this] { return xdotool({QStringLiteral("get_desktop")}); }, 15000);
    if (!managed)
        why_ = QStringLiteral("openbox did not come up on ") + name_;
    return managed;
}

QProcessEnvironment XDisplay::environment(QProcessEnvironment env) const {
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

QString XDisplay::_run(const QString& program, const QStringList& arguments, bool* ok) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    *ok = process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool XDisplay::xdotool(const QStringList& arguments) const {
    bool ok = false;
    _run(QStringLiteral("xdotool"), arguments, &ok);
    return ok;
}

bool XDisplay::type(const QString& text) const {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool XDisplay::key(const QString& keys) const {
    return xdotool({QStringLiteral("key"), keys});
}

QString XDisplay::active_window_title() const {
    bool ok = false;
    const QString title =
        _run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &ok);
    return ok ? title : QString();
}

int XDisplay::windows_titled(const QString& title) const {
    bool ok = false;
    const QString ids = _run(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^%1$").arg(title)},
                             &ok);
    return ok ? int(ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : 0;
}

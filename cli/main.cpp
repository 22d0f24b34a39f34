#include "cli/command_list.h"
#include "core/crypto/process_guard.h"
#include "platform/x11_connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

namespace {

// Whether a graphical session can be reached: only then may a clipboard be had, and the toolkit
// ends the program outright when it cannot connect to the display it was told of.
bool display_reachable() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    return !display.isEmpty() && X11Connection(display).is_open();
}

} // namespace

int main(int argc, char** argv) {
    // Before anything holds a secret: the command line reads master passwords and keys too.
    ProcessGuard::harden();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Only the clipboard needs the desktop; every other command runs without one.
    if (CommandList::needs_clipboard(arguments) && display_reachable()) {
        QGuiApplication app(argc, argv);
        return CommandList().run(QCoreApplication::arguments());
    }
    QCoreApplication app(argc, argv);
    return CommandList().run(QCoreApplication::arguments());
}

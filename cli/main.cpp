#include "cli/command_list.h"
#include "core/crypto/process_guard.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // Before anything holds a secret: the command line reads master passwords and keys too.
    ProcessGuard::harden();
    QCoreApplication app(argc, argv);
    return CommandList().run(QCoreApplication::arguments());
}

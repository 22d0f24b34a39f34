#include "cli/command_list.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return CommandList().run(QCoreApplication::arguments());
}

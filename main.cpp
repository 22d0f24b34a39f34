#include "core/crypto/process_guard.h"
#include "corvane_app.h"

int main(int argc, char** argv) {
    // Before anything holds a secret.
    ProcessGuard::harden();
    // The person's usual vault, as the menu opens it, unless the command line names another.
    return CorvaneApp::run_program(argc, argv, CorvaneApp::VaultChoice::CommandLine);
}

#include "core/crypto/process_guard.h"
#include "corvane_app.h"

int main(int argc, char** argv) {
    // Before anything holds a secret.
    ProcessGuard::harden();
    return CorvaneApp::run_program(argc, argv);
}

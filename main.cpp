#include "corvane_app.h"

#include <sys/prctl.h>
#include <sys/resource.h>

int main(int argc, char** argv) {
    // Before anything holds a secret: another process of the same user may not read this one's
    // memory (ptrace, /proc/PID/mem), and a crash writes no core file that could hold the key.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    return CorvaneApp::run_program(argc, argv);
}

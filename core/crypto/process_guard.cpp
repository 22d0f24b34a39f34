#include "core/crypto/process_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void ProcessGuard::harden() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
}

#include "core/crypto/process_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void ProcessGuard::harden() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Keys and the search's notes are locked in memory up to the soft limit; the hard limit is
    // as far as an unprivileged process may raise it, and as far as it is of use here.
    rlimit memlock{};
    if (getrlimit(RLIMIT_MEMLOCK, &memlock) == 0 && memlock.rlim_cur < memlock.rlim_max) {
        memlock.rlim_cur = memlock.rlim_max;
        setrlimit(RLIMIT_MEMLOCK, &memlock);
    }
}

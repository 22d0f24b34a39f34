#pragma once

// Settings every program that holds the vault's secrets makes before it reads a password.
class ProcessGuard {
public:
    // Another process of the same user may not read this one's memory (ptrace, /proc/PID/mem),
    // a crash writes no core file that could hold the key, and as much memory may be locked as
    // the hard limit allows. Failures leave the process as the system made it; none is a reason
    // not to run.
    static void harden();
};

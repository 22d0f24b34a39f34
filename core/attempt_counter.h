#pragma once

#include <atomic>

// Wrong master passwords in a row, shared by the unlock and by the change of master password of
// the vault it unlocked: someone at an unattended, unlocked session may not guess without
// limit either. At the limit every check is refused until the program is restarted. Safe to
// count from the thread that checks a password while another reads.
class AttemptCounter {
public:
    static constexpr int MAX_ATTEMPTS = 5;

    int failed() const { return failed_.load(); }
    bool locked_out() const { return failed() >= MAX_ATTEMPTS; }
    void count_failure() { failed_.fetch_add(1); }
    void reset() { failed_.store(0); }

private:
    std::atomic<int> failed_{0};
};

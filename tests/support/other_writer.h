#pragma once

#include <QString>

#include <sys/types.h>

// Another program in the middle of a write to a vault file: a child process that holds the
// file's write lock (an open IMMEDIATE transaction with a row written) until released or gone.
class OtherWriter {
public:
    explicit OtherWriter(const QString& path);
    ~OtherWriter();
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Whether the child holds the lock now.
    bool holding() const { return holding_; }
    // Ends the transaction, without a commit, and waits for the child.
    void release();

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

#pragma once

#include <QString>

#include <memory>

namespace SQLite {
class Database;
}

// Another program's transaction on a vault file, held until release() or the end of the object.
// Under Write, readers go on and every writer waits for it (within the 5-second busy wait);
// under Exclusive, readers wait too. A thread that needs the file is stopped there for as long
// as a test likes, which makes work beside the window last until the test has looked at it.
class ForeignLock {
public:
    enum class Kind { Write, Exclusive };

    ForeignLock(const QString& path, Kind kind);
    ~ForeignLock();
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

    void release();
    bool held() const { return held_; }

private:
    std::unique_ptr<SQLite::Database> db_;
    bool held_ = false;
};

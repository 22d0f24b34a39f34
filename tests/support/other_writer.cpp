/*
 * Forks a child that writes a row in an open transaction and then sits on it. Two pipes join the
 * processes: the child sends a byte through ready once the row is written, and the parent lets it
 * go by closing its end of release.
 */
#include "support/other_writer.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/wait.h>
#include <unistd.h>

OtherWriter::OtherWriter(const QString& path) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0)
        return;
    if (::pipe(release) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const std::string file = path.toStdString();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child only writes and waits; it ends without running the parent's clean-up.
        ::close(ready[0]);
        ::close(release[1]);
        try {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec("BEGIN IMMEDIATE");
            db.exec("INSERT INTO meta (db_version) VALUES (2)");
            const char byte = 1;
            if (::write(ready[1], &byte, 1) == 1) {
                char ignored = 0;
                // Blocks until the parent closes its end or dies; the child then exits without a
                // commit.
                [[maybe_unused]] const ssize_t got = ::read(release[0], &ignored, 1);
            }
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char byte = 0;
    // A child that failed exits without sending a byte, so read() returns 0 here instead of
    // waiting on.
    holding_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
}

OtherWriter::~OtherWriter() {
    release();
}

void OtherWriter::release() {
    // Closed before the wait below, which would otherwise never end.
    if (release_ >= 0)
        ::close(release_);
    release_ = -1;
    if (pid_ > 0)
        ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    holding_ = false;
}

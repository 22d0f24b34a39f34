#pragma once

#include <QString>

#include <functional>

// Files that hold secrets in the clear or a copy of the vault: readable by their owner alone
// (mode 0600) and never seen half written. The content goes to a new file beside the target,
// which replaces the target by rename only once it is complete and on disk; after a failure the
// target is as it was and no temporary file is left.
class PrivateFile {
public:
    PrivateFile() = delete;

    // Calls fill with the descriptor and the path of the new, empty file, then puts it in place
    // at path. Throws std::runtime_error with the system's reason, or what fill threw.
    static void replace(const QString& path, const std::function<void(int fd, const QString& temp_path)>& fill);

    // Writes bytes completely to fd; throws on a short or failed write.
    static void write_all(int fd, const char* bytes, qsizetype size);

    // True when path names the same file as other (both existing).
    static bool same_file(const QString& path, const QString& other);
};

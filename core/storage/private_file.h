#pragma once

#include <QString>

#include <functional>

// Files that hold secrets in the clear or a copy of the vault: readable by their owner alone
// (mode 0600) and never seen half written. The content goes to a new file without a name
// (O_TMPFILE) in the target's folder, which is given its name only once it is complete and on
// disk, so a kill at any moment leaves the target as it was and no copy behind; replacing an
// existing target names the complete file beside it for the instant before the rename. Where the
// file system has no unnamed files, the new file is named "<target>.corvane-partial-XXXXXX" until
// it is renamed over the target. Such leftovers of an earlier run are removed at the next write
// into that folder.
class PrivateFile {
public:
    PrivateFile() = delete;

    // Calls fill with the descriptor of the new, empty file, then puts it in place at path, or at
    // the regular file a symbolic link at path points to. Refused, before anything is written:
    // a path in /dev, /proc or /sys; an existing target that is no regular file (a folder, a
    // device, a FIFO, a socket) and a link to one, or a link that points nowhere. Throws
    // std::runtime_error with the reason, or what fill threw.
    static void replace(const QString& path, const std::function<void(int fd)>& fill);

    // Writes bytes completely to fd; throws on a short or failed write.
    static void write_all(int fd, const char* bytes, qsizetype size);

    // True when path names the same file as other (both existing).
    static bool same_file(const QString& path, const QString& other);
    // True when path names the same file as other, or would once other is created: the same
    // name in the same folder, links of the folders resolved.
    static bool same_place(const QString& path, const QString& other);

    // The suffix of a partly written file of ours, before its six random characters.
    static inline const QString PARTIAL_SUFFIX = QStringLiteral(".corvane-partial-");
};

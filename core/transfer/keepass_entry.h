#pragma once

#include "core/crypto/secure_bytes.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One entry of a KeePass database (KDBX file or XML export), in the terms an import needs.
// Secrets are kept as UTF-8 in SecureBytes, wiped when the holder goes; titles, account names
// and URLs are plain text.

// A field of an entry beyond the standard five and the one-time-code ones.
struct KeePassAttribute {
    QString label;
    SecureBytes value;
    // Marked for protection in the file (stored encrypted inside a KDBX payload).
    bool is_protected = false;
};

struct KeePassEntry {
    QString title;
    QString username;
    SecureBytes password;
    SecureBytes notes;
    QString url;
    // The one-time-code secret as an otpauth:// URI: the entry's "otp" field as it is, or one
    // built from a "TOTP Seed" and "TOTP Settings" pair or from KeePass 2's "TimeOtp-*" fields;
    // empty when the entry has none. The fields it came from are not among the attributes.
    SecureBytes otp;
    std::vector<KeePassAttribute> attributes;
    // The entry's tags as the file writes them ("work;mail"); empty when it has none.
    QString tags;
    // Names of the groups from below the root group down to the entry's own, joined by "/"
    // ("Internet/Mail"); empty for an entry that sits in the root group itself.
    QString group_path;
    // In the Recycle Bin or a group below it, with the bin enabled.
    bool in_recycle_bin = false;
    // Set to expire, with the expiry time already past when the file was read.
    bool expired = false;
    std::optional<QDateTime> expires_at;
    // UTC; invalid when the file does not say.
    QDateTime created;
    QDateTime modified;
    // Names of the files attached to the entry, in file order.
    std::vector<QString> attachments;
    // Earlier versions in file order (oldest first, as KeePass writes them); each has an empty
    // history of its own and shares the group path and bin state of its entry.
    std::vector<KeePassEntry> history;
};

// Where the readers hand each entry as soon as it is complete and its group known, in file order:
// the entries of the Recycle Bin included. Whatever it throws ends the reading and reaches the
// reader's caller as it is.
using KeePassEntrySink = std::function<void(KeePassEntry&& entry)>;

// Called after each piece of the file is read, with the bytes read so far and the file's size.
using KeePassReadProgress = std::function<void(qint64 read, qint64 size)>;

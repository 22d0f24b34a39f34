#pragma once

#include "core/crypto/secure_bytes.h"

#include <QDateTime>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

// What a KeePass database (KDBX file or XML export) holds, in the terms an import needs. Secrets
// are kept as UTF-8 in SecureBytes, wiped when the holder goes; titles, account names and URLs
// are plain text.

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

struct KeePassDatabase {
    QString name;
    // Every entry of every group, the Recycle Bin's included, in file order. A deque, so that
    // growing it never holds the entries twice over as a vector's reallocation does.
    std::deque<KeePassEntry> entries;
};

#pragma once

#include "core/crypto/secure_bytes.h"

#include <QString>

#include <optional>

// The composite key that opens a KeePass database: SHA-256 over the SHA-256 of the password's
// UTF-8 bytes followed by the 32 bytes the key file gives, each part only when present.
class KdbxKey {
public:
    // password: nullopt for a database locked by a key file alone (an empty password is a
    // password, and a different key). key_file_path: empty for none. Throws KdbxError when
    // neither is given, when the key file cannot be read or when an XML key file is damaged.
    explicit KdbxKey(const std::optional<QString>& password, const QString& key_file_path = {});

    const SecureBytes& composite() const { return composite_; }

    // What a key file contributes: the key of an XML key file (version 1.0 Base64, version 2.0
    // hex checked against its hash), 32 raw bytes, 64 hex digits, or else the SHA-256 of the
    // whole file.
    static SecureBytes key_file_key(const QString& path);

private:
    SecureBytes composite_;
};

#pragma once

#include "core/transfer/kdbx_key.h"
#include "core/transfer/keepass_database.h"

#include <QString>
#include <QtGlobal>

// Reads a KeePass database file, KDBX 4.x or 3.1: the header checked, the key derived (AES-KDF,
// Argon2d or Argon2id), the payload decrypted (AES-256-CBC or ChaCha20) and inflated as it
// streams into the XML reader, protected values opened with the inner stream (ChaCha20 or
// Salsa20). Nothing is written anywhere.
//
// Errors (all KdbxError): KdbxWrongKeyError for a password or key file that does not open the
// file, KdbxDamagedError saying where the file is damaged, KdbxUnsupportedError naming a format
// feature this reader lacks, KdbxTooCostlyError for a key derivation beyond the bounds, and
// KdbxError itself for a file that cannot be read or is no KDBX at all.
class KdbxReader {
public:
    KdbxReader() = delete;

    // Derives the key first, which takes as long as the file's key-derivation settings ask (a
    // second or so for the peer's defaults): call it away from the GUI thread.
    static KeePassDatabase read(const QString& path, const KdbxKey& key);

    // Largest KDBX file read, and the most its payload may inflate to: MAX_EXPANSION times the
    // file's size, never more than MAX_PAYLOAD_SIZE.
    static constexpr qint64 MAX_FILE_SIZE = 512LL * 1024 * 1024;
    static constexpr qint64 MAX_PAYLOAD_SIZE = 512LL * 1024 * 1024;
    static constexpr qint64 MAX_EXPANSION = 64;
};

#pragma once

#include "core/crypto/secure_bytes.h"
#include "core/transfer/kdbx_header.h"
#include "core/transfer/kdbx_key.h"
#include "core/transfer/keepass_entry.h"

#include <QString>
#include <QtGlobal>

// Reads a KeePass database file, KDBX 4.x or 3.1, in two steps. The constructor reads the header,
// derives the key (AES-KDF, Argon2d or Argon2id) and checks it: this takes as long as the file's
// key-derivation settings ask (a second or so for the peer's defaults), touches nothing shared,
// and so runs away from the GUI thread. read() then decrypts the payload (AES-256-CBC or
// ChaCha20), inflates it as it streams into the XML reader, opens protected values with the inner
// stream (ChaCha20 or Salsa20) and hands over the entries one by one. Nothing is written anywhere.
//
// Errors (all KdbxError): KdbxWrongKeyError for a password or key file that does not open the
// file, KdbxDamagedError saying where the file is damaged, KdbxUnsupportedError naming a format
// feature this reader lacks, KdbxTooCostlyError for a key derivation beyond the bounds, and
// KdbxError itself for a file that cannot be read or is no KDBX at all.
class KdbxReader {
public:
    KdbxReader(const QString& path, const KdbxKey& key);

    // Reads the entries, each handed to take as soon as it is complete. The file is opened again;
    // should its header no longer be the one the key was checked against, nothing is read.
    void read(const KeePassEntrySink& take, const KeePassReadProgress& progress = {}) const;

    const QString& path() const { return path_; }

    // Largest KDBX file read, and the most its payload may inflate to: MAX_EXPANSION times the
    // file's size, never more than MAX_PAYLOAD_SIZE.
    static constexpr qint64 MAX_FILE_SIZE = 512LL * 1024 * 1024;
    static constexpr qint64 MAX_PAYLOAD_SIZE = 512LL * 1024 * 1024;
    static constexpr qint64 MAX_EXPANSION = 64;

private:
    QString path_;
    KdbxHeader header_;
    SecureBytes cipher_key_;
    SecureBytes hmac_key_;
};

#pragma once

#include <QByteArray>
#include <QtGlobal>

// Writes KeePass databases for tests, from the public description of the KDBX 3.1 and 4 formats,
// for what the peer's command line cannot make (Argon2, ChaCha20, no compression) and for
// damaged files. It shares no code with the reader: its key derivation, ciphers and streams
// call the libraries directly.
class KdbxWriter {
public:
    enum class Kdf { AesKdf, Argon2d, Argon2id };

    struct Options {
        int major_version = 4; // 3 (written as 3.1) or 4 (written as 4.0)
        Kdf kdf = Kdf::Argon2id;
        quint64 aes_rounds = 1000;
        quint64 argon2_memory_kib = 1024;
        quint64 argon2_iterations = 2;
        quint32 argon2_lanes = 2;
        bool chacha20 = false; // payload cipher; AES-256-CBC otherwise
        bool gzip = true;
        qsizetype block_size = 1024 * 1024;
    };

    // xml: a KeePass XML document whose values to protect carry Protected="True" around their
    // plain text; they are sealed with the inner stream (ChaCha20 in version 4, Salsa20 in 3.1).
    // composite: the 32-byte composite key (see composite_key).
    static QByteArray write(const QByteArray& xml, const QByteArray& composite, const Options& options);

    // A KDBX 4 file around payload, the bytes that decryption (and inflation) yields: an inner
    // header and the XML, taken as they are, for tests and fuzzing of what follows the key.
    static QByteArray write_payload(const QByteArray& payload, const QByteArray& composite, const Options& options);

    // SHA-256 of the SHA-256 of the password's UTF-8 bytes.
    static QByteArray composite_key(const QByteArray& password_utf8);
};

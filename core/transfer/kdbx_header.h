#pragma once

#include "core/transfer/kdbx_key_derivation.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class QIODevice;

// The outer header of a KDBX file, versions 3.x and 4.x: the fields that say how the payload is
// sealed, and the header's own bytes, which version 4 checks by hash and HMAC and version 3 by
// a hash inside the payload.
class KdbxHeader {
public:
    enum class Cipher { Aes256, ChaCha20 };
    enum class InnerStream { None, Salsa20, ChaCha20 };

    // Reads the header from the start of file, whose size is file_size, and for version 4 checks
    // it against its SHA-256; leaves the device at the first byte of the payload. Throws KdbxError
    // for a file that is no KDBX at all, KdbxDamagedError naming the field that is cut short or
    // wrong, KdbxUnsupportedError naming an unknown version, cipher or inner stream.
    static KdbxHeader read(QIODevice& file, qint64 file_size);

    quint16 major_version = 0;
    quint16 minor_version = 0;
    Cipher cipher = Cipher::Aes256;
    bool gzip = false;
    QByteArray master_seed;
    QByteArray encryption_iv;
    std::optional<KdbxKeyDerivation> key_derivation;
    // Version 3 only; version 4 keeps these in the inner header of the payload.
    InnerStream inner_stream = InnerStream::None;
    QByteArray protected_stream_key;
    QByteArray stream_start_bytes;
    // Everything from the signature to the end of the last field.
    QByteArray bytes;
    // Version 4: the HMAC-SHA256 that follows the header's hash, to check once the key is known.
    QByteArray hmac;

    static InnerStream inner_stream_of(quint32 id);
};

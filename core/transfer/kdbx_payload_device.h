#pragma once

#include "core/crypto/secure_bytes.h"
#include "core/transfer/kdbx_header.h"

#include <QByteArray>
#include <QIODevice>

#include <exception>
#include <memory>

struct evp_cipher_ctx_st;
struct z_stream_s;

// The plain payload of a KDBX file, produced as it is read: the blocks checked (HMAC-SHA256
// blocks in version 4; in version 3 the stream start bytes, then SHA-256 hashed blocks), the
// cipher undone, gzip inflated. Only one block is held at a time. A failure ends the stream;
// readData then reports an error to its caller, the XML reader, and rethrow_failure() raises
// the typed error that says where.
class KdbxPayloadDevice : public QIODevice {
    Q_OBJECT

public:
    // file is positioned at the first byte after the header (for version 4 after its hash and
    // HMAC) and has file_size bytes in all. hmac_key: for version 4 the 64-byte key the block
    // keys come from; unused for version 3. max_output bounds the inflated size.
    KdbxPayloadDevice(QIODevice& file, qint64 file_size, const KdbxHeader& header, SecureBytes cipher_key,
                      SecureBytes hmac_key, qint64 max_output);
    ~KdbxPayloadDevice() override;

    bool isSequential() const override { return true; }

    // Throws the error that ended the stream, if one did.
    void rethrow_failure() const;
    // Reads what is left, so that every block is checked even after the document's end.
    void drain();

    // The key of HMAC block index (or of the header, index 2^64 - 1): SHA-512 of the index as
    // little-endian uint64 followed by hmac_key.
    static SecureBytes block_key(const SecureBytes& hmac_key, quint64 index);
    // Whether the first HMAC block that file holds at its position is authentic under hmac_key;
    // tells a damaged header HMAC from a wrong key. Leaves the position where it was.
    static bool first_block_authentic(QIODevice& file, qint64 file_size, const SecureBytes& hmac_key);

protected:
    qint64 readData(char* data, qint64 max_size) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    struct CipherContextFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    struct InflateEnd {
        void operator()(z_stream_s* stream) const;
    };

    bool _fill();
    bool _ciphertext(QByteArray& out);
    bool _plaintext(QByteArray& out);
    bool _block_stream(QByteArray& out);
    bool _inflated(QByteArray& out);
    [[noreturn]] void _damaged(const QString& where) const;
    void _release(QByteArray& buffer);

    QIODevice& file_;
    qint64 file_size_;
    bool v4_;
    bool gzip_;
    bool aes_;
    QByteArray stream_start_;
    SecureBytes hmac_key_;
    qint64 max_output_;
    std::unique_ptr<evp_cipher_ctx_st, CipherContextFree> cipher_;
    std::unique_ptr<z_stream_s, InflateEnd> inflate_;

    quint64 block_ = 0; // the block being read, counted from 0
    bool ciphertext_done_ = false;
    bool plaintext_done_ = false;
    bool blocks_done_ = false;
    bool inflated_done_ = false;
    bool start_checked_ = false;
    QByteArray plain_;       // version 3: decrypted bytes not yet taken into a block
    qsizetype plain_at_ = 0; // where they start
    QByteArray compressed_;  // block data the inflater is still reading
    QByteArray carry_;       // AES: ciphertext short of a whole cipher block
    QByteArray held_;        // AES: the last plaintext block so far, which may be padding
    qint64 produced_ = 0;
    QByteArray out_;
    qsizetype out_at_ = 0;
    std::exception_ptr failure_;
};

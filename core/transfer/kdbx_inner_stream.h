#pragma once

#include "core/crypto/secure_bytes.h"
#include "core/transfer/kdbx_header.h"

#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <memory>

struct evp_cipher_ctx_st;

// The key stream that protects single values inside a KDBX payload (passwords, protected
// fields). It runs on from one value to the next in the order they appear in the XML, so the
// values must be opened in that order. ChaCha20 (KDBX 4) or Salsa20 (KDBX 3).
class KdbxInnerStream {
public:
    // key: the inner random stream key of the KDBX 4 inner header, or the protected stream key
    // of a KDBX 3 header. Throws KdbxUnsupportedError for InnerStream::None.
    KdbxInnerStream(KdbxHeader::InnerStream algorithm, QByteArrayView key);
    ~KdbxInnerStream();
    KdbxInnerStream(const KdbxInnerStream&) = delete;
    KdbxInnerStream& operator=(const KdbxInnerStream&) = delete;

    // XORs the next size bytes of the stream into data.
    void apply(unsigned char* data, std::size_t size);

private:
    struct CipherContextFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };

    KdbxHeader::InnerStream algorithm_;
    std::unique_ptr<evp_cipher_ctx_st, CipherContextFree> chacha_;
    // Salsa20 from libsodium works in whole 64-byte blocks: the block in use and how far into it.
    SecureBytes salsa_key_;
    SecureBytes salsa_block_;
    std::size_t salsa_used_ = 64;
    quint64 salsa_counter_ = 0;
};

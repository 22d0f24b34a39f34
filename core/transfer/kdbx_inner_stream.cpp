/*
 * Derives a key stream from the inner stream key and XORs it over values in place. The constructor
 * hashes the key into material for one of two ciphers, and apply then takes the stream up where
 * the previous call stopped. That position lives in the OpenSSL context for ChaCha20 and in
 * salsa_used_ and salsa_counter_ for Salsa20, so a value that is skipped or opened twice garbles
 * the ones after it.
 */
#include "core/transfer/kdbx_inner_stream.h"

#include "core/transfer/kdbx_error.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>

namespace {

// Fixed by the format: KDBX 3 files use the same Salsa20 nonce for every database.
const unsigned char SALSA20_NONCE[crypto_stream_salsa20_NONCEBYTES] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
constexpr std::size_t SALSA20_BLOCK = 64;

} // namespace

void KdbxInnerStream::CipherContextFree::operator()(evp_cipher_ctx_st* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

KdbxInnerStream::KdbxInnerStream(KdbxHeader::InnerStream algorithm, QByteArrayView key) : algorithm_(algorithm) {
    const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
    switch (algorithm) {
    case KdbxHeader::InnerStream::ChaCha20: {
        // SHA-512 of the key: the first 32 bytes are the ChaCha20 key, the next 12 the nonce,
        // which OpenSSL takes behind a 32-bit block counter that starts at zero.
        SecureBytes digest(SHA512_DIGEST_LENGTH);
        SHA512(key_bytes, static_cast<std::size_t>(key.size()), digest.data());
        std::array<unsigned char, 16> iv{};
        std::copy_n(digest.data() + 32, 12, iv.data() + 4);
        chacha_.reset(EVP_CIPHER_CTX_new());
        if (!chacha_ || EVP_EncryptInit_ex(chacha_.get(), EVP_chacha20(), nullptr, digest.data(), iv.data()) != 1)
            throw KdbxError("The inner ChaCha20 stream cannot be set up.");
        break;
    }
    case KdbxHeader::InnerStream::Salsa20:
        if (sodium_init() < 0)
            throw KdbxError("libsodium cannot be initialised.");
        // SHA-256 fills the 32-byte key exactly. The block needs no contents yet, because
        // salsa_used_ starts at 64 and the first byte asked for makes a new one.
        salsa_key_ = SecureBytes(crypto_stream_salsa20_KEYBYTES);
        SHA256(key_bytes, static_cast<std::size_t>(key.size()), salsa_key_.data());
        salsa_block_ = SecureBytes(SALSA20_BLOCK);
        break;
    case KdbxHeader::InnerStream::None:
        throw KdbxUnsupportedError("The database has protected values but names no inner stream to open them.");
    }
}

KdbxInnerStream::~KdbxInnerStream() = default;

void KdbxInnerStream::apply(unsigned char* data, std::size_t size) {
    if (size == 0)
        return;
    if (algorithm_ == KdbxHeader::InnerStream::ChaCha20) {
        int length = 0;
        if (EVP_EncryptUpdate(chacha_.get(), data, &length, data, static_cast<int>(size)) != 1)
            throw KdbxError("The inner ChaCha20 stream failed.");
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        // A first value of 70 bytes uses all of block 0 and 6 bytes of block 1; the next value
        // then starts at salsa_used_ 6.
        if (salsa_used_ == SALSA20_BLOCK) {
            // XOR over zeros yields the bare key stream, so the previous block has to be cleared
            // first.
            std::fill_n(salsa_block_.data(), SALSA20_BLOCK, 0);
            crypto_stream_salsa20_xor_ic(salsa_block_.data(), salsa_block_.data(), SALSA20_BLOCK, SALSA20_NONCE,
                                         salsa_counter_++, salsa_key_.data());
            salsa_used_ = 0;
        }
        data[i] ^= salsa_block_.data()[salsa_used_++];
    }
}

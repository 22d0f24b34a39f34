/*
 * Turns text fields into Base64 strings sealed with AES-256-GCM under one key. The constructor
 * loads the cipher, the nonce length and the key into an OpenSSL context and draws the first
 * nonces; each call to seal then takes the next nonce, encrypts through the reused buffers and
 * encodes the result. seal changes the context, the nonce position and both buffers, so one object
 * must not be used by two threads at once.
 */
#include "core/crypto/seal_context.h"

#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/random_source.h"
#include "core/crypto/secure_bytes.h"
#include "core/storage/utf8.h"

#include <QScopeGuard>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>

namespace {

// Beyond the fields announced, nonces are drawn this many at a time.
constexpr std::size_t NONCES_PER_DRAW = 256;

[[noreturn]] void fail(const std::string& what) {
    // Takes the oldest queued error as the reason and drops the rest, so that a later failure does
    // not report a stale one.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        throw EncryptionError(what);
    char message[256] = {};
    ERR_error_string_n(code, message, sizeof message);
    throw EncryptionError(what + ": " + message);
}

} // namespace

void SealContext::CipherFree::operator()(evp_cipher_ctx_st* ctx) const {
    // Freeing cleanses the expanded key and the GCM state.
    EVP_CIPHER_CTX_free(ctx);
}

SealContext::SealContext(const SecureBytes& key, std::size_t fields) : ctx_(EVP_CIPHER_CTX_new()) {
    // Checked before OpenSSL sees the key: it gets only a pointer and reads as many bytes as the
    // cipher needs, so a shorter buffer would be read past its end.
    if (key.size() != EncryptionService::KEY_LENGTH)
        throw EncryptionError("Encryption needs the 32-byte key of an unlocked vault");
    // The nonce comes with each field; the key is expanded once, here.
    if (!ctx_ || EVP_EncryptInit_ex(ctx_.get(), EncryptionService::aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, EncryptionService::NONCE_LENGTH, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx_.get(), nullptr, nullptr, key.data(), nullptr) != 1)
        fail("The cipher could not be set up for encryption");
    // At least one nonce is drawn, even when no fields are announced.
    _draw(std::max<std::size_t>(fields, 1));
}

SealContext::~SealContext() {
    if (!plain_.isEmpty())
        OPENSSL_cleanse(plain_.data(), static_cast<std::size_t>(plain_.size()));
}

void SealContext::_draw(std::size_t fields) {
    nonces_.resize(fields * EncryptionService::NONCE_LENGTH);
    RandomSource::fill(nonces_.data(), nonces_.size());
    next_nonce_ = 0;
}

QString SealContext::seal(const QString& plain) {
    // The position counts bytes and moves by whole nonces, so it meets the size exactly when the
    // last one is used.
    if (next_nonce_ == nonces_.size())
        _draw(NONCES_PER_DRAW);
    const unsigned char* nonce = nonces_.data() + next_nonce_;
    // Moved on before encrypting, so a failed seal uses up its nonce; GCM breaks down when a nonce
    // repeats under the same key.
    next_nonce_ += EncryptionService::NONCE_LENGTH;

    // The plaintext's UTF-8 in the reused buffer, wiped below on every path.
    Utf8::encode_into(plain_, plain);
    const int length = static_cast<int>(plain_.size());
    const auto wipe = qScopeGuard([this] { OPENSSL_cleanse(plain_.data(), static_cast<std::size_t>(plain_.size())); });

    // GCM ciphertext is as long as its plaintext, so this size is exact.
    sealed_.resize(EncryptionService::NONCE_LENGTH + length + EncryptionService::TAG_LENGTH);
    auto* out = reinterpret_cast<unsigned char*>(sealed_.data());
    std::copy_n(nonce, EncryptionService::NONCE_LENGTH, out);
    unsigned char* ciphertext = out + EncryptionService::NONCE_LENGTH;
    const auto* input = reinterpret_cast<const unsigned char*>(plain_.constData());
    int written = 0;
    int final_written = 0;
    // Passing only the nonce keeps the cipher and the expanded key. Empty text skips the update,
    // leaves written at 0 and yields just nonce and tag.
    if (EVP_EncryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce) != 1 ||
        (length > 0 && EVP_EncryptUpdate(ctx_.get(), ciphertext, &written, input, length) != 1) ||
        EVP_EncryptFinal_ex(ctx_.get(), ciphertext + written, &final_written) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, EncryptionService::TAG_LENGTH, ciphertext + length) != 1)
        fail("Encryption failed");
    return Base64::encode(sealed_);
}

/*
 * Decrypts stored fields one after another with a single cipher context whose key is set in the
 * constructor. The decrypt and open methods all go through _open, which decodes into sealed_ and
 * decrypts into plaintext_; the caller then reads that buffer and a scope guard wipes it. Since
 * the context and both buffers are shared between calls, an object serves one call at a time.
 */
#include "core/crypto/decrypt_context.h"

#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secure_bytes.h"
#include "core/storage/utf8.h"

#include <QScopeGuard>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

void DecryptContext::CipherFree::operator()(evp_cipher_ctx_st* ctx) const {
    // Freeing cleanses the expanded key and the GCM state.
    EVP_CIPHER_CTX_free(ctx);
}

DecryptContext::DecryptContext(const SecureBytes& key) : ctx_(EVP_CIPHER_CTX_new()) {
    // Checked before key.data() reaches OpenSSL, which gets a bare pointer and reads a full key
    // whatever the buffer holds.
    if (key.size() != EncryptionService::KEY_LENGTH)
        throw EncryptionError("Decryption needs the 32-byte key of an unlocked vault");
    // The nonce comes with each field; the key is expanded once, here.
    if (!ctx_ || EVP_DecryptInit_ex(ctx_.get(), EncryptionService::aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, EncryptionService::NONCE_LENGTH, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, key.data(), nullptr) != 1) {
        // The error queue belongs to the thread, so an entry left here could be reported by a
        // later, unrelated failure.
        ERR_clear_error();
        throw EncryptionError("The cipher could not be set up for decryption");
    }
}

DecryptContext::~DecryptContext() {
    if (!plaintext_.isEmpty())
        OPENSSL_cleanse(plaintext_.data(), static_cast<std::size_t>(plaintext_.size()));
}

template <typename Text> std::optional<qsizetype> DecryptContext::_open(Text sealed) {
    if (!Base64::decode_into(sealed, sealed_))
        return std::nullopt;
    constexpr int overhead = EncryptionService::NONCE_LENGTH + EncryptionService::TAG_LENGTH;
    if (sealed_.size() < overhead)
        return std::nullopt;
    // A 40-byte field has its nonce at 0 to 11, ciphertext at 12 to 23 and tag at 24 to 39, so
    // length is 40 - 28 = 12. Exactly 28 bytes means an empty plaintext.
    const int length = static_cast<int>(sealed_.size()) - overhead;
    auto* nonce = reinterpret_cast<unsigned char*>(sealed_.data());
    unsigned char* ciphertext = nonce + EncryptionService::NONCE_LENGTH;
    unsigned char* tag = ciphertext + length;

    // One byte more than needed, so that an empty plaintext still has a valid buffer to point at.
    plaintext_.resize(length + 1);
    auto* plain = reinterpret_cast<unsigned char*>(plaintext_.data());
    int written = 0;
    int final_written = 0;
    // Passing only the nonce keeps the expanded key and starts a new message. The tag must be set
    // before the final call, which compares it; with length 0 the update is skipped and the tag is
    // still checked.
    const bool opened =
        EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce) == 1 &&
        (length == 0 || EVP_DecryptUpdate(ctx_.get(), plain, &written, ciphertext, length) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, EncryptionService::TAG_LENGTH, tag) == 1 &&
        EVP_DecryptFinal_ex(ctx_.get(), plain + written, &final_written) == 1;
    if (!opened) {
        ERR_clear_error();
        // The buffer held the unauthenticated plaintext.
        _wipe_plaintext(length);
        return std::nullopt;
    }
    return length;
}

void DecryptContext::_wipe_plaintext(qsizetype length) noexcept {
    OPENSSL_cleanse(plaintext_.data(), static_cast<std::size_t>(length));
}

template <typename Text> std::optional<QString> DecryptContext::_decrypt(Text sealed) noexcept {
    try {
        const std::optional<qsizetype> length = _open(sealed);
        if (!length)
            return std::nullopt;
        // Set only after a successful open, since _open wipes after a failed one. It runs once the
        // result is built, and also when decoding throws.
        const auto wipe = qScopeGuard([&] { _wipe_plaintext(*length); });
        // A stored field that is no valid UTF-8 counts as unreadable, not as a text with
        // replacement characters.
        return Utf8::decode_strict(QByteArrayView(plaintext_.constData(), *length));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> DecryptContext::decrypt(QStringView sealed) noexcept {
    return _decrypt(sealed);
}

std::optional<QString> DecryptContext::decrypt(QByteArrayView sealed) noexcept {
    return _decrypt(sealed);
}

bool DecryptContext::open(QByteArrayView sealed, const std::function<void(QByteArrayView)>& use) noexcept {
    return open_with_tag(sealed, [&](QByteArrayView plaintext, QByteArrayView) { use(plaintext); });
}

bool DecryptContext::open_with_tag(QByteArrayView sealed,
                                   const std::function<void(QByteArrayView, QByteArrayView)>& use) noexcept {
    try {
        const std::optional<qsizetype> length = _open(sealed);
        if (!length)
            return false;
        const auto wipe = qScopeGuard([&] { _wipe_plaintext(*length); });
        // Both views point into this object's buffers, so use must copy what it keeps and must not
        // call this context again.
        use(QByteArrayView(plaintext_.constData(), *length),
            QByteArrayView(sealed_).last(EncryptionService::TAG_LENGTH));
        return true;
    } catch (...) {
        return false;
    }
}

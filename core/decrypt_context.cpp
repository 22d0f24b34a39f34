#include "core/decrypt_context.h"

#include "core/base64.h"
#include "core/encryption.h"
#include "core/secure_bytes.h"
#include "core/utf8.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

void DecryptContext::CipherFree::operator()(evp_cipher_ctx_st* ctx) const {
    // Freeing cleanses the expanded key and the GCM state.
    EVP_CIPHER_CTX_free(ctx);
}

DecryptContext::DecryptContext(const SecureBytes& key) : ctx_(EVP_CIPHER_CTX_new()) {
    if (key.size() != EncryptionService::KEY_LENGTH)
        throw EncryptionError("Decryption needs the 32-byte key of an unlocked vault");
    // The nonce comes with each field; the key is expanded once, here.
    if (!ctx_ || EVP_DecryptInit_ex(ctx_.get(), EncryptionService::aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, EncryptionService::NONCE_LENGTH, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, key.data(), nullptr) != 1) {
        ERR_clear_error();
        throw EncryptionError("The cipher could not be set up for decryption");
    }
}

DecryptContext::~DecryptContext() {
    if (!plaintext_.isEmpty())
        OPENSSL_cleanse(plaintext_.data(), static_cast<std::size_t>(plaintext_.size()));
}

template <typename Text> std::optional<QString> DecryptContext::_decrypt(Text sealed) noexcept {
    try {
        if (!Base64::decode_into(sealed, sealed_))
            return std::nullopt;
        return _open();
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

std::optional<QString> DecryptContext::_open() {
    constexpr int overhead = EncryptionService::NONCE_LENGTH + EncryptionService::TAG_LENGTH;
    if (sealed_.size() < overhead)
        return std::nullopt;
    const int length = static_cast<int>(sealed_.size()) - overhead;
    auto* nonce = reinterpret_cast<unsigned char*>(sealed_.data());
    unsigned char* ciphertext = nonce + EncryptionService::NONCE_LENGTH;
    unsigned char* tag = ciphertext + length;

    // One byte more than needed, so that an empty plaintext still has a valid buffer to point at.
    plaintext_.resize(length + 1);
    auto* plain = reinterpret_cast<unsigned char*>(plaintext_.data());
    int written = 0;
    int final_written = 0;
    const bool opened =
        EVP_DecryptInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce) == 1 &&
        (length == 0 || EVP_DecryptUpdate(ctx_.get(), plain, &written, ciphertext, length) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, EncryptionService::TAG_LENGTH, tag) == 1 &&
        EVP_DecryptFinal_ex(ctx_.get(), plain + written, &final_written) == 1;

    std::optional<QString> text;
    if (opened) {
        // A stored field that is no valid UTF-8 counts as unreadable, not as a text with
        // replacement characters.
        text = Utf8::decode_strict(QByteArrayView(plaintext_.constData(), length));
    } else {
        ERR_clear_error();
    }
    // Also when the tag failed: the buffer held the unauthenticated plaintext.
    OPENSSL_cleanse(plain, static_cast<std::size_t>(length));
    return text;
}

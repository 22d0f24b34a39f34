#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class SecureBytes;
struct evp_cipher_ctx_st;

// Opens many sealed fields under one key. Setting up an AES-GCM context (fetching the cipher,
// expanding the key) costs several times the decryption of a short field, so it is done once
// here and each field only brings its nonce. The rules are those of EncryptionService::decrypt:
// Base64 by the vault's decoding rule, nonce | ciphertext | tag, strict UTF-8, nullopt on any
// failure. The expanded key lives inside the context and is wiped when it is destroyed.
class DecryptContext {
public:
    // Throws EncryptionError when the key is not 32 bytes long or the cipher cannot be set up.
    explicit DecryptContext(const SecureBytes& key);
    ~DecryptContext();

    DecryptContext(const DecryptContext&) = delete;
    DecryptContext& operator=(const DecryptContext&) = delete;

    // The plaintext of a sealed field given as text or as the stored bytes of its column.
    std::optional<QString> decrypt(QStringView sealed) noexcept;
    std::optional<QString> decrypt(QByteArrayView sealed) noexcept;

private:
    // Decodes the text kind at hand, then opens it; any exception is a failure.
    template <typename Text> std::optional<QString> _decrypt(Text sealed) noexcept;
    std::optional<QString> _open();

    struct CipherFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> ctx_;
    // Reused between fields: the decoded field (public, as stored) and the plaintext, which is
    // wiped after every field.
    QByteArray sealed_;
    QByteArray plaintext_;
};

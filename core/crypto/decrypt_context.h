#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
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

    // Hands the plaintext of a sealed field to use as bytes, not yet checked as UTF-8, and wipes
    // them when use returns; false when the field does not open or use throws. For a caller that
    // compares bytes and would otherwise have a text made only to turn it back into bytes.
    bool open(QByteArrayView sealed, const std::function<void(QByteArrayView)>& use) noexcept;
    // The same, with the field's authentication tag beside the plaintext: public, as stored, and
    // once the field has opened under this key it names that very field.
    bool open_with_tag(QByteArrayView sealed,
                       const std::function<void(QByteArrayView plaintext, QByteArrayView tag)>& use) noexcept;

private:
    // Decodes the stored field into sealed_ and opens it into plaintext_; the plaintext's length,
    // or nullopt (nothing readable left behind) when the field does not open.
    template <typename Text> std::optional<qsizetype> _open(Text sealed);
    template <typename Text> std::optional<QString> _decrypt(Text sealed) noexcept;
    void _wipe_plaintext(qsizetype length) noexcept;

    struct CipherFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> ctx_;
    // Reused between fields: the decoded field (public, as stored) and the plaintext, which is
    // wiped after every field.
    QByteArray sealed_;
    QByteArray plaintext_;
};

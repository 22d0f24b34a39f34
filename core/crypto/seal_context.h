#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class SecureBytes;
struct evp_cipher_ctx_st;

// Seals many fields under one key, as EncryptionService::encrypt seals one: Base64 of a fresh
// random nonce | AES-256-GCM ciphertext | tag. Setting the cipher up and drawing from the random
// source cost more than sealing a short field, so the key is expanded once here, nonces are drawn
// many at a time, and the working buffers are reused from field to field (the plaintext's is
// wiped after each). The expanded key lives inside the context and is wiped when it goes.
class SealContext {
public:
    // fields: how many fields are about to be sealed, whose nonces are drawn at once; more can be
    // sealed, drawing again. Throws EncryptionError when the key is not 32 bytes long or the
    // cipher cannot be set up, RandomSourceError when the random source fails.
    explicit SealContext(const SecureBytes& key, std::size_t fields = 1);
    ~SealContext();

    SealContext(const SealContext&) = delete;
    SealContext& operator=(const SealContext&) = delete;

    // Throws EncryptionError when the cipher fails, RandomSourceError when new nonces are needed
    // and the random source fails.
    QString seal(const QString& plain);

private:
    void _draw(std::size_t fields);

    struct CipherFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> ctx_;
    // Nonces drawn but not yet used; each is used once, in order.
    std::vector<unsigned char> nonces_;
    std::size_t next_nonce_ = 0;
    QByteArray plain_;
    QByteArray sealed_;
};

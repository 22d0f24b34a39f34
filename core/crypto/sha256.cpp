/*
 * Computes SHA-256 digests of data fed in pieces. The constructor allocates and starts a context,
 * add feeds it, and result finishes the digest and starts the context again, so one object can
 * hash many messages in turn.
 */
#include "core/crypto/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace {

const EVP_MD* sha256() {
    // Fetched explicitly: the implicit lookup that EVP_sha256() leads to is made at every
    // initialisation, under a lock.
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // A failed lookup is remembered too, so each later call throws as well.
    if (!fetched)
        throw std::runtime_error("the cryptographic library has no SHA-256");
    return fetched;
}

void start(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex2(context, sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 could not be started");
}

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_)
        throw std::bad_alloc();
    try {
        start(context_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the context is
        // freed here.
        EVP_MD_CTX_free(context_);
        throw;
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::restart() {
    start(context_);
}

void Sha256::add(QByteArrayView bytes) {
    if (EVP_DigestUpdate(context_, bytes.data(), static_cast<std::size_t>(bytes.size())) != 1)
        throw std::runtime_error("SHA-256 failed");
}

QByteArray Sha256::result() {
    QByteArray digest(SIZE, '\0');
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_, reinterpret_cast<unsigned char*>(digest.data()), &size) != 1 || size != SIZE)
        throw std::runtime_error("SHA-256 failed");
    // A finished context must be initialised again before it takes more data.
    start(context_);
    return digest;
}

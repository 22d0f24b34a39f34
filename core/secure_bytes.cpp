/*
 * Holds bytes in a vector that is overwritten before it is released or replaced: the destructor
 * and move assignment both go through wipe(), and a move hands over the buffer itself.
 */
#include "core/secure_bytes.h"

#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>

SecureBytes::SecureBytes(std::size_t size) : bytes_(size) {}

SecureBytes::SecureBytes(const unsigned char* data, std::size_t size) : bytes_(data, data + size) {}

SecureBytes::~SecureBytes() {
    wipe();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.clear();
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    // Without this test a self-move would wipe the very bytes it is meant to keep.
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SecureBytes SecureBytes::utf8_of(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    SecureBytes result(reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<std::size_t>(utf8.size()));
    // The conversion buffer is ours alone (fresh from toUtf8), so writing to it does not detach.
    if (!utf8.isEmpty())
        OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return result;
}

void SecureBytes::wipe() {
    // Cleansing has to come before clear(), after which size() is 0 and nothing would be
    // overwritten.
    if (!bytes_.empty())
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}

bool SecureBytes::equals(const unsigned char* data, std::size_t size) const {
    // Sizes are compared first, so CRYPTO_memcmp never reads past the shorter buffer.
    return size == bytes_.size() && (size == 0 || CRYPTO_memcmp(bytes_.data(), data, size) == 0);
}

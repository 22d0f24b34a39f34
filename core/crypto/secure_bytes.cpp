#include "core/crypto/secure_bytes.h"

#include <QByteArray>
#include <QString>

#include <openssl/crypto.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

SecureBytes::SecureBytes(std::size_t size) : data_(size ? new unsigned char[size]() : nullptr), size_(size) {}

SecureBytes::SecureBytes(const unsigned char* data, std::size_t size) : SecureBytes(size) {
    std::copy_n(data, size, data_);
}

SecureBytes::~SecureBytes() {
    wipe();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

SecureBytes SecureBytes::locked(std::size_t size) {
    SecureBytes result;
    if (size == 0)
        return result;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t length = (size + page - 1) / page * page;
    // Pages of its own, so that the flags below cover the key and nothing that merely shares a
    // heap page with it; anonymous pages come zeroed.
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    madvise(pages, length, MADV_DONTDUMP);
    // A low RLIMIT_MEMLOCK refuses this; the key is still kept out of core files.
    mlock(pages, length);
    result.data_ = static_cast<unsigned char*>(pages);
    result.size_ = size;
    result.mapped_ = length;
    return result;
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
    if (size_ != 0)
        OPENSSL_cleanse(data_, size_);
    _release();
}

void SecureBytes::_release() noexcept {
    if (mapped_ != 0)
        munmap(data_, mapped_); // also ends the lock
    else
        delete[] data_;
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

#pragma once

#include <cstddef>

class QString;

// Bytes of key material or of a secret's UTF-8 form. The buffer is wiped with OPENSSL_cleanse
// before its memory is released, and it can be moved but never copied, so no stray copy of a
// key outlives the owner that wipes it.
class SecureBytes {
public:
    SecureBytes() = default;
    // size zero bytes on the heap.
    explicit SecureBytes(std::size_t size);
    SecureBytes(const unsigned char* data, std::size_t size);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    // size zero bytes in pages of their own, for keys that stay in memory while the vault is
    // unlocked: left out of core dumps, and locked in memory so they never reach swap when the
    // memory-lock limit allows it (a refusal is no error; the pages then stay swappable).
    static SecureBytes locked(std::size_t size);

    // The UTF-8 bytes of text, without a terminating zero and without normalisation; the
    // temporary conversion buffer is wiped as well.
    static SecureBytes utf8_of(const QString& text);

    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Overwrites the bytes and leaves the buffer empty.
    void wipe();

private:
    void _release() noexcept;

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    // Length of the page mapping that holds the bytes; 0 when they live on the heap.
    std::size_t mapped_ = 0;
};

#pragma once

#include <cstddef>
#include <vector>

class QString;

// Bytes of key material or of a secret's UTF-8 form. The buffer is wiped with OPENSSL_cleanse
// before its memory is released, and it can be moved but never copied, so no stray copy of a
// key outlives the owner that wipes it.
class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size);
    SecureBytes(const unsigned char* data, std::size_t size);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    // The UTF-8 bytes of text, without a terminating zero and without normalisation; the
    // temporary conversion buffer is wiped as well.
    static SecureBytes utf8_of(const QString& text);

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    // Overwrites the bytes and leaves the buffer empty.
    void wipe();

    // Constant-time comparison of contents.
    bool equals(const unsigned char* data, std::size_t size) const;

private:
    std::vector<unsigned char> bytes_;
};

#pragma once

#include <cstddef>
#include <stdexcept>

// Raised when the system's random source cannot deliver: nothing that needs fresh randomness
// (a nonce, a salt, a generated password) may go on with less.
class RandomSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cryptographically secure random bytes from OpenSSL's generator.
class RandomSource {
public:
    RandomSource() = delete;

    // Fills length bytes at out. Throws RandomSourceError with OpenSSL's reason, or with a plain
    // statement when OpenSSL recorded none.
    static void fill(unsigned char* out, std::size_t length);
};

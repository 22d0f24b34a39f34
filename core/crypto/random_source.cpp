#include "core/crypto/random_source.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

void RandomSource::fill(unsigned char* out, std::size_t length) {
    while (length > 0) {
        const int chunk = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
        if (RAND_bytes(out, chunk) != 1) {
            // A generator that fails without saying why leaves the queue empty; printing that
            // empty code would tell the person "error:00000000" and nothing else.
            const unsigned long code = ERR_get_error();
            ERR_clear_error();
            std::string message = "The system's random source failed";
            if (code != 0) {
                std::array<char, 256> reason{};
                ERR_error_string_n(code, reason.data(), reason.size());
                message += std::string(": ") + reason.data();
            } else {
                message += " without giving a reason; no secret was made from it";
            }
            throw RandomSourceError(message);
        }
        out += chunk;
        length -= static_cast<std::size_t>(chunk);
    }
}

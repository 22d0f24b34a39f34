#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>

// Helpers shared by the fuzz targets.
namespace fuzz {

// Prints what went wrong and aborts, which libFuzzer reports as a crash and saves the input for.
[[noreturn]] void fail(const char* what);

inline void require(bool condition, const char* what) {
    if (!condition)
        fail(what);
}

// The fuzz input as text. The low bit of the first byte picks the reading of the rest: Latin-1,
// every byte one character (ASCII and the first non-ASCII characters), or UTF-16 code units in
// little-endian pairs (any character, lone surrogates included).
QString text_from_bytes(const uint8_t* data, std::size_t size);

// A second, deliberately plain reading of the lenient Base64 rule of stored fields, written apart
// from the product's decoder so the two can be compared on any text.
std::optional<QByteArray> reference_base64_decode(QStringView text);

} // namespace fuzz

/*
 * Supports the fuzz targets with input text, a reference Base64 decoder and the abort that ends a
 * run when a check fails. The decoder collects alphabet values in groups of up to four and hands
 * each group to append_group. No state is kept between calls.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

QString text_from_bytes(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    if ((data[0] & 1) == 0)
        return QString::fromLatin1(rest, length);
    QString text;
    text.reserve(length / 2);
    // A last odd byte has no partner and is dropped. Bytes 01 41 00 give "A": the first picks
    // UTF-16, the other two form 0x0041.
    for (qsizetype i = 0; i + 1 < length; i += 2)
        text.append(QChar(
            static_cast<char16_t>(static_cast<unsigned char>(rest[i]) | static_cast<unsigned char>(rest[i + 1]) << 8)));
    return text;
}

namespace {

int alphabet_value(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// The bytes of a group of two or three values (padding) or four (full), high bits first.
void append_group(QByteArray& out, const int (&values)[4], int count) {
    // Each value carries six bits, so a short group leaves spare low bits, which are dropped.
    // "QQ==" has values 16 and 16, packed as 0x410000, and gives the single byte 0x41.
    const int bytes = count - 1;
    const unsigned long bits = static_cast<unsigned long>(values[0]) << 18 |
                               static_cast<unsigned long>(values[1]) << 12 |
                               static_cast<unsigned long>(values[2]) << 6 | static_cast<unsigned long>(values[3]);
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
}

} // namespace

std::optional<QByteArray> reference_base64_decode(QStringView text) {
    // Rule 1 concerns the whole text, also what lies after the end of the decoding.
    for (const QChar ch : text)
        if (ch.unicode() >= 0x80)
            return std::nullopt;

    QByteArray out;
    int values[4] = {0, 0, 0, 0};
    int count = 0;
    // Set by a first "=" after two values. Skipped characters keep it, but another alphabet
    // character clears it, since the group then has three values and needs only one "=".
    bool pad_after_two = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'=') {
            if (count == 3 || (count == 2 && pad_after_two)) {
                // Clears what an earlier full group left behind, because append_group combines all
                // four values.
                for (int i = count; i < 4; ++i)
                    values[i] = 0;
                append_group(out, values, count);
                return out;
            }
            if (count == 2)
                pad_after_two = true;
            // With no value or only one collected, "=" is skipped like any character outside the
            // alphabet.
            continue;
        }
        const int value = alphabet_value(c);
        if (value < 0)
            continue;
        pad_after_two = false;
        values[count++] = value;
        if (count == 4) {
            append_group(out, values, 4);
            count = 0;
        }
    }
    // A group left open at the end is a failure, whereas empty text decodes to an empty array.
    if (count != 0)
        return std::nullopt;
    return out;
}

} // namespace fuzz

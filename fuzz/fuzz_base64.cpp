// Base64::decode on any text: it never crashes, it agrees with the plain reading of the rule
// in support.cpp, and whatever it decodes survives an encode and a second decode unchanged.

#include "support.h"

#include "core/crypto/base64.h"

#include <cstddef>
#include <cstdint>

namespace {

bool is_canonical_form(const QString& encoded, qsizetype byte_count) {
    if (encoded.size() != 4 * ((byte_count + 2) / 3))
        return false;
    const qsizetype padding = (3 - byte_count % 3) % 3;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char16_t c = encoded.at(i).unicode();
        const bool alphabet =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (i < encoded.size() - padding ? !alphabet : c != u'=')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString text = fuzz::text_from_bytes(data, size);
    const std::optional<QByteArray> decoded = Base64::decode(text);
    const std::optional<QByteArray> expected = fuzz::reference_base64_decode(text);

    fuzz::require(decoded.has_value() == expected.has_value(), "decode and the reference disagree on failure");
    if (!decoded)
        return 0;
    fuzz::require(*decoded == *expected, "decode and the reference give different bytes");

    const QString encoded = Base64::encode(*decoded);
    fuzz::require(is_canonical_form(encoded, decoded->size()), "encode wrote no canonical padded Base64");
    const std::optional<QByteArray> again = Base64::decode(encoded);
    fuzz::require(again.has_value() && *again == *decoded, "decode of encode does not round-trip");

    // A canonical text must also mean the same to Qt's strict decoder, a third opinion.
    if (text == encoded) {
        const auto strict = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        fuzz::require(strict.decodingStatus == QByteArray::Base64DecodingStatus::Ok && strict.decoded == *decoded,
                      "a canonical text decodes differently from Qt's strict decoder");
    }
    return 0;
}

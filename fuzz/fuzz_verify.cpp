// EncryptionService::verify_master_password on any encoded string and password. Input: the first
// byte is the length of the password (UTF-8, cut at the end of the input), the rest the encoded
// string, one Latin-1 character per byte. verify may say true only when the password really
// matches: the string is taken apart here on its own and the tag recomputed with raw Argon2; a
// well-formed string whose tag matches must verify, whatever variant, version or costs it names.
//
// A stored string chooses its own memory and passes, and verify honours them, so a hostile one
// can demand gigabytes or hours. Inputs naming more than small costs are skipped to keep each run
// within milliseconds; libFuzzer would only report the big ones as timeouts or out-of-memory.

#include "support.h"

#include "core/crypto/encryption_service.h"

#include <argon2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr unsigned long MAX_MEMORY_KIB = 1024;
constexpr unsigned long MAX_PASSES = 4;
constexpr unsigned long MAX_LANES = 8;

// The largest number written after any "key=" in the text, saturating; 0 when there is none.
unsigned long largest_after(const QString& text, QLatin1StringView key) {
    constexpr unsigned long LIMIT = std::numeric_limits<unsigned long>::max();
    unsigned long largest = 0;
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        unsigned long value = 0;
        for (qsizetype i = at + key.size(); i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
            value = value > LIMIT / 10 - 1 ? LIMIT : value * 10 + (text.at(i).unicode() - u'0');
        largest = std::max(largest, value);
    }
    return largest;
}

bool within_costs(const QString& text) {
    return largest_after(text, QLatin1StringView("m=")) <= MAX_MEMORY_KIB &&
           largest_after(text, QLatin1StringView("t=")) <= MAX_PASSES &&
           largest_after(text, QLatin1StringView("p=")) <= MAX_LANES;
}

struct Encoded {
    argon2_type type = Argon2_id;
    std::optional<uint32_t> version; // absent: the string predates version numbers (0x10)
    uint32_t memory = 0;
    uint32_t passes = 0;
    uint32_t lanes = 0;
    QByteArray salt;
    QByteArray tag;
};

class Reader {
public:
    explicit Reader(const QString& text) : text_(text) {}

    bool literal(QLatin1StringView expected) {
        if (!QStringView(text_).sliced(at_).startsWith(expected))
            return false;
        at_ += expected.size();
        return true;
    }

    std::optional<uint32_t> number() {
        uint64_t value = 0;
        const qsizetype start = at_;
        while (at_ < text_.size() && text_.at(at_) >= u'0' && text_.at(at_) <= u'9') {
            value = value * 10 + (text_.at(at_++).unicode() - u'0');
            if (value > std::numeric_limits<uint32_t>::max())
                return std::nullopt;
        }
        if (at_ == start)
            return std::nullopt;
        return static_cast<uint32_t>(value);
    }

    // Unpadded standard Base64 up to the next "$" or the end.
    std::optional<QByteArray> base64() {
        const qsizetype end = text_.indexOf(u'$', at_) < 0 ? text_.size() : text_.indexOf(u'$', at_);
        QString group = text_.mid(at_, end - at_);
        at_ = end;
        for (const QChar ch : group) {
            const char16_t c = ch.unicode();
            if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
                  c == u'/'))
                return std::nullopt;
        }
        if (group.size() % 4 == 1)
            return std::nullopt;
        if (group.size() % 4 != 0)
            group.append(QString(4 - group.size() % 4, u'='));
        return fuzz::reference_base64_decode(group);
    }

    bool at_end() const { return at_ == text_.size(); }

private:
    const QString& text_;
    qsizetype at_ = 0;
};

std::optional<Encoded> parse(const QString& text) {
    Encoded encoded;
    Reader in(text);
    if (in.literal(QLatin1StringView("$argon2id$")))
        encoded.type = Argon2_id;
    else if (in.literal(QLatin1StringView("$argon2i$")))
        encoded.type = Argon2_i;
    else if (in.literal(QLatin1StringView("$argon2d$")))
        encoded.type = Argon2_d;
    else
        return std::nullopt;
    if (in.literal(QLatin1StringView("v="))) {
        encoded.version = in.number();
        if (!encoded.version || !in.literal(QLatin1StringView("$")))
            return std::nullopt;
    }
    std::optional<uint32_t> memory, passes, lanes;
    if (!in.literal(QLatin1StringView("m=")) || !(memory = in.number()) || !in.literal(QLatin1StringView(",t=")) ||
        !(passes = in.number()) || !in.literal(QLatin1StringView(",p=")) || !(lanes = in.number()) ||
        !in.literal(QLatin1StringView("$")))
        return std::nullopt;
    std::optional<QByteArray> salt = in.base64();
    if (!salt || !in.literal(QLatin1StringView("$")))
        return std::nullopt;
    std::optional<QByteArray> tag = in.base64();
    if (!tag || !in.at_end())
        return std::nullopt;
    encoded.memory = *memory;
    encoded.passes = *passes;
    encoded.lanes = *lanes;
    encoded.salt = *salt;
    encoded.tag = *tag;
    return encoded;
}

// The string as libargon2 itself writes these fields: no leading zeros, no padding.
QString canonical(const Encoded& e) {
    const char* name = e.type == Argon2_id ? "argon2id" : e.type == Argon2_i ? "argon2i" : "argon2d";
    QString text = QStringLiteral("$%1$").arg(QLatin1StringView(name));
    if (e.version)
        text += QStringLiteral("v=%1$").arg(*e.version);
    text += QStringLiteral("m=%1,t=%2,p=%3$").arg(e.memory).arg(e.passes).arg(e.lanes);
    const auto unpadded = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;
    text += QString::fromLatin1(e.salt.toBase64(unpadded)) + u'$' + QString::fromLatin1(e.tag.toBase64(unpadded));
    return text;
}

bool tag_matches(const Encoded& e, const QByteArray& password) {
    if (e.tag.isEmpty())
        return false;
    QByteArray computed(e.tag.size(), '\0');
    const int status = argon2_hash(e.passes, e.memory, e.lanes, password.constData(), password.size(),
                                   e.salt.constData(), e.salt.size(), computed.data(), computed.size(), nullptr, 0,
                                   e.type, e.version.value_or(ARGON2_VERSION_10));
    return status == ARGON2_OK && computed == e.tag;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t password_length = std::min<std::size_t>(data[0], size - 1);
    const QString password = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), password_length);
    const QString hash = QString::fromLatin1(reinterpret_cast<const char*>(data + 1 + password_length),
                                             static_cast<qsizetype>(size - 1 - password_length));
    if (!within_costs(hash))
        return -1;

    const bool verified = EncryptionService::verify_master_password(hash, password);
    const std::optional<Encoded> encoded = parse(hash);
    const bool matches = encoded && tag_matches(*encoded, password.toUtf8());
    if (verified)
        fuzz::require(matches, "verify accepted a password that the encoded string does not match");
    if (matches && canonical(*encoded) == hash)
        fuzz::require(verified, "verify refused a well-formed encoded string that matches the password");
    return 0;
}

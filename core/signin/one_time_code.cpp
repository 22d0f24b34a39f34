/*
 * Turns the text of a one-time-code key into checked settings and computes time-based codes from
 * them through liboath. OneTimeCode::parse() cuts the text into views, sends the secret through
 * secret_text() and decoded_key() into SecureBytes, and lets the other parameters replace the
 * defaults. Whatever it cannot accept leaves through refuse() as a OneTimeCodeError, so a caller
 * never receives a half-filled key. The code and countdown methods only read the parsed fields, so
 * one object can answer for many moments.
 */
#include "core/signin/one_time_code.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

#include <liboath/oath.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using Reason = OneTimeCodeError::Reason;

[[noreturn]] void refuse(Reason reason, const QString& what) {
    throw OneTimeCodeError(reason, what.toStdString());
}

// A value from the text, quoted in a message: short enough for a box, and only ever a value that
// is not the secret.
QString quoted(QStringView value) {
    constexpr qsizetype LONGEST = 24;
    // The limit counts UTF-16 units: a value of 24 is shown whole, one of 25 as its first 24 and
    // an ellipsis.
    const QString shown = value.size() > LONGEST ? value.first(LONGEST).toString() + QChar(0x2026) : value.toString();
    return QChar(0x201C) + shown + QChar(0x201D);
}

// Not for the secret: the QByteArray and QString made here are ordinary memory that nobody wipes.
QString percent_decoded(QStringView text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// Returns -1 for anything but an ASCII hex digit, which secret_text() takes as a broken escape.
int hex_value(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// The Base32 text of a secret as ASCII bytes in a wiped buffer: percent escapes decoded, blanks
// and trailing padding dropped. Goes character by character so that no unwiped copy of the secret is made on the way.
SecureBytes secret_text(QStringView value) {
    // The input length is enough room: a plain character gives at most one byte, and an escape
    // turns three characters into one.
    SecureBytes buffer(static_cast<std::size_t>(value.size()));
    std::size_t length = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        int c = value[i].unicode();
        if (c == u'%') {
            // Both digits must lie inside the text, and the second is looked at only when the
            // first is valid. "%3D" gives 3 * 16 + 13 = 61, which is "=", while "%3" at the end of
            // the text is refused.
            const int high = i + 2 < value.size() ? hex_value(value[i + 1]) : -1;
            const int low = high >= 0 ? hex_value(value[i + 2]) : -1;
            if (low < 0)
                refuse(Reason::InvalidSecret, QStringLiteral("The secret has a broken percent escape."));
            c = high * 16 + low;
            i += 2;
        }
        // Tested after the escape is decoded, so "%20" is dropped just like a typed blank.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        // Must come before the cast below, which would cut a wider character down to a byte that
        // might look like valid Base32. Whether the remaining ASCII is Base32 is left to the
        // decoder.
        if (c > 0x7e || c < 0x20)
            refuse(Reason::InvalidSecret,
                   QStringLiteral("The secret is not Base32: it may hold only the letters A to Z, the digits 2 to "
                                  "7 and \u201C=\u201D."));
        buffer.data()[length++] = static_cast<unsigned char>(c);
    }
    // Padding is optional and often miscounted; liboath adds what it needs.
    while (length > 0 && buffer.data()[length - 1] == '=')
        --length;
    return SecureBytes(buffer.data(), length);
}

SecureBytes decoded_key(QStringView value, bool in_uri) {
    const SecureBytes text = secret_text(value);
    // Also catches a value of nothing but blanks or "=" signs, since secret_text() has dropped
    // those.
    if (text.empty())
        refuse(Reason::MissingSecret, in_uri ? QStringLiteral("The key has an empty secret (secret=).")
                                             : QStringLiteral("No secret was given."));
    char* out = nullptr;
    std::size_t out_length = 0;
    const int rc = oath_base32_decode(reinterpret_cast<const char*>(text.data()), text.size(), &out, &out_length);
    SecureBytes key;
    if (rc == OATH_OK && out)
        key = SecureBytes(reinterpret_cast<const unsigned char*>(out), out_length);
    // liboath allocated this plain copy of the key, so it is wiped and freed here. That has to
    // happen before the check below, because refuse() throws and would skip it.
    if (out) {
        OPENSSL_cleanse(out, out_length);
        std::free(out);
    }
    if (rc != OATH_OK || key.empty())
        refuse(Reason::InvalidSecret, QStringLiteral("The secret is not Base32: it may hold only the letters A to Z, "
                                                     "the digits 2 to 7 and \u201C=\u201D."));
    return key;
}

// "otpauth", "https": the scheme of a URI, or empty for a text that is none (a bare secret has
// no colon).
QStringView scheme_of(QStringView text) {
    if (text.isEmpty() || !text[0].isLetter() || text[0].unicode() > 0x7f)
        return {};
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u':')
            return text.first(i);
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'+' || c == u'.' || c == u'-';
        if (!allowed)
            return {};
    }
    return {};
}

// Parses as 64-bit, so that a number too big for int fails the range check instead of wrapping;
// one too big even for 64 bits clears ok. Both limits are allowed values.
int bounded_number(QStringView value, int low, int high, Reason reason, const QString& what) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < low || number > high)
        refuse(reason, what);
    return static_cast<int>(number);
}

// The local static runs oath_init() once, at the first call, even when several threads arrive
// together.
int ensure_oath() {
    static const int rc = oath_init();
    return rc;
}

} // namespace

OneTimeCode OneTimeCode::parse(const QString& text) {
    // This view and those cut from it below point into text, so they are valid only during this
    // call; what the result keeps is copied out.
    const QStringView input = QStringView(text).trimmed();
    OneTimeCode result;
    const QStringView scheme = scheme_of(input);
    if (scheme.isEmpty()) {
        result.key_ = decoded_key(input, false);
        return result;
    }
    if (scheme.compare(u"otpauth", Qt::CaseInsensitive) != 0)
        refuse(Reason::WrongScheme, QStringLiteral("A %1 address is no one-time-code key: expected an "
                                                   "otpauth://totp/\u2026 key or a Base32 secret.")
                                        .arg(quoted(scheme.toString() + u':')));
    QStringView rest = input.sliced(scheme.size() + 1);
    if (!rest.startsWith(u"//"))
        refuse(Reason::Malformed,
               QStringLiteral("The key is not well formed: expected otpauth://totp/NAME?secret=\u2026"));
    rest = rest.sliced(2);
    // The fragment goes before the query is split, so it cannot end up in the last parameter's
    // value. An escaped "%23" is not affected.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.first(hash);

    // The type ends at the first "/" or "?", or with the text. For "totp/Example:alice?secret=..."
    // that is position 4; "totp?secret=..." is accepted too and has no label.
    const qsizetype type_end = std::min(rest.indexOf(u'/') < 0 ? rest.size() : rest.indexOf(u'/'),
                                        rest.indexOf(u'?') < 0 ? rest.size() : rest.indexOf(u'?'));
    const QStringView type = rest.first(type_end);
    if (type.compare(u"hotp", Qt::CaseInsensitive) == 0)
        refuse(Reason::CounterBased, QStringLiteral("Counter-based codes (otpauth://hotp/) are not supported; only "
                                                    "time-based ones (otpauth://totp/)."));
    if (type.compare(u"totp", Qt::CaseInsensitive) != 0)
        refuse(Reason::UnknownType, QStringLiteral("%1 is no known kind of one-time code: expected otpauth://totp/.")
                                        .arg(quoted(QStringLiteral("otpauth://") + type.toString())));
    rest = rest.sliced(type_end);
    const qsizetype query_start = rest.indexOf(u'?');
    // startsWith() counts as 0 or 1 here, so exactly one leading slash is dropped when there is
    // one: "/Example:alice" becomes "Example:alice".
    const QStringView label = rest.first(query_start < 0 ? rest.size() : query_start).sliced(rest.startsWith(u'/'));
    const QStringView query = query_start < 0 ? QStringView() : rest.sliced(query_start + 1);

    // Keys are lower-cased names; values are still percent-encoded, and each use below decodes its
    // own if it needs to.
    std::map<QString, QStringView> parameters;
    for (const QStringView piece : query.split(u'&', Qt::SkipEmptyParts)) {
        // Splits at the first "=" only, so the padding in "secret=ABCD====" stays with the value.
        const qsizetype equals = piece.indexOf(u'=');
        const QString name = (equals < 0 ? piece : piece.first(equals)).toString().toLower();
        const QStringView value = equals < 0 ? QStringView() : piece.sliced(equals + 1);
        // emplace() leaves an existing entry alone and reports false. "Secret" and "secret" count
        // as the same name, and unknown parameters may not repeat either.
        if (!parameters.emplace(name, value).second)
            refuse(Reason::RepeatedParameter, QStringLiteral("The key gives %1 more than once.").arg(quoted(name)));
    }

    const auto secret = parameters.find(QStringLiteral("secret"));
    if (secret == parameters.end())
        refuse(Reason::MissingSecret, QStringLiteral("The key has no secret (secret=\u2026)."));
    // Passed on still encoded: secret_text() decodes the escapes itself inside its wiped buffer.
    result.key_ = decoded_key(secret->second, true);

    if (const auto found = parameters.find(QStringLiteral("algorithm")); found != parameters.end()) {
        const QString name = percent_decoded(found->second).toUpper();
        if (name == u"SHA1")
            result.algorithm_ = Algorithm::Sha1;
        else if (name == u"SHA256")
            result.algorithm_ = Algorithm::Sha256;
        else if (name == u"SHA512")
            result.algorithm_ = Algorithm::Sha512;
        else
            refuse(Reason::UnsupportedAlgorithm,
                   QStringLiteral("The algorithm %1 is not supported: one-time codes use SHA1, SHA256 or SHA512.")
                       .arg(quoted(percent_decoded(found->second))));
    }
    if (const auto found = parameters.find(QStringLiteral("digits")); found != parameters.end())
        result.digits_ =
            bounded_number(found->second, MIN_DIGITS, MAX_DIGITS, Reason::BadDigits,
                           QStringLiteral("Codes of %1 digits are not supported: a code has %2 to %3 digits.")
                               .arg(quoted(percent_decoded(found->second)))
                               .arg(MIN_DIGITS)
                               .arg(MAX_DIGITS));
    if (const auto found = parameters.find(QStringLiteral("period")); found != parameters.end())
        result.period_ =
            bounded_number(found->second, 1, MAX_PERIOD, Reason::BadPeriod,
                           QStringLiteral("A period of %1 seconds is not possible: a code lasts 1 to %2 seconds.")
                               .arg(quoted(percent_decoded(found->second)))
                               .arg(MAX_PERIOD));

    const QString name = percent_decoded(label);
    // Searched after decoding, so "Example%3Aalice" splits like "Example:alice". Only the first
    // colon separates; later ones belong to the account.
    const qsizetype colon = name.indexOf(u':');
    result.account_ = (colon < 0 ? name : name.sliced(colon + 1)).trimmed();
    if (colon >= 0)
        result.issuer_ = name.first(colon).trimmed();
    if (const auto found = parameters.find(QStringLiteral("issuer")); found != parameters.end())
        result.issuer_ = percent_decoded(found->second).trimmed();
    return result;
}

QString OneTimeCode::code_at(qint64 unix_seconds) const {
    if (unix_seconds < 0)
        throw std::invalid_argument("One-time codes start in 1970.");
    ensure_oath();
    // Zero selects liboath's default, HMAC-SHA1, so Sha1 needs no branch.
    int flags = 0;
    if (algorithm_ == Algorithm::Sha256)
        flags = OATH_TOTP_HMAC_SHA256;
    else if (algorithm_ == Algorithm::Sha512)
        flags = OATH_TOTP_HMAC_SHA512;
    // Room for the longest code and the terminating zero that liboath writes.
    char code[MAX_DIGITS + 1] = {};
    // liboath counts whole periods since 1970: with a period of 30, second 59 falls in step 1 and
    // second 60 in step 2.
    const int rc = oath_totp_generate2(reinterpret_cast<const char*>(key_.data()), key_.size(),
                                       static_cast<time_t>(unix_seconds), static_cast<unsigned>(period_),
                                       OATH_TOTP_DEFAULT_START_TIME, static_cast<unsigned>(digits_), flags, code);
    if (rc != OATH_OK)
        throw std::runtime_error(std::string("The one-time code could not be computed: ") + oath_strerror(rc));
    QString result = QString::fromLatin1(code, digits_);
    OPENSSL_cleanse(code, sizeof code);
    return result;
}

// Reads the clock separately from seconds_left_now(), so a period may end between the two calls.
// For a code and countdown that belong together, pass one moment to code_at() and
// seconds_left_at().
QString OneTimeCode::code_now() const {
    return code_at(QDateTime::currentSecsSinceEpoch());
}

int OneTimeCode::seconds_left_at(qint64 unix_seconds) const {
    // With a period of 30, second 59 leaves 30 - 29 = 1 and second 60 leaves the full 30, so a
    // moment since 1970 never gives 0.
    return period_ - static_cast<int>(unix_seconds % period_);
}

int OneTimeCode::seconds_left_now() const {
    return seconds_left_at(QDateTime::currentSecsSinceEpoch());
}

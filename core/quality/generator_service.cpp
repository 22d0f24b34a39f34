#include "core/quality/generator_service.h"

#include "core/crypto/random_source.h"

#include <QChar>
#include <QLatin1StringView>

#include <array>
#include <stdexcept>

namespace {

constexpr QLatin1StringView UPPER("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr QLatin1StringView LOWER("abcdefghijklmnopqrstuvwxyz");
constexpr QLatin1StringView DIGITS("0123456789");
// Every printable ASCII character that is neither a letter nor a digit, in code order.
constexpr QLatin1StringView SYMBOLS("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

// The rating counts only these as symbols. The set is narrower than SYMBOLS, so a generated
// password can hold symbols that earn no point.
constexpr QLatin1StringView STRENGTH_SYMBOLS("!\"#$%&()*,.:<>?@^{|}");

constexpr std::array<const char*, 7> RATINGS = {"Weak", "Weak", "Fair", "Good", "Strong", "Very Strong", "Excellent"};

quint32 random_word() {
    unsigned char bytes[4];
    RandomSource::fill(bytes, sizeof bytes);
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

bool is_ascii_upper(char32_t c) {
    return c >= U'A' && c <= U'Z';
}
bool is_ascii_lower(char32_t c) {
    return c >= U'a' && c <= U'z';
}
bool is_strength_symbol(char32_t c) {
    return c < 0x80 && STRENGTH_SYMBOLS.contains(QLatin1Char(char(c)));
}

} // namespace

quint32 GeneratorService::uniform_below(quint32 bound) {
    if (bound == 0)
        throw std::invalid_argument("uniform_below: bound must be positive");
    // 2^32 mod bound: the words below this would make the lowest residues more likely, so they
    // are redrawn; what remains is a whole number of copies of 0..bound-1.
    const quint32 reject_below = quint32(-bound) % bound;
    quint32 word = random_word();
    while (word < reject_below)
        word = random_word();
    return word % bound;
}

QString GeneratorService::generate_password(int length, bool use_upper, bool use_lower, bool use_digits,
                                            bool use_symbols) {
    QString pool;
    if (use_upper)
        pool += UPPER;
    if (use_lower)
        pool += LOWER;
    if (use_digits)
        pool += DIGITS;
    if (use_symbols)
        pool += SYMBOLS;
    if (pool.isEmpty())
        pool = QString(LOWER) + DIGITS;

    QString password;
    if (length <= 0)
        return password;
    password.reserve(length);
    const auto pool_size = quint32(pool.size());
    for (int i = 0; i < length; ++i)
        password += pool.at(qsizetype(uniform_below(pool_size)));
    return password;
}

StrengthResult GeneratorService::check_strength(const QString& password) {
    qsizetype code_points = 0;
    bool has_upper = false;
    bool has_lower = false;
    bool has_digit = false;
    bool has_symbol = false;
    for (qsizetype i = 0; i < password.size(); ++i) {
        char32_t c = password.at(i).unicode();
        // A surrogate pair is one character; a lone surrogate still counts as one.
        if (QChar::isHighSurrogate(c) && i + 1 < password.size() && password.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(password.at(i), password.at(i + 1));
            ++i;
        }
        ++code_points;
        has_upper = has_upper || is_ascii_upper(c);
        has_lower = has_lower || is_ascii_lower(c);
        has_digit = has_digit || QChar::category(c) == QChar::Number_DecimalDigit;
        has_symbol = has_symbol || is_strength_symbol(c);
    }

    StrengthResult result;
    if (code_points >= 12)
        result.score += 2;
    else if (code_points >= 8)
        result.score += 1;
    else
        result.feedback << QStringLiteral("Too short");

    if (has_upper)
        ++result.score;
    else
        result.feedback << QStringLiteral("Missing uppercase");

    if (has_lower)
        ++result.score;

    if (has_digit)
        ++result.score;
    else
        result.feedback << QStringLiteral("Missing numbers");

    if (has_symbol)
        ++result.score;
    else
        result.feedback << QStringLiteral("Missing symbols");

    result.rating = QString::fromLatin1(RATINGS[std::size_t(result.score)]);
    return result;
}

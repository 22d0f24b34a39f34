// GeneratorService::check_strength on any UTF-8 text: the score stays within 0..6, the rating is
// the table's word for it, the feedback holds only the four texts in test order, and all three
// agree with the rules worked out here over the text's code points.

#include "support.h"

#include "core/quality/generator_service.h"

#include <QChar>
#include <QList>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

const std::array<QString, 7> RATINGS = {
    QStringLiteral("Weak"),   QStringLiteral("Weak"),        QStringLiteral("Fair"),     QStringLiteral("Good"),
    QStringLiteral("Strong"), QStringLiteral("Very Strong"), QStringLiteral("Excellent")};

const QStringList FEEDBACK_IN_ORDER = {QStringLiteral("Too short"), QStringLiteral("Missing uppercase"),
                                       QStringLiteral("Missing numbers"), QStringLiteral("Missing symbols")};

// The only characters the rating counts as symbols.
constexpr char32_t COUNTED_SYMBOLS[] = U"!\"#$%&()*,.:<>?@^{|}";

StrengthResult expected_strength(const QString& password) {
    const QList<uint> code_points = password.toUcs4();
    bool upper = false, lower = false, digit = false, symbol = false;
    for (const uint cp : code_points) {
        upper = upper || (cp >= 'A' && cp <= 'Z');
        lower = lower || (cp >= 'a' && cp <= 'z');
        digit = digit || QChar::category(static_cast<char32_t>(cp)) == QChar::Number_DecimalDigit;
        for (const char32_t s : COUNTED_SYMBOLS)
            symbol = symbol || (s != 0 && cp == s);
    }
    StrengthResult result;
    if (code_points.size() >= 12)
        result.score += 2;
    else if (code_points.size() >= 8)
        result.score += 1;
    else
        result.feedback << FEEDBACK_IN_ORDER[0];
    // Each test either earns its point or adds its text; the lower-case test has no text.
    const auto test = [&result](bool passed, const QString* missing) {
        if (passed)
            ++result.score;
        else if (missing)
            result.feedback << *missing;
    };
    test(upper, &FEEDBACK_IN_ORDER[1]);
    test(lower, nullptr);
    test(digit, &FEEDBACK_IN_ORDER[2]);
    test(symbol, &FEEDBACK_IN_ORDER[3]);
    result.rating = RATINGS[result.score];
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString password = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StrengthResult result = GeneratorService::check_strength(password);

    fuzz::require(result.score >= 0 && result.score <= 6, "score outside 0..6");
    fuzz::require(result.rating == RATINGS[result.score], "rating is not the word for the score");
    qsizetype next = 0;
    for (const QString& text : result.feedback) {
        const qsizetype at = FEEDBACK_IN_ORDER.indexOf(text, next);
        fuzz::require(at >= 0, "feedback holds an unknown text, a repeat or a text out of order");
        next = at + 1;
    }

    const StrengthResult expected = expected_strength(password);
    fuzz::require(result.score == expected.score, "score differs from the rules");
    fuzz::require(result.feedback == expected.feedback, "feedback differs from the rules");
    return 0;
}

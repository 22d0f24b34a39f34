#include "core/quality/generator_service.h"

#include <QSet>
#include <QTest>

#include <vector>

namespace {

const QString UPPER = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString LOWER = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString DIGITS = QStringLiteral("0123456789");
const QString SYMBOLS = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
// Generator symbols that the rating does not count.
const QString UNCOUNTED_SYMBOLS = QStringLiteral("'+-/;=[\\]_`~");

QString from_ucs4(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Pearson's statistic of counts against a uniform expectation over counts.size() cells.
double chi_square(const std::vector<int>& counts, int draws) {
    const double expected = double(draws) / double(counts.size());
    double sum = 0;
    for (int n : counts)
        sum += (n - expected) * (n - expected) / expected;
    return sum;
}

} // namespace

class TestGenerator : public QObject {
    Q_OBJECT

private slots:
    void pool_and_length_data();
    void pool_and_length();
    void pool_is_fully_reachable();
    void uniform_below_has_no_small_bound_bias_data();
    void uniform_below_has_no_small_bound_bias();
    void uniform_below_has_no_large_bound_bias();
    void uniform_below_edges();
    void strength_data();
    void strength();
    void uncounted_symbols_miss_the_symbol_point();
};

void TestGenerator::pool_and_length_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("symbols");
    QTest::addColumn<QString>("pool");
    QTest::addColumn<int>("expected_length");

    const QString all = UPPER + LOWER + DIGITS + SYMBOLS;
    QTest::newRow("all classes, 64") << 64 << true << true << true << true << all << 64;
    QTest::newRow("upper only") << 40 << true << false << false << false << UPPER << 40;
    QTest::newRow("lower only") << 40 << false << true << false << false << LOWER << 40;
    QTest::newRow("digits only") << 40 << false << false << true << false << DIGITS << 40;
    QTest::newRow("symbols only") << 40 << false << false << false << true << SYMBOLS << 40;
    QTest::newRow("none falls back to lower and digits")
        << 64 << false << false << false << false << LOWER + DIGITS << 64;
    QTest::newRow("zero length") << 0 << true << true << true << true << all << 0;
    QTest::newRow("negative length") << -5 << true << true << true << true << all << 0;
    QTest::newRow("one character") << 1 << false << false << true << false << DIGITS << 1;
}

void TestGenerator::pool_and_length() {
    QFETCH(int, length);
    QFETCH(bool, upper);
    QFETCH(bool, lower);
    QFETCH(bool, digits);
    QFETCH(bool, symbols);
    QFETCH(QString, pool);
    QFETCH(int, expected_length);

    for (int round = 0; round < 20; ++round) {
        const QString password = GeneratorService::generate_password(length, upper, lower, digits, symbols);
        QCOMPARE(password.size(), expected_length);
        for (QChar c : password)
            QVERIFY2(
                pool.contains(c),
                qPrintable(
                    QStringLiteral("character U+%1 is outside the pool").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    }
}

// The pool must hold exactly the 94 printable ASCII characters (and the fallback exactly 36):
// enough draws reach every one of them, and nothing else ever appears.
void TestGenerator::pool_is_fully_reachable() {
    const QString defaults = GeneratorService::generate_password();
    QCOMPARE(defaults.size(), 16);

    QSet<QChar> seen;
    for (int round = 0; round < 200; ++round)
        for (QChar c : GeneratorService::generate_password(64))
            seen.insert(c);
    QCOMPARE(seen.size(), 94);
    for (char16_t c = 0x21; c <= 0x7E; ++c)
        QVERIFY(seen.contains(QChar(c)));

    QSet<QChar> fallback;
    for (int round = 0; round < 100; ++round)
        for (QChar c : GeneratorService::generate_password(64, false, false, false, false))
            fallback.insert(c);
    QCOMPARE(fallback, QSet<QChar>(LOWER.cbegin(), LOWER.cend()) + QSet<QChar>(DIGITS.cbegin(), DIGITS.cend()));
}

// A remainder of one random byte, or of a word masked to the bound's bit width, without redraws
// favours the low values heavily for these bounds (0..55 twice as often for 200 from a byte). The threshold lies
// far above what a uniform source reaches (df + 12 standard deviations), so the test is not flaky.
void TestGenerator::uniform_below_has_no_small_bound_bias_data() {
    QTest::addColumn<quint32>("bound");
    QTest::newRow("94 (full pool)") << 94u;
    QTest::newRow("36 (fallback pool)") << 36u;
    QTest::newRow("200") << 200u;
    QTest::newRow("300 (above a byte)") << 300u;
}

void TestGenerator::uniform_below_has_no_small_bound_bias() {
    QFETCH(quint32, bound);
    const int draws = int(bound) * 400;
    std::vector<int> counts(bound, 0);
    for (int i = 0; i < draws; ++i) {
        const quint32 value = GeneratorService::uniform_below(bound);
        QVERIFY(value < bound);
        ++counts[value];
    }
    const double df = bound - 1;
    const double limit = df + 12 * std::sqrt(2 * df);
    const double statistic = chi_square(counts, draws);
    QVERIFY2(statistic < limit, qPrintable(QStringLiteral("chi-square %1 >= %2").arg(statistic).arg(limit)));
}

// For a bound of 3 * 2^30 a plain remainder of a 32-bit word puts half the draws below 2^30
// instead of a third, and a multiply-and-shift reduction hits the multiples of 3 half the time
// instead of a third. Both are many standard deviations away from the uniform third.
void TestGenerator::uniform_below_has_no_large_bound_bias() {
    const quint32 bound = 3u << 30;
    const int draws = 30000;
    int low_third = 0;
    int multiples_of_three = 0;
    for (int i = 0; i < draws; ++i) {
        const quint32 value = GeneratorService::uniform_below(bound);
        QVERIFY(value < bound);
        low_third += value < (1u << 30) ? 1 : 0;
        multiples_of_three += value % 3 == 0 ? 1 : 0;
    }
    // One standard deviation of the share is about 0.0027 here.
    QVERIFY2(std::abs(double(low_third) / draws - 1.0 / 3) < 0.03, qPrintable(QString::number(low_third)));
    QVERIFY2(std::abs(double(multiples_of_three) / draws - 1.0 / 3) < 0.03,
             qPrintable(QString::number(multiples_of_three)));
}

void TestGenerator::uniform_below_edges() {
    for (int i = 0; i < 100; ++i)
        QCOMPARE(GeneratorService::uniform_below(1), 0u);

    // The largest bound rejects almost nothing and must still stay below it.
    const quint32 largest = 0xFFFFFFFFu;
    for (int i = 0; i < 1000; ++i)
        QVERIFY(GeneratorService::uniform_below(largest) < largest);

    // A power of two needs no rejection; both halves of 2^31 are reached.
    bool high = false, low = false;
    for (int i = 0; i < 200 && !(high && low); ++i) {
        const quint32 v = GeneratorService::uniform_below(1u << 31);
        QVERIFY(v < (1u << 31));
        (v >= (1u << 30) ? high : low) = true;
    }
    QVERIFY(high && low);
}

void TestGenerator::strength_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QStringList>("feedback");

    const QString too_short = QStringLiteral("Too short");
    const QString no_upper = QStringLiteral("Missing uppercase");
    const QString no_digit = QStringLiteral("Missing numbers");
    const QString no_symbol = QStringLiteral("Missing symbols");

    QTest::newRow("empty") << QString() << 0 << "Weak" << QStringList{too_short, no_upper, no_digit, no_symbol};
    QTest::newRow("one lower letter") << "a" << 1 << "Weak" << QStringList{too_short, no_upper, no_digit, no_symbol};
    QTest::newRow("seven lower") << "abcdefg" << 1 << "Weak" << QStringList{too_short, no_upper, no_digit, no_symbol};
    QTest::newRow("eight lower") << "abcdefgh" << 2 << "Fair" << QStringList{no_upper, no_digit, no_symbol};
    QTest::newRow("eleven lower") << "abcdefghijk" << 2 << "Fair" << QStringList{no_upper, no_digit, no_symbol};
    QTest::newRow("twelve lower") << "abcdefghijkl" << 3 << "Good" << QStringList{no_upper, no_digit, no_symbol};
    // No lower-case letter is never reported.
    QTest::newRow("eight upper") << "ABCDEFGH" << 2 << "Fair" << QStringList{no_digit, no_symbol};
    QTest::newRow("eight digits") << "12345678" << 2 << "Fair" << QStringList{no_upper, no_symbol};
    QTest::newRow("upper lower digit short") << "Ab1" << 3 << "Good" << QStringList{too_short, no_symbol};
    QTest::newRow("strong") << "Abcdefg1" << 4 << "Strong" << QStringList{no_symbol};
    QTest::newRow("very strong") << "Abcdefg1!" << 5 << "Very Strong" << QStringList{};
    QTest::newRow("excellent") << "Abcdefghij1!" << 6 << "Excellent" << QStringList{};
    QTest::newRow("excellent, many of each") << "AAbb11@@AAbb11@@" << 6 << "Excellent" << QStringList{};
    QTest::newRow("all classes but seven long") << "Ab1!xyz" << 4 << "Strong" << QStringList{too_short};
    // Only the narrower symbol set counts.
    QTest::newRow("uncounted symbols") << "Abcdefghij1-_+=~" << 5 << "Very Strong" << QStringList{no_symbol};
    QTest::newRow("every counted symbol alone")
        << "!\"#$%&()*,.:<>?@^{|}" << 3 << "Good" << QStringList{no_upper, no_digit};
    // Digits: any Nd character counts, inside and outside the BMP.
    QTest::newRow("Arabic-Indic digit") << QString("Abcdefgh!" + from_ucs4(0x0663)) << 5 << "Very Strong"
                                        << QStringList{};
    QTest::newRow("Devanagari digit") << QString("Abcdefgh!" + from_ucs4(0x0967)) << 5 << "Very Strong"
                                      << QStringList{};
    QTest::newRow("mathematical bold digit zero")
        << QString("Abcdefgh!" + from_ucs4(0x1D7CE)) << 5 << "Very Strong" << QStringList{};
    // Not decimal digits: superscript two (No), Roman numeral one (Nl).
    QTest::newRow("superscript two is no digit")
        << QString("Abcdefgh!" + from_ucs4(0x00B2)) << 4 << "Strong" << QStringList{no_digit};
    QTest::newRow("roman numeral is no digit")
        << QString("Abcdefgh!" + from_ucs4(0x2160)) << 4 << "Strong" << QStringList{no_digit};
    // Letters: only ASCII counts.
    QTest::newRow("non-ASCII capital") << QString(from_ucs4(0x00C4) + "bcdefgh1!") << 4 << "Strong"
                                       << QStringList{no_upper};
    QTest::newRow("fullwidth capital") << QString(from_ucs4(0xFF21) + "bcdefgh1!") << 4 << "Strong"
                                       << QStringList{no_upper};
    QTest::newRow("non-ASCII lower only") << QString("ABCDEFG1!" + from_ucs4(0x00E4)) << 4 << "Strong" << QStringList{};
    // Length counts code points: 11 BMP characters plus one outside it are 12, not 13.
    QTest::newRow("twelve code points with one astral")
        << QString("Abcdefghi1!" + from_ucs4(0x1F600)) << 6 << "Excellent" << QStringList{};
    // Seven astral characters are 14 UTF-16 units but still too short.
    QTest::newRow("seven astral characters")
        << from_ucs4(0x1F600).repeated(7) << 0 << "Weak" << QStringList{too_short, no_upper, no_digit, no_symbol};
    QTest::newRow("eleven code points, one astral")
        << QString("Abcdefgh1!" + from_ucs4(0x1F600)) << 5 << "Very Strong" << QStringList{};
}

void TestGenerator::strength() {
    QFETCH(QString, password);
    QFETCH(int, score);
    QFETCH(QString, rating);
    QFETCH(QStringList, feedback);

    const StrengthResult result = GeneratorService::check_strength(password);
    QCOMPARE(result.score, score);
    QCOMPARE(result.rating, rating);
    QCOMPARE(result.feedback, feedback);
}

// Symbols alone can give a password of only uncounted symbols: no symbol point, "Missing symbols".
void TestGenerator::uncounted_symbols_miss_the_symbol_point() {
    for (QChar c : UNCOUNTED_SYMBOLS) {
        const StrengthResult result = GeneratorService::check_strength(QString(8, c));
        QCOMPARE(result.score, 1);
        QVERIFY(result.feedback.contains(QStringLiteral("Missing symbols")));
    }
    for (QChar c : SYMBOLS) {
        if (UNCOUNTED_SYMBOLS.contains(c))
            continue;
        QVERIFY(!GeneratorService::check_strength(QString(c)).feedback.contains(QStringLiteral("Missing symbols")));
    }
    QCOMPARE(SYMBOLS.size() - UNCOUNTED_SYMBOLS.size(), 20);
}

QTEST_APPLESS_MAIN(TestGenerator)
#include "test_generator.moc"

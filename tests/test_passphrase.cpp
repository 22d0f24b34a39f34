/*
 * Tests the word list, the phrases drawn from it, their stated entropy and the passwords that
 * GeneratorChoices makes. The list tests come first in reasoning: they establish the shape and
 * uniqueness of the words, on which read_words() relies when it takes a phrase apart again. Random
 * output is checked by repeated draws and, for fairness, by a chi-square statistic over the whole
 * list.
 */
#include "core/quality/generator_choices.h"
#include "core/quality/passphrase_service.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// The words of a phrase, read back the way the entropy argument says they can be: split at
// the separator, then a hyphen that belongs inside a list word ("t-shirt") is joined again.
QStringList read_words(const QString& phrase, const QString& separator) {
    const QStringList parts = phrase.split(separator);
    // Other separators cannot occur inside a word, which has only letters and at most one hyphen,
    // so the split parts are the words.
    if (separator != QLatin1String("-"))
        return parts;
    // begin() and end() come from two calls, which works only because words() returns the same
    // list both times, not a fresh copy.
    const QSet<QString> list(PassphraseService::words().begin(), PassphraseService::words().end());
    QStringList words;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Works from left to right: "t-shirt-zoom" splits into t, shirt and zoom; t-shirt is in
        // the list, so it is joined and the extra ++i steps over shirt. The bound check keeps the
        // last part from looking past the end.
        if (i + 1 < parts.size() && list.contains(parts[i] + u'-' + parts[i + 1])) {
            words << parts[i] + u'-' + parts[i + 1];
            ++i;
        } else {
            words << parts[i];
        }
    }
    return words;
}

} // namespace

class TestPassphrase : public QObject {
    Q_OBJECT

private slots:
    void built_in_list_is_the_eff_large_list();
    void hyphenated_words_read_back_unambiguously();
    void words_and_separator_data();
    void words_and_separator();
    void refuses_bad_counts_and_separators_data();
    void refuses_bad_counts_and_separators();
    void entropy_is_words_times_log2_7776_data();
    void entropy_is_words_times_log2_7776();
    void every_word_is_equally_likely();
    void choices_make_what_they_describe_data();
    void choices_make_what_they_describe();
};

void TestPassphrase::built_in_list_is_the_eff_large_list() {
    const QStringList& words = PassphraseService::words();
    QCOMPARE(words.size(), PassphraseService::LIST_SIZE);
    // A duplicate would leave the size right but shrink the set, and a repeated word would be
    // drawn more often than the entropy figure assumes.
    QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), PassphraseService::LIST_SIZE);
    QCOMPARE(words.first(), QString("abacus"));
    QCOMPARE(words.at(1), QString("abdomen"));
    QCOMPARE(words.last(), QString("zoom"));
    // Allows one hyphen at most, with letters on both sides. read_words() joins only two parts,
    // and the next test looks at just two halves, so both depend on this.
    const QRegularExpression shape(QStringLiteral("^[a-z]+(-[a-z]+)?$"));
    for (const QString& word : words)
        QVERIFY2(shape.match(word).hasMatch(), qPrintable(word));
}

void TestPassphrase::hyphenated_words_read_back_unambiguously() {
    // Were both halves of a hyphenated word list words, "-" would make two phrases look alike.
    const QStringList& words = PassphraseService::words();
    const QSet<QString> list(words.begin(), words.end());
    int hyphenated = 0;
    for (const QString& word : words) {
        if (!word.contains(u'-'))
            continue;
        ++hyphenated;
        const QStringList halves = word.split(u'-');
        // One half may be a list word, but not both: only then can a joined pair not have been two
        // separate draws.
        QVERIFY2(!(list.contains(halves[0]) && list.contains(halves[1])), qPrintable(word));
    }
    // Without this count the loop would also pass on a list that has no hyphenated words.
    QCOMPARE(hyphenated, 4);
}

void TestPassphrase::words_and_separator_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("separator");
    // 4 and 12 are the limits; 3 and 13 are refused further down.
    QTest::newRow("fewest, hyphen") << 4 << "-";
    QTest::newRow("most, space") << 12 << " ";
    QTest::newRow("six, dot") << 6 << ".";
    QTest::newRow("two-character separator") << 5 << "_+";
    QTest::newRow("digit separator") << 7 << "7";
}

void TestPassphrase::words_and_separator() {
    QFETCH(int, count);
    QFETCH(QString, separator);
    const QSet<QString> list(PassphraseService::words().begin(), PassphraseService::words().end());
    // The hyphen row draws 800 words, and 4 of 7776 are hyphenated, so about one run in three
    // meets one and exercises the joining in read_words().
    for (int round = 0; round < 200; ++round) {
        const QString phrase = PassphraseService::generate(count, separator);
        const QStringList words = read_words(phrase, separator);
        // A stray separator at either end would add an empty part and make the count wrong.
        QCOMPARE(words.size(), count);
        QCOMPARE(words.join(separator), phrase);
        for (const QString& word : words)
            QVERIFY2(list.contains(word), qPrintable(phrase));
    }
}

void TestPassphrase::refuses_bad_counts_and_separators_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("separator");
    QTest::newRow("three words") << 3 << "-";
    QTest::newRow("thirteen words") << 13 << "-";
    QTest::newRow("no words") << 0 << "-";
    QTest::newRow("empty separator") << 6 << "";
    // The words consist of letters, so a letter as separator would hide where one ends. The next
    // rows show that this covers letters outside ASCII and a single letter among symbols.
    QTest::newRow("letter separator") << 6 << "a";
    QTest::newRow("accented letter separator") << 6 << "é";
    QTest::newRow("letter among symbols") << 6 << "-x-";
}

void TestPassphrase::refuses_bad_counts_and_separators() {
    QFETCH(int, count);
    QFETCH(QString, separator);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PassphraseService::generate(count, separator));
}

void TestPassphrase::entropy_is_words_times_log2_7776_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("bits");
    // log2 7776 = 12.92481250360578...
    QTest::newRow("4") << 4 << 51.69925001442312;
    QTest::newRow("6") << 6 << 77.54887502163468;
    QTest::newRow("12") << 12 << 155.09775004326937;
}

void TestPassphrase::entropy_is_words_times_log2_7776() {
    QFETCH(int, count);
    QFETCH(double, bits);
    // The tolerance allows for rounding, as the result may differ from the literal in its last
    // bits.
    QVERIFY(std::abs(PassphraseService::entropy_bits(count) - bits) < 1e-9);
}

void TestPassphrase::every_word_is_equally_likely() {
    const QStringList& list = PassphraseService::words();
    QHash<QString, int> index;
    for (qsizetype i = 0; i < list.size(); ++i)
        index.insert(list[i], int(i));

    // 80 draws per word. A 16-bit draw taken modulo 7776 (the first 3,328 words an eighth more
    // likely) lifts the statistic by about 2,100, three times the margin allowed below.
    constexpr int per_word = 80;
    // 7776 * 80 = 622,080 draws. At 12 words a phrase that is exactly 51,840 phrases, so the loop
    // below ends without overshooting; the check of total relies on this.
    const int draws = int(list.size()) * per_word;
    std::vector<int> counts(std::size_t(list.size()), 0);
    // The phrases are split at the space, which no list word contains, so hyphenated words stay
    // whole without read_words().
    for (int drawn = 0; drawn < draws; drawn += PassphraseService::MAX_WORDS)
        for (const QString& word :
             PassphraseService::generate(PassphraseService::MAX_WORDS, QStringLiteral(" ")).split(u' '))
            ++counts[std::size_t(index.value(word))];

    double chi_square = 0;
    int total = 0;
    for (int n : counts) {
        // A word drawn 90 times instead of 80 adds 10 * 10 / 80 = 1.25.
        chi_square += (n - per_word) * (n - per_word) / double(per_word);
        total += n;
    }
    // The counts have a fixed sum, so 7775 of them are free. For a fair source the statistic then
    // averages 7775 with a deviation of sqrt(15550), about 125, which accepts roughly 7152 to
    // 8398. Draws that are too even, such as going through the list in turn, fail as well.
    const double expected = double(list.size() - 1);
    const double sd = std::sqrt(2 * expected);
    QCOMPARE(total, draws);
    // Five standard deviations either side: a fair source fails about once in three million.
    QVERIFY2(std::abs(chi_square - expected) < 5 * sd, qPrintable(QString::number(chi_square)));
}

void TestPassphrase::choices_make_what_they_describe_data() {
    QTest::addColumn<GeneratorChoices>("choices");
    QTest::addColumn<QString>("pattern");

    GeneratorChoices defaults;
    // The pattern checks the length and that only printable ASCII without the space occurs. It
    // does not ask for a character of each class, which a random draw need not contain.
    QTest::newRow("defaults: 20 of all classes") << defaults << R"(^[!-~]{20}$)";
    GeneratorChoices digits;
    digits.length = 33;
    // With these three off only the digits remain, and the length of 33 shows that the default of
    // 20 is not used.
    digits.use_upper = digits.use_lower = digits.use_symbols = false;
    QTest::newRow("digits only") << digits << R"(^[0-9]{33}$)";
    GeneratorChoices phrase;
    phrase.mode = GeneratorChoices::Mode::Passphrase;
    phrase.words = 5;
    phrase.separator = QStringLiteral("+");
    // The first word plus four repeats make five. The hyphen is in the character class because a
    // list word may contain one.
    QTest::newRow("five-word passphrase") << phrase << R"(^[a-z-]+(\+[a-z-]+){4}$)";
}

void TestPassphrase::choices_make_what_they_describe() {
    QFETCH(GeneratorChoices, choices);
    QFETCH(QString, pattern);
    const QString password = choices.make_password();
    QVERIFY2(QRegularExpression(pattern).match(password).hasMatch(), qPrintable(password));
}

// Runs without an application object, which nothing here needs; a test added with timers or
// processes would.
QTEST_APPLESS_MAIN(TestPassphrase)
#include "test_passphrase.moc"

/*
 * Data-driven checks of the password strength estimate. QTest calls each slot ending in _data
 * first, then runs the slot of the same name once per row, handing the row over through QFETCH.
 * Together the rows pin down three things: which score a password or a number of guesses gets, how
 * a guessing time is put into words, and how much of a long password is read at all. The tests
 * share no state, so each can run alone.
 */
#include "core/quality/estimator_service.h"
#include "core/quality/generator_service.h"

#include <QTest>

#include <cmath>

using Attack = EstimatorService::Attack;

// The time_phrase table has a column of this enum. QTest keeps column values by metatype, so
// addColumn and QFETCH need the declaration.
Q_DECLARE_METATYPE(EstimatorService::Attack)

class TestEstimator : public QObject {
    Q_OBJECT

private slots:
    void score_bands_beside_the_rating_data();
    void score_bands_beside_the_rating();
    void score_band_limits_data();
    void score_band_limits();
    void time_phrase_data();
    void time_phrase();
    void only_the_capped_prefix_is_scored_data();
    void only_the_capped_prefix_is_scored();
    void empty_password_has_no_phrase();
};

void TestEstimator::score_bands_beside_the_rating_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("rating");

    // The rule-based rating counts classes; the estimate knows words, leet and keyboard walks.
    QTest::newRow("empty") << "" << 0 << "Weak";
    QTest::newRow("common word") << "password" << 0 << "Fair";
    // Upper case, lower case, digit and symbol are all present, so the rule-based rating is near
    // its top, while the score stays at 0 because the word behind the leet is common.
    QTest::newRow("leet common word") << "P@ssw0rd!" << 0 << "Very Strong";
    QTest::newRow("keyboard row") << "qwertyuiop" << 1 << "Fair";
    QTest::newRow("season and year") << "Summer2024!" << 1 << "Very Strong";
    QTest::newRow("two words") << "horsecarrot" << 2 << "Fair";
    QTest::newRow("four random characters") << "Bz4!" << 2 << "Strong";
    QTest::newRow("two words and digits") << "bluehorse42" << 3 << "Good";
    QTest::newRow("five random characters") << "h7Kp2" << 3 << "Good";
    QTest::newRow("leet with a symbol") << "Tr0ub4dor&3" << 4 << "Very Strong";
    QTest::newRow("four words") << "correcthorsebatterystaple" << 4 << "Good";
    QTest::newRow("eight random characters") << "Kx7#qPm2" << 4 << "Very Strong";
    QTest::newRow("twelve random characters") << "xK9#mP2$vL7q" << 4 << "Excellent";
}

void TestEstimator::score_bands_beside_the_rating() {
    QFETCH(QString, password);
    QFETCH(int, score);
    QFETCH(QString, rating);
    const StrengthEstimate estimate = EstimatorService::estimate(password, Attack::LeakedHash);
    QCOMPARE(estimate.score, score);
    // The score is worked out a second time from the bits alone, so the score in the estimate and
    // the public band function cannot drift apart unnoticed.
    QCOMPARE(EstimatorService::score_for_bits(estimate.bits), score);
    QCOMPARE(GeneratorService::check_strength(password).rating, rating);
}

// Each limit is tried from both sides. The bands begin at 10^3, 10^6, 10^8 and 10^10 guesses, and
// a value exactly on a limit already has the higher score.
void TestEstimator::score_band_limits_data() {
    QTest::addColumn<double>("guesses");
    QTest::addColumn<int>("score");
    QTest::newRow("one guess") << 1.0 << 0;
    QTest::newRow("just under 10^3") << 999.0 << 0;
    QTest::newRow("10^3") << 1e3 << 1;
    QTest::newRow("just under 10^6") << 999999.0 << 1;
    QTest::newRow("10^6") << 1e6 << 2;
    QTest::newRow("just under 10^8") << 99999999.0 << 2;
    QTest::newRow("10^8") << 1e8 << 3;
    QTest::newRow("just under 10^10") << 9999999999.0 << 3;
    QTest::newRow("10^10") << 1e10 << 4;
    QTest::newRow("2^200") << std::exp2(200.0) << 4;
}

void TestEstimator::score_band_limits() {
    QFETCH(double, guesses);
    QFETCH(int, score);
    // Within a rounding step of a limit, the limit itself belongs to the band above.
    const double bits = std::log2(guesses) + 1e-12;
    // The nudge of 1e-12 bits is too small to lift a row over its limit: even 9999999999 guesses
    // lie about 1.4e-10 bits below 10^10.
    QCOMPARE(EstimatorService::score_for_bits(bits), score);
}

void TestEstimator::time_phrase_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<Attack>("attack");
    QTest::addColumn<QString>("phrase");

    QTest::newRow("instant") << 1e-10 << Attack::LeakedHash << "guessed in less than a second";
    QTest::newRow("one second") << 1.2 << Attack::LeakedHash << "guessed in 1 second";
    QTest::newRow("seconds") << 42.0 << Attack::VaultFile << "guessed in 42 seconds";
    QTest::newRow("minutes") << 180.0 << Attack::LeakedHash << "guessed in 3 minutes";
    QTest::newRow("hours") << 5 * 3600.0 << Attack::VaultFile << "guessed in 5 hours";
    QTest::newRow("days") << 9 * 86400.0 << Attack::LeakedHash << "guessed in 9 days";
    QTest::newRow("months") << 93 * 86400.0 << Attack::VaultFile << "guessed in 3 months";
    // From a year on the wording changes as well as the unit: 400 days give "would take 1 year",
    // rounded down, where 93 days still read "guessed in 3 months".
    QTest::newRow("one year") << 400 * 86400.0 << Attack::LeakedHash << "would take 1 year to guess offline";
    QTest::newRow("years") << 40 * 365 * 86400.0 << Attack::VaultFile << "would take 40 years to guess offline";
    QTest::newRow("centuries") << 150 * 365 * 86400.0 << Attack::LeakedHash << "would take centuries to guess offline";
}

void TestEstimator::time_phrase() {
    QFETCH(double, seconds);
    QFETCH(Attack, attack);
    QFETCH(QString, phrase);
    // Turns seconds back into bits at the rate of the chosen attack. The rows can therefore be
    // written in plain time and stay right if a rate changes.
    const double bits = std::log2(seconds * EstimatorService::guesses_per_second(attack));
    QCOMPARE(EstimatorService::time_phrase(bits, attack), phrase);
}

void TestEstimator::only_the_capped_prefix_is_scored_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("scored");

    const int cap = EstimatorService::MAX_ESTIMATED_BYTES;
    // Random characters after the cap would raise the estimate far above the run of ones.
    QTest::newRow("past the cap") << QString(cap, u'1') + "Zq8!rT4@wN6^yB3&" << QString(cap, u'1');
    // "é" takes two bytes and would straddle the cap: it is left out whole.
    QTest::newRow("character across the cap")
        << QString(cap - 1, u'a') + QStringLiteral("é") + "Zq8!rT4@" << QString(cap - 1, u'a');
    // The emoji is two UTF-16 units but four UTF-8 bytes. Counted in units it would just fit into
    // the two places left, so this row fails if the cap is not counted in bytes.
    QTest::newRow("four-byte character across the cap")
        << QString(cap - 2, u'a') + QStringLiteral("\U0001F511") + "Zq8!" << QString(cap - 2, u'a');
    QTest::newRow("NUL ends it") << QStringLiteral("abc") + QChar(u'\0') + "Zq8!rT4@wN6^yB3&"
                                 << "abc";
}

void TestEstimator::only_the_capped_prefix_is_scored() {
    QFETCH(QString, password);
    QFETCH(QString, scored);
    const StrengthEstimate whole = EstimatorService::estimate(password, Attack::LeakedHash);
    const StrengthEstimate prefix = EstimatorService::estimate(scored, Attack::LeakedHash);
    // Equal bits show that nothing after the cut was scored; the phrase is compared too because it
    // is what a person reads.
    QCOMPARE(whole.bits, prefix.bits);
    QCOMPARE(whole.phrase, prefix.phrase);
}

void TestEstimator::empty_password_has_no_phrase() {
    const StrengthEstimate estimate = EstimatorService::estimate(QString(), Attack::VaultFile);
    // QCOMPARE on doubles allows a relative error, which is nothing at zero, so only a true 0
    // passes.
    QCOMPARE(estimate.bits, 0.0);
    QCOMPARE(estimate.score, 0);
    QVERIFY(estimate.phrase.isEmpty());
    // A single character is no longer empty and gets its phrase.
    QCOMPARE(EstimatorService::estimate(QStringLiteral("a"), Attack::VaultFile).phrase,
             QString("guessed in less than a second"));
}

QTEST_APPLESS_MAIN(TestEstimator)
#include "test_estimator.moc"

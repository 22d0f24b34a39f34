#include "core/signin/one_time_code.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

namespace {

using Algorithm = OneTimeCode::Algorithm;
using Reason = OneTimeCodeError::Reason;

// The RFC 6238 keys: the ASCII digits repeated to 20, 32 and 64 bytes, in Base32.
const QString RFC_SHA1 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 32 bytes are 256 bits and take 52 Base32 characters; four = fill the last group of eight. The
// tests put this key into URIs unescaped, so the parser has to accept = inside a parameter's
// value.
const QString RFC_SHA256 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
// 64 bytes are 512 bits: 103 characters and one = make 13 groups of eight.
const QString RFC_SHA512 =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                   "GEZDGNBVGY3TQOJQGEZDGNA=");
// Sixteen characters carry 80 bits, exactly ten bytes, so no padding is due. refused() also
// searches the error messages for this text.
const QString SECRET = QStringLiteral("JBFHX9CSUMMI2IFV");

// Gives the spelling used in otpauth URIs; the oathtool call lowers its case. There is no default
// label, so a compiler that warns about unhandled enumerators points here when one is added.
// Without its own case a new algorithm would be named SHA512.
QString name_of(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::Sha1:
        return QStringLiteral("SHA1");
    case Algorithm::Sha256:
        return QStringLiteral("SHA256");
    case Algorithm::Sha512:
        break;
    }
    return QStringLiteral("SHA512");
}

// Rounds the character count up, since each character carries five bits: 10 bytes give (80 + 4) /
// 5 = 16 characters, 16 bytes give 132 / 5 = 26. Those 26 hold 130 bits, two more than the key,
// and the surplus bits are random too. A comparison on such a key holds only if both decoders
// treat the surplus alike. No padding is added.
QString random_base32(int bytes) {
    // The array has 33 elements with its closing NUL; bounded(32) yields 0 to 31, so the NUL is
    // not drawn.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString text;
    for (int i = 0; i < (bytes * 8 + 4) / 5; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]);
    return text;
}

} // namespace

// Lets the two enums serve as test data columns. The macro has to stand at global scope, hence its
// place after the unnamed namespace.
Q_DECLARE_METATYPE(Algorithm)
Q_DECLARE_METATYPE(Reason)

class TestOneTimeCode : public QObject {
    Q_OBJECT

private slots:
    void rfc6238_vectors_data();
    void rfc6238_vectors();
    void agrees_with_oathtool_data();
    void agrees_with_oathtool();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void spellings_of_one_secret_give_one_code();
    void seconds_left_data();
    void seconds_left();
    void moments_before_1970_are_refused();
};

// Makes 18 rows, three algorithms at six moments. The algorithm is a text column because it goes
// into the URI as it stands and is then compared with name_of().
void TestOneTimeCode::rfc6238_vectors_data() {
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("algorithm");
    // The last vector, 20000000000, does not fit in 32 bits, so the moment has to stay 64 bits
    // wide from here to code_at().
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("code");

    // One moment with its code under each algorithm. 1111111109 and 1111111111 lie on either side
    // of a step boundary: divided by 30 they give steps 37037036 and 37037037, so their codes
    // differ.
    struct Vector {
        qint64 time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    // RFC 6238, appendix B.
    const Vector vectors[] = {
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const Vector& v : vectors) {
        QTest::addRow("SHA1 at %lld", v.time) << RFC_SHA1 << "SHA1" << v.time << QString(v.sha1);
        QTest::addRow("SHA256 at %lld", v.time) << RFC_SHA256 << "SHA256" << v.time << QString(v.sha256);
        QTest::addRow("SHA512 at %lld", v.time) << RFC_SHA512 << "SHA512" << v.time << QString(v.sha512);
    }
}

void TestOneTimeCode::rfc6238_vectors() {
    QFETCH(QString, secret);
    QFETCH(QString, algorithm);
    QFETCH(qint64, time);
    QFETCH(QString, code);
    // The %20 in the label also looks like a place marker, number 20. The two-argument arg() fills
    // the two lowest numbers, 1 and 2, and leaves it alone. digits=8 is needed because the vectors
    // are eight digits long and the default is six.
    const OneTimeCode key = OneTimeCode::parse(
        QStringLiteral("otpauth://totp/RFC%206238?secret=%1&algorithm=%2&digits=8").arg(secret, algorithm));
    // Shows that the parser took the algorithm from the URI, so that a wrong code below points to
    // the calculation.
    QCOMPARE(name_of(key.algorithm()), algorithm);
    QCOMPARE(key.code_at(time), code);
}

void TestOneTimeCode::agrees_with_oathtool_data() {
    QTest::addColumn<QString>("secret");
    QTest::addColumn<Algorithm>("algorithm");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    QTest::addColumn<qint64>("time");

    // With a 30 s period 0 and 29 share step 0, while 30 and 59 share step 1; with 60 s all four
    // fall in step 0. The last moment is above 2147483647, the largest signed 32-bit value.
    const qint64 times[] = {0, 29, 30, 59, 1111111109, 1700000000, 4102444799};
    for (qint64 time : times) {
        QTest::addRow("RFC SHA1 key, 6 digits, at %lld", time) << RFC_SHA1 << Algorithm::Sha1 << 6 << 30 << time;
        QTest::addRow("RFC SHA256 key, 8 digits, at %lld", time) << RFC_SHA256 << Algorithm::Sha256 << 8 << 30 << time;
        QTest::addRow("RFC SHA512 key, 7 digits, 60 s, at %lld", time)
            << RFC_SHA512 << Algorithm::Sha512 << 7 << 60 << time;
    }
    // Fresh keys of the lengths sites hand out, so that the agreement is not on one key alone.
    const int lengths[] = {10, 16, 20, 32, 64};
    // Adds 15 rows to the 21 above. Key and moment are drawn anew in each run, so a row of the
    // same name tests other values next time. The LL suffix selects a 64-bit draw, as the bound
    // does not fit in an int.
    for (int length : lengths)
        for (Algorithm algorithm : {Algorithm::Sha1, Algorithm::Sha256, Algorithm::Sha512})
            QTest::addRow("random %d-byte key, %s", length, qPrintable(name_of(algorithm)))
                << random_base32(length) << algorithm << 6 << 30
                << qint64(QRandomGenerator::global()->bounded(4102444800LL));
}

// Gives the same key, digits, period and moment to oathtool and to OneTimeCode and expects the
// same text from both.
void TestOneTimeCode::agrees_with_oathtool() {
    QFETCH(QString, secret);
    QFETCH(Algorithm, algorithm);
    QFETCH(int, digits);
    QFETCH(int, period);
    QFETCH(qint64, time);

    const QString oathtool = QStandardPaths::findExecutable(QStringLiteral("oathtool"));
    // A missing tool fails the row instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    QVERIFY2(!oathtool.isEmpty(), "oathtool is not installed (tools/install.sh --test)");
    QProcess process;
    // The arguments go to the program as a list without a shell, so the = padding of a key arrives
    // unchanged. The @ marks the moment as seconds since 1970.
    process.start(oathtool,
                  {QStringLiteral("--totp=") + name_of(algorithm).toLower(), QStringLiteral("--base32"),
                   QStringLiteral("--digits=%1").arg(digits), QStringLiteral("--time-step-size=%1s").arg(period),
                   QStringLiteral("--now=@%1").arg(time), secret});
    // Also false when the program could not be started, so the exit code is read only after a real
    // run.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The output ends in a line break, which would spoil the comparison. The code stays text,
    // because as a number it would lose leading zeros.
    const QString expected = QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    QCOMPARE(expected.size(), digits);

    // The first arg() fills %1 and %2 together; each later call fills the lowest marker left, so
    // digits has to come before period.
    const OneTimeCode key =
        OneTimeCode::parse(QStringLiteral("otpauth://totp/x?secret=%1&algorithm=%2&digits=%3&period=%4")
                               .arg(secret, name_of(algorithm))
                               .arg(digits)
                               .arg(period));
    QCOMPARE(key.code_at(time), expected);
}

void TestOneTimeCode::accepted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Algorithm>("algorithm");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("account");

    // arg() replaces the lowest-numbered marker, and percent escapes such as %20 or %3A count as
    // markers 20 and 3. They survive only because each template passed here contains %1. Text
    // without %1 has to be given as a plain string, or its escapes would be overwritten.
    const auto uri = [](const char* rest) { return QString::fromUtf8(rest).arg(SECRET); };
    QTest::newRow("every parameter")
        << uri("otpauth://totp/ACME%20Co:john.doe@email.com?secret=%1&issuer=ACME%20Co&algorithm=SHA1&digits=6"
               "&period=30")
        << Algorithm::Sha1 << 6 << 30 << "ACME Co"
        << "john.doe@email.com";
    QTest::newRow("secret alone: the defaults")
        << uri("otpauth://totp/alice?secret=%1") << Algorithm::Sha1 << 6 << 30 << ""
        << "alice";
    QTest::newRow("issuer from the label")
        << uri("otpauth://totp/Example:alice?secret=%1") << Algorithm::Sha1 << 6 << 30 << "Example"
        << "alice";
    // Only the issuer is overridden; the account still comes from the label.
    QTest::newRow("issuer parameter wins over the label")
        << uri("otpauth://totp/Old%20Name:alice?issuer=New%20Name&secret=%1") << Algorithm::Sha1 << 6 << 30
        << "New Name"
        << "alice";
    // The label is split after decoding, so %3A separates like a plain colon, and the blank after
    // it does not become part of the account.
    QTest::newRow("encoded colon and blank in the label")
        << uri("otpauth://totp/Example%3A%20alice@example.com?secret=%1") << Algorithm::Sha1 << 6 << 30 << "Example"
        << "alice@example.com";
    QTest::newRow("UTF-8 in the label") << uri("otpauth://totp/B%C3%A4ckerei:j%C3%BCrgen?secret=%1") << Algorithm::Sha1
                                        << 6 << 30 << "Bäckerei"
                                        << "jürgen";
    QTest::newRow("SHA256, 7 digits, 60 s")
        << uri("otpauth://totp/a?secret=%1&algorithm=SHA256&digits=7&period=60") << Algorithm::Sha256 << 7 << 60 << ""
        << "a";
    // 3600 is the upper limit and 1, in the next row, the lower; refused_data() has 3601 and 0
    // just outside.
    QTest::newRow("SHA512, 8 digits, longest period")
        << uri("otpauth://totp/a?secret=%1&algorithm=SHA512&digits=8&period=3600") << Algorithm::Sha512 << 8 << 3600
        << ""
        << "a";
    QTest::newRow("shortest period") << uri("otpauth://totp/a?secret=%1&period=1") << Algorithm::Sha1 << 6 << 1 << ""
                                     << "a";
    QTest::newRow("scheme, type, names and algorithm in any case")
        << uri("OTPAUTH://TOTP/a?SECRET=%1&Algorithm=sha512&DIGITS=8") << Algorithm::Sha512 << 8 << 30 << ""
        << "a";
    // Here the query follows the type directly, without the slash that the next row has. Both
    // leave issuer and account empty.
    QTest::newRow("no label") << uri("otpauth://totp?secret=%1") << Algorithm::Sha1 << 6 << 30 << ""
                              << "";
    QTest::newRow("empty label") << uri("otpauth://totp/?secret=%1") << Algorithm::Sha1 << 6 << 30 << ""
                                 << "";
    // The && makes an empty parameter and lock has no value; neither may stop the parsing.
    // counter=7 does not make the key counter-based, as the type before the label decides that.
    QTest::newRow("unknown and empty parameters ignored")
        << uri("otpauth://totp/a?image=https%3A%2F%2Fx.example%2Fi.png&&lock&secret=%1&counter=7") << Algorithm::Sha1
        << 6 << 30 << ""
        << "a";
    // Written without uri(), since the text has no %1 and arg() would replace the %3 of %3D. The
    // 32-byte key still gets SHA1: the key's length does not choose the algorithm.
    QTest::newRow("padded secret, padding percent-encoded")
        << QStringLiteral("otpauth://totp/a?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA%3D%3D%3D%3D")
        << Algorithm::Sha1 << 6 << 30 << ""
        << "a";
    // The text starts with a blank and a tab; the escape ends after \t and the scheme begins with
    // the o.
    QTest::newRow("blanks around the URI")
        << uri(" \totpauth://totp/a?secret=%1 \n") << Algorithm::Sha1 << 6 << 30 << ""
        << "a";
    // Six digits are expected, so digits=8 behind the # must not be read as a parameter.
    QTest::newRow("fragment ignored") << uri("otpauth://totp/a?secret=%1#digits=8") << Algorithm::Sha1 << 6 << 30 << ""
                                      << "a";
    QTest::newRow("bare secret") << SECRET << Algorithm::Sha1 << 6 << 30 << ""
                                 << "";
    QTest::newRow("bare secret, lower case in groups")
        << QStringLiteral("jbsw y3dp ehpk 3pxp") << Algorithm::Sha1 << 6 << 30 << ""
        << "";
    QTest::newRow("bare secret with padding") << RFC_SHA256 << Algorithm::Sha1 << 6 << 30 << ""
                                              << "";
}

void TestOneTimeCode::accepted() {
    QFETCH(QString, text);
    QFETCH(Algorithm, algorithm);
    QFETCH(int, digits);
    QFETCH(int, period);
    QFETCH(QString, issuer);
    QFETCH(QString, account);
    const OneTimeCode key = OneTimeCode::parse(text);
    QCOMPARE(key.algorithm(), algorithm);
    QCOMPARE(key.digits(), digits);
    QCOMPARE(key.period(), period);
    QCOMPARE(key.issuer(), issuer);
    QCOMPARE(key.account(), account);
    // No exact code is compared here. A code one character short, as when a leading zero is lost,
    // fails the length check.
    const QString code = key.code_at(1700000000);
    QCOMPARE(code.size(), digits);
    for (QChar c : code)
        QVERIFY(c.isDigit());
}

void TestOneTimeCode::refused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Reason>("reason");
    // A part of the message that names what is wrong.
    QTest::addColumn<QString>("names");

    // As in accepted_data(), each template needs its %1; rows whose text has escapes but no %1 are
    // plain strings.
    const auto uri = [](const char* rest) { return QString::fromUtf8(rest).arg(SECRET); };
    QTest::newRow("web address") << "https://example.com/login" << Reason::WrongScheme << "https:";
    QTest::newRow("Steam key") << uri("steam://%1") << Reason::WrongScheme << "steam:";
    QTest::newRow("otpauth without //") << uri("otpauth:totp/a?secret=%1") << Reason::Malformed << "otpauth://totp/";
    QTest::newRow("counter-based") << uri("otpauth://hotp/a?secret=%1&counter=0") << Reason::CounterBased << "hotp";
    QTest::newRow("unknown type") << uri("otpauth://motp/a?secret=%1") << Reason::UnknownType << "motp";
    QTest::newRow("no type") << uri("otpauth:///a?secret=%1") << Reason::UnknownType << "otpauth://";
    QTest::newRow("no secret") << "otpauth://totp/a?issuer=Example" << Reason::MissingSecret << "secret";
    QTest::newRow("no query at all") << "otpauth://totp/a" << Reason::MissingSecret << "secret";
    QTest::newRow("empty secret") << "otpauth://totp/a?secret=&digits=6" << Reason::MissingSecret << "secret";
    QTest::newRow("secret without =") << "otpauth://totp/a?secret" << Reason::MissingSecret << "secret";
    // Blanks and padding are dropped before the test for emptiness, so this row and the next count
    // as missing, not as invalid.
    QTest::newRow("secret of blanks") << "otpauth://totp/a?secret=%20%20" << Reason::MissingSecret << "secret";
    QTest::newRow("padding alone") << "otpauth://totp/a?secret=%3D%3D%3D" << Reason::MissingSecret << "secret";
    // Text without a scheme is read as a bare secret, so empty text lacks a secret and is not a
    // malformed URI.
    QTest::newRow("empty text") << "" << Reason::MissingSecret << "secret";
    QTest::newRow("blank text") << " \t " << Reason::MissingSecret << "secret";
    QTest::newRow("digit 1 in the secret")
        << "otpauth://totp/a?secret=JBRUF4RFHVWA9RB8" << Reason::InvalidSecret << "Base32";
    QTest::newRow("bare secret with 0, 8 and 9") << "JBSW0Y3DP8EHPK9" << Reason::InvalidSecret << "Base32";
    QTest::newRow("bare secret with hyphens") << "JBSW-Y3DP-EHPK-3PXP" << Reason::InvalidSecret << "Base32";
    QTest::newRow("letter outside ASCII") << "JBSWY3DP\u00C9HPK3PXP" << Reason::InvalidSecret << "Base32";
    QTest::newRow("broken percent escape") << "otpauth://totp/a?secret=JBSW%4" << Reason::InvalidSecret << "percent";
    // One character carries five bits, too few for a single byte, although J belongs to the
    // alphabet.
    QTest::newRow("one character") << "J" << Reason::InvalidSecret << "Base32";
    QTest::newRow("MD5") << uri("otpauth://totp/a?secret=%1&algorithm=MD5") << Reason::UnsupportedAlgorithm << "MD5";
    QTest::newRow("SHA-256 with a hyphen")
        << uri("otpauth://totp/a?secret=%1&algorithm=SHA-256") << Reason::UnsupportedAlgorithm << "SHA-256";
    QTest::newRow("empty algorithm") << uri("otpauth://totp/a?secret=%1&algorithm=") << Reason::UnsupportedAlgorithm
                                     << "SHA512";
    // An empty value is refused here, while a parameter left out gets the default. The limits 6
    // and 8 themselves pass in accepted_data().
    for (const char* digits : {"5", "9", "0", "-6", "six", "6.5", ""})
        QTest::addRow("digits=%s", digits)
            << uri("otpauth://totp/a?secret=%1&digits=") + QString(digits) << Reason::BadDigits << "6 to 8";
    // The twenty nines exceed even an unsigned 64-bit number, so a failed conversion has to end as
    // BadPeriod too.
    for (const char* period : {"0", "-30", "3601", "99999999999999999999", "30s", ""})
        QTest::addRow("period=%s", period)
            << uri("otpauth://totp/a?secret=%1&period=") + QString(period) << Reason::BadPeriod << "1 to 3600";
    QTest::newRow("secret twice") << uri("otpauth://totp/a?secret=%1&secret=GEZDGNBV") << Reason::RepeatedParameter
                                  << "secret";
    // Parameter names are compared without regard to case, so these two are the same one. The
    // message has to name it in lower case.
    QTest::newRow("digits twice, in two cases")
        << uri("otpauth://totp/a?secret=%1&digits=6&DIGITS=8") << Reason::RepeatedParameter << "digits";
}

void TestOneTimeCode::refused() {
    QFETCH(QString, text);
    QFETCH(Reason, reason);
    QFETCH(QString, names);
    try {
        // Returning normally is the failure: QFAIL then ends the row. Only OneTimeCodeError is
        // caught, so another exception type does not pass as a refusal.
        OneTimeCode::parse(text);
        QFAIL("accepted");
    } catch (const OneTimeCodeError& error) {
        const QString message = QString::fromStdString(error.what());
        QCOMPARE(error.reason(), reason);
        QVERIFY2(message.contains(names), qPrintable(message));
        // An error message must not repeat the secret. The check bites on rows made with uri(),
        // whose text contains SECRET.
        QVERIFY2(!message.contains(SECRET), qPrintable(message));
    }
}

void TestOneTimeCode::spellings_of_one_secret_give_one_code() {
    const QString expected = OneTimeCode::parse(SECRET).code_at(1700000000);
    // Case, blanks and padding must not change the key. Sixteen characters need no padding, yet
    // six = are accepted, so their number is not held against the length. The last URI spells out
    // the defaults that the bare secrets get.
    for (const QString& text :
         {QStringLiteral("jbakq3syrdoz7pza"), QStringLiteral("JBSW Y3DP EHPK 3PXP"),
          QStringLiteral("JBFHX9CSUMMI2IFV======"), QStringLiteral("otpauth://totp/a?secret=jbakq3syrdoz7pza"),
          QStringLiteral("otpauth://totp/a?secret=JBSW%20Y3DP%20EHPK%203PXP&algorithm=SHA1&digits=6&period=30")})
        QCOMPARE(OneTimeCode::parse(text).code_at(1700000000), expected);
    // A different key gives a different code here (checked, so that the comparisons above mean something).
    QVERIFY(OneTimeCode::parse(RFC_SHA1).code_at(1700000000) != expected);
}

void TestOneTimeCode::seconds_left_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("left");
    QTest::newRow("start of the first period") << 30 << qint64(0) << 30;
    QTest::newRow("last second of a period") << 30 << qint64(29) << 1;
    QTest::newRow("start of the next period") << 30 << qint64(30) << 30;
    // 1700000000 is 20 seconds into its period, as 1700000000 % 30 = 20, which leaves 10. The
    // count runs from the period down to 1 and does not reach 0.
    QTest::newRow("inside a period") << 30 << qint64(1700000000) << 10;
    QTest::newRow("60 s period") << 60 << qint64(59) << 1;
    QTest::newRow("1 s period") << 1 << qint64(1700000000) << 1;
}

void TestOneTimeCode::seconds_left() {
    QFETCH(int, period);
    QFETCH(qint64, time);
    QFETCH(int, left);
    const OneTimeCode key =
        OneTimeCode::parse(QStringLiteral("otpauth://totp/a?secret=%1&period=%2").arg(SECRET).arg(period));
    QCOMPARE(key.seconds_left_at(time), left);
    // The code holds for the seconds left.
    QCOMPARE(key.code_at(time + left - 1), key.code_at(time));
    // The clock decides this value, so only its range can be checked.
    const int now_left = key.seconds_left_now();
    QVERIFY(now_left >= 1 && now_left <= period);
}

void TestOneTimeCode::moments_before_1970_are_refused() {
    const OneTimeCode key = OneTimeCode::parse(SECRET);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, key.code_at(-1));
    // The present code cannot be known beforehand; its length shows that the clock's time is
    // accepted and that six digits are the default.
    QCOMPARE(key.code_now().size(), 6);
}

// Creates a QCoreApplication, which QProcess expects, but no GUI, so no display is needed. The
// .moc file included next holds the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOneTimeCode)
#include "test_one_time_code.moc"

#include "core/crypto/base64.h"

#include <QRandomGenerator>
#include <QTest>

class TestBase64 : public QObject {
    Q_OBJECT

private slots:
    void encode_is_padded_single_line_and_round_trips();
    void decode_data();
    void decode();
};

void TestBase64::encode_is_padded_single_line_and_round_trips() {
    QCOMPARE(Base64::encode(QByteArray()), QString());
    QCOMPARE(Base64::encode("f"), QStringLiteral("Zg=="));
    QCOMPARE(Base64::encode("fo"), QStringLiteral("Zm8="));
    QCOMPARE(Base64::encode("foo"), QStringLiteral("Zm9v"));
    QCOMPARE(Base64::encode(QByteArray::fromHex("fbff")), QStringLiteral("+/8="));

    // Long enough that a line-wrapping encoder would break it.
    for (int length = 0; length <= 120; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        const QString text = Base64::encode(bytes);
        QCOMPARE(text.size(), 4 * ((length + 2) / 3));
        // The toolkit's encoder as the reference, for every tail length.
        QCOMPARE(text, QString::fromLatin1(bytes.toBase64()));
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QCOMPARE(Base64::decode(text), std::optional<QByteArray>(bytes));
    }
}

void TestBase64::decode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray none;
    QTest::newRow("standard") << "Zm9vYmFy" << true << QByteArray("foobar");
    QTest::newRow("standard with both alphabet extras") << "+/8=" << true << QByteArray::fromHex("fbff");
    QTest::newRow("empty text") << "" << true << QByteArray();
    QTest::newRow("only blanks") << " \t\r\n" << true << QByteArray();
    QTest::newRow("only padding") << "====" << true << QByteArray();

    // Everything outside the alphabet and "=" is skipped wherever it stands.
    QTest::newRow("line breaks and blanks") << "\nZm9v\r\nYm Fy\t" << true << QByteArray("foobar");
    QTest::newRow("punctuation") << "Zm.9v-Ym_F,y!" << true << QByteArray("foobar");
    QTest::newRow("control characters and NUL")
        << QString::fromLatin1("\x01Zm9v\x7f", 6) + QChar(0) << true << QByteArray("foo");

    // "=" in each position of a group.
    QTest::newRow("= before the first character") << "=Zm9v" << true << QByteArray("foo");
    QTest::newRow("= after one character") << "Z=m9v" << true << QByteArray("foo");
    QTest::newRow("single = after two, then alphabet") << "Zm=9v" << true << QByteArray("foo");
    QTest::newRow("single = after two, blank, alphabet") << "Zm= 9v" << true << QByteArray("foo");
    QTest::newRow("== after two") << "Zg==" << true << QByteArray("f");
    QTest::newRow("== after two split by skipped text") << "Zg=\r\n.=" << true << QByteArray("f");
    QTest::newRow("= after three") << "Zm8=" << true << QByteArray("fo");
    QTest::newRow("= after a full group") << "Zm9v=" << true << QByteArray("foo");
    QTest::newRow("== after a full group") << "Zm9v==Zm8=" << true << QByteArray("foofo");
    QTest::newRow("single = after two at the end") << "Zg=" << false << none;

    // Once padding ends the decoding, the rest does not count.
    QTest::newRow("group after ==") << "Zg==Zm9v" << true << QByteArray("f");
    QTest::newRow("group after =") << "Zm8=Zm9v" << true << QByteArray("fo");
    QTest::newRow("unfinished group after =") << "Zm8=Z" << true << QByteArray("fo");
    QTest::newRow("junk after =") << "Zm8=!!?? ==" << true << QByteArray("fo");

    // Bits of the last character that carry no data are ignored.
    QTest::newRow("low 4 bits set after two") << "Zv==" << true << QByteArray("f");
    QTest::newRow("low 2 bits set after three") << "Zm9=" << true << QByteArray("fo");

    // An unfinished final group.
    QTest::newRow("one character") << "Z" << false << none;
    QTest::newRow("two characters") << "Zm" << false << none;
    QTest::newRow("three characters") << "Zm9" << false << none;
    QTest::newRow("group and one character") << "Zm9vY" << false << none;
    QTest::newRow("one character and padding") << "Z===" << false << none;

    // Any character outside ASCII fails, even where it would be skipped or ignored.
    QTest::newRow("non-ASCII letter") << "Zm9v\u00e9Ymfy" << false << none;
    QTest::newRow("no-break space") << "Zm9v\u00a0" << false << none;
    QTest::newRow("non-ASCII after the end") << "Zg==\u00e9" << false << none;
    QTest::newRow("fullwidth letter") << "Zm9\uff56" << false << none;
}

void TestBase64::decode() {
    QFETCH(QString, text);
    QFETCH(bool, decodes);
    QFETCH(QByteArray, bytes);

    const std::optional<QByteArray> result = Base64::decode(text);
    QCOMPARE(result.has_value(), decodes);
    if (decodes)
        QCOMPARE(*result, bytes);

    // The stored bytes of a column follow the same rule; a buffer that held a longer field before
    // must not leak its tail into this one.
    QByteArray reused(200, 'x');
    QCOMPARE(Base64::decode_into(QByteArrayView(text.toUtf8()), reused), decodes);
    if (decodes)
        QCOMPARE(reused, bytes);
}

QTEST_GUILESS_MAIN(TestBase64)
#include "test_base64.moc"

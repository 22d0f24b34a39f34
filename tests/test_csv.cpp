/*
 * Runs the CSV reader and writer against tables of sample texts. A slot whose name ends in _data
 * fills a table, and Qt Test then calls the slot of the same name without that ending once per
 * row, with the columns read by QFETCH. Accepted texts are compared by fields and by the line each
 * record starts on, refused ones by the line and wording of the CsvError. The last test goes the
 * other way and parses what format_record wrote.
 */
#include "core/transfer/csv.h"

#include <QTest>

using Records = QList<QStringList>;
using Lines = QList<int>;

class TestCsv : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void refuses_data();
    void refuses();
    void decode_data();
    void decode();
    void format_record_round_trips();
};

void TestCsv::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Records>("records");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("plain, LF") << "a,b\nc,d\n" << Records{{"a", "b"}, {"c", "d"}} << Lines{1, 2};
    QTest::newRow("CRLF, no final break") << "a,b\r\nc,d" << Records{{"a", "b"}, {"c", "d"}} << Lines{1, 2};
    QTest::newRow("lone CR ends records") << "a\rb\r" << Records{{"a"}, {"b"}} << Lines{1, 2};
    QTest::newRow("quoted with comma and doubled quote") << "\"x,y\",\"say \"\"hi\"\"\"\n"
                                                         << Records{{"x,y", "say \"hi\""}} << Lines{1};
    QTest::newRow("line breaks inside a field are kept as written")
        << "\"one\r\ntwo\nthree\",z\nnext,row\n"
        << Records{{"one\r\ntwo\nthree", "z"}, {"next", "row"}} << Lines{1, 4};
    // Two commas make three fields, so the comma at the end of the line still opens an empty one.
    QTest::newRow("empty fields, quoted and not") << ",\"\",\n" << Records{{"", "", ""}} << Lines{1};
    QTest::newRow("blanks and tabs are data") << " a ,\tb\t\n" << Records{{" a ", "\tb\t"}} << Lines{1};
    QTest::newRow("blank lines between records are skipped") << "a\n\n\r\nb\n" << Records{{"a"}, {"b"}} << Lines{1, 4};
    QTest::newRow("a quote inside an unquoted field is a character") << "5\" disk,x\n"
                                                                     << Records{{"5\" disk", "x"}} << Lines{1};
    QTest::newRow("formula characters stay") << "=1+2,+x,@y,-z\n" << Records{{"=1+2", "+x", "@y", "-z"}} << Lines{1};
    QTest::newRow("accents, right-to-left, emoji")
        << QStringLiteral("Café,שלום,🔐\n")
        << Records{{QStringLiteral("Café"), QStringLiteral("שלום"), QStringLiteral("🔐")}} << Lines{1};
    QTest::newRow("empty text") << "" << Records{} << Lines{};
}

void TestCsv::parse() {
    QFETCH(QString, text);
    QFETCH(Records, records);
    QFETCH(Lines, lines);
    const std::vector<CsvRecord> parsed = Csv::parse(text);
    Records got;
    Lines got_lines;
    // Fields and lines go into separate lists, so that a failure shows whether the content or the
    // numbering is off.
    for (const CsvRecord& record : parsed) {
        got.append(record.fields);
        got_lines.append(record.line);
    }
    QCOMPARE(got, records);
    QCOMPARE(got_lines, lines);
}

void TestCsv::refuses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("quote never closed, named where it opened") << "a,b\nc,\"open\nmore\nstill\n"
                                                               << 2 << "A quote opened on line 2 is never closed.";
    QTest::newRow("text after a closing quote")
        << "a\n\"x\"y,z\n"
        << 2 << "Line 2: a closing quote must be followed by a comma or the end of the line.";
    QTest::newRow("text after a closing quote, after a multi-line field")
        << "\"a\nb\"c\n"
        << 2 << "Line 2: a closing quote must be followed by a comma or the end of the line.";
}

void TestCsv::refuses() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, message);
    try {
        Csv::parse(text);
        // Reached when nothing was thrown; without it a text that parses would pass this test.
        QFAIL("parsed without an error");
    } catch (const CsvError& error) {
        QCOMPARE(error.line(), line);
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void TestCsv::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bad_line");

    // The literal is split because a is a hexadecimal digit: written in one piece, the last escape
    // would run on into it.
    QTest::newRow("byte-order mark removed") << QByteArray("\xEF\xBB\xBF"
                                                           "a,b\n")
                                             << "a,b\n"
                                             << 0;
    QTest::newRow("only the first mark is the file's") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                     "a")
                                                       << QStringLiteral("\uFEFFa") << 0;
    QTest::newRow("UTF-8 kept") << QByteArray("caf\xC3\xA9") << QStringLiteral("café") << 0;
    // A bad_line above 0 marks bytes that must be refused, and the text column is then left empty.
    QTest::newRow("Latin-1 byte on line 3") << QByteArray("a\nb\ncaf\xE9\nd\n") << QString() << 3;
    QTest::newRow("truncated sequence at the end") << QByteArray("a\n\xF0\x9F") << QString() << 2;
    QTest::newRow("overlong slash on line 1") << QByteArray("\xC0\xAF") << QString() << 1;
}

void TestCsv::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, bad_line);
    try {
        QCOMPARE(Csv::decode(bytes), text);
        // Stops a refused row from passing when decode returns an empty text instead of throwing,
        // since that would equal the row's empty text.
        QCOMPARE(bad_line, 0);
    } catch (const CsvError& error) {
        QCOMPARE(error.line(), bad_line);
        QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("line %1 ").arg(bad_line)), error.what());
    }
}

void TestCsv::format_record_round_trips() {
    const QStringList fields{"",
                             "plain",
                             "with,comma",
                             "with \"quotes\"",
                             "two\nlines",
                             "crlf\r\nkept",
                             " spaced\t",
                             "=formula",
                             QStringLiteral("émoji 🔐 עברית")};
    const QString record = Csv::format_record(fields);
    QVERIFY(record.endsWith(QStringLiteral("\r\n")));
    // Each field is quoted, even an empty or plain one.
    QVERIFY(record.startsWith(QStringLiteral("\"\",\"plain\",")));
    const std::vector<CsvRecord> parsed = Csv::parse(record + Csv::format_record({"second"}));
    QCOMPARE(parsed.size(), std::size_t(2));
    QCOMPARE(parsed[0].fields, fields);
    QCOMPARE(parsed[1].line, 4);
}

// Q_OBJECT stands in a source file here, so the generated moc code has to be included after the
// class.
QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"

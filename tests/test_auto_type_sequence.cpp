/*
 * Checks how the text of an auto-type sequence is parsed into steps and which texts are refused.
 * In the accepting tests a sequence goes through parse(), its steps are filled from a set of
 * values, and described() turns them into one string to compare. The refusing test expects parse()
 * to throw, and compares the reason and the offending piece of text carried by the error. Apart
 * from the fixed values and the table rows the tests share no state, so they can run in any order.
 */
#include "core/signin/auto_type_sequence.h"

#include <QTest>

namespace {

using Reason = AutoTypeError::Reason;
using Field = AutoTypeSequence::Field;

// Steps in a form a table can hold: «text», [Tab], [Enter], <milliseconds>.
QString described(const std::vector<AutoTypeStep>& steps) {
    // The marks around text show where one step ends: «ab» is a single text step, while «a»«b»
    // would be two. Rows that expect joined text depend on this difference.
    QString text;
    for (const AutoTypeStep& step : steps) {
        switch (step.kind) {
        case AutoTypeStep::Kind::Text:
            text += QStringLiteral("«%1»").arg(step.text);
            break;
        case AutoTypeStep::Kind::Key:
            text += step.key == AutoTypeStep::Key::Tab ? QStringLiteral("[Tab]") : QStringLiteral("[Enter]");
            break;
        case AutoTypeStep::Kind::Delay:
            text += QStringLiteral("<%1>").arg(step.delay_ms);
            break;
        }
    }
    return text;
}

// In the order user name, password, one-time code, URL. The password has braces, so the rows show
// that a value is placed as it is and not parsed again: {w} comes out as text and is not refused
// as an unknown placeholder.
const AutoTypeSequence::Values VALUES{QStringLiteral("ann é"), QStringLiteral("p{w}d"), QStringLiteral("123456"),
                                      QStringLiteral("https://a.example")};

} // namespace

// Lets Reason be a column in a test table and be read with QFETCH. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Reason)

class TestAutoTypeSequence : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void refused_data();
    void refused();
    void empty_values_type_nothing();
    void uses_tells_the_fields_placed();
};

void TestAutoTypeSequence::steps_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("steps");

    QTest::newRow("default") << AutoTypeSequence::DEFAULT << "«ann é»[Tab]«p{w}d»[Enter]";
    QTest::newRow("every placeholder") << "{USERNAME}{TAB}{PASSWORD}{TOTP}{URL}{DELAY 250}{ENTER}"
                                       << "«ann é»[Tab]«p{w}d123456https://a.example»<250>[Enter]";
    // Text and values that touch become one step: "user: ", "ann é" and "!" give a single «user:
    // ann é!».
    QTest::newRow("text around values joins them") << "user: {USERNAME}!"
                                                   << "«user: ann é!»";
    // {{} stands for an opening brace and {}} for a closing one, so this reads as {, the user
    // name, }.
    QTest::newRow("literal braces") << "{{}{USERNAME}{}}"
                                    << "«{ann é}»";
    QTest::newRow("only literal braces") << "{}}{{}"
                                         << "«}{»";
    QTest::newRow("names in any case") << "{username}{Tab}{Password}{enter}"
                                       << "«ann é»[Tab]«p{w}d»[Enter]";
    // Both ends of the range are accepted, 0 and 10000; 10001 is refused below.
    QTest::newRow("shortest and longest delay") << "{DELAY 0}{delay 10000}"
                                                << "<0><10000>";
    QTest::newRow("blanks before the milliseconds") << "{DELAY   7}"
                                                    << "<7>";
    QTest::newRow("keys alone") << "{TAB}{TAB}{ENTER}"
                                << "[Tab][Tab][Enter]";
    QTest::newRow("text only, non-ASCII") << "é ß 密 😀"
                                          << "«é ß 密 😀»";
    // A delay ends the text before it, so a and b stay two steps with the pause between them.
    QTest::newRow("text split by a delay") << "a{DELAY 1}b"
                                           << "«a»<1>«b»";
}

void TestAutoTypeSequence::steps() {
    QFETCH(QString, sequence);
    // QTEST compares with the "steps" column of the current row, so that name must match the one
    // given to addColumn.
    QTEST(described(AutoTypeSequence::parse(sequence).steps(VALUES)), "steps");
}

void TestAutoTypeSequence::refused_data() {
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("placeholder");

    QTest::newRow("empty") << "" << Reason::Empty << "";
    QTest::newRow("misspelt") << "{USERNAME}{TAB}{PASWORD}{ENTER}" << Reason::UnknownPlaceholder << "{PASWORD}";
    // Two braces alone are no escape; it takes a third, as in {{} or {}}.
    QTest::newRow("empty braces") << "{}" << Reason::UnknownPlaceholder << "{}";
    // Without a blank and a value after it, DELAY counts as an unknown placeholder. BadDelay is
    // kept for a value that is there but is no whole number from 0 to 10000.
    QTest::newRow("delay without milliseconds") << "{DELAY}" << Reason::UnknownPlaceholder << "{DELAY}";
    QTest::newRow("default-delay form") << "{DELAY=100}" << Reason::UnknownPlaceholder << "{DELAY=100}";
    QTest::newRow("key with a count") << "{TAB 2}" << Reason::UnknownPlaceholder << "{TAB 2}";
    QTest::newRow("blank inside the braces") << "{ USERNAME}" << Reason::UnknownPlaceholder << "{ USERNAME}";
    QTest::newRow("other managers' placeholder") << "{S:Custom}" << Reason::UnknownPlaceholder << "{S:Custom}";
    // With no closing brace, the piece reported runs from the opening brace to the end of the
    // text.
    QTest::newRow("unclosed at the end") << "{USERNAME}{TAB}{PASSWORD" << Reason::Unclosed << "{PASSWORD";
    // The next opening brace ends the search, so {USER is reported and the valid {TAB} is left out
    // of it.
    QTest::newRow("unclosed before the next") << "{USER{TAB}" << Reason::Unclosed << "{USER";
    // The first brace is followed by another but not by the closing one that would make {{}, so it
    // is reported alone.
    QTest::newRow("three opening braces") << "{{{}" << Reason::Unclosed << "{";
    QTest::newRow("closing brace too many") << "{USERNAME}}" << Reason::LoneBrace << "}";
    QTest::newRow("closing brace in text") << "a}b" << Reason::LoneBrace << "}";
    QTest::newRow("delay too long") << "{DELAY 10001}" << Reason::BadDelay << "{DELAY 10001}";
    QTest::newRow("negative delay") << "{DELAY -1}" << Reason::BadDelay << "{DELAY -1}";
    QTest::newRow("delay not a number") << "{DELAY soon}" << Reason::BadDelay << "{DELAY soon}";
    QTest::newRow("delay with a fraction") << "{DELAY 1.5}" << Reason::BadDelay << "{DELAY 1.5}";
}

void TestAutoTypeSequence::refused() {
    QFETCH(QString, sequence);
    QFETCH(Reason, reason);
    QFETCH(QString, placeholder);
    try {
        AutoTypeSequence::parse(sequence);
        // Reached only if parse() did not throw; QFAIL records the failure and returns.
        QFAIL("accepted");
    } catch (const AutoTypeError& error) {
        QCOMPARE(error.reason(), reason);
        QCOMPARE(error.placeholder(), placeholder);
        // The message must contain the offending piece as well, so that a person reading it can
        // find the place in the sequence.
        QVERIFY2(QString::fromStdString(error.what()).contains(placeholder), error.what());
    }
}

// A field without a value adds nothing, not even an empty step: a and b join into «ab» across the
// empty code, and the last {TOTP} leaves no «» after the tab.
void TestAutoTypeSequence::empty_values_type_nothing() {
    const AutoTypeSequence sequence = AutoTypeSequence::parse(QStringLiteral("a{TOTP}b{URL}{TAB}{TOTP}"));
    QCOMPARE(described(sequence.steps({QStringLiteral("u"), QStringLiteral("p"), {}, {}})),
             QStringLiteral("«ab»[Tab]"));
}

void TestAutoTypeSequence::uses_tells_the_fields_placed() {
    const AutoTypeSequence standard = AutoTypeSequence::parse(AutoTypeSequence::DEFAULT);
    QVERIFY(standard.uses(Field::Username));
    QVERIFY(standard.uses(Field::Password));
    QVERIFY(!standard.uses(Field::Totp));
    QVERIFY(!standard.uses(Field::Url));
    // A literal that spells a placeholder's name is no placeholder.
    const AutoTypeSequence code = AutoTypeSequence::parse(QStringLiteral("TOTP {{}URL{}} {TOTP}"));
    // Here TOTP stands once as plain text and once as a placeholder, and the placeholder is what
    // counts. {{}URL{}} gives the text {URL}, so the URL is not used.
    QVERIFY(code.uses(Field::Totp));
    QVERIFY(!code.uses(Field::Url));
    QVERIFY(!code.uses(Field::Username));
}

// Makes a main() with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestAutoTypeSequence)
#include "test_auto_type_sequence.moc"

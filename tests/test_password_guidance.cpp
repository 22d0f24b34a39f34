#include "core/estimator.h"
#include "core/generator_choices.h"
#include "core/passphrase.h"
#include "support/person.h"
#include "ui/item_dialog.h"
#include "ui/strength_meter.h"
#include "ui/styles.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The credential dialog's generate button and its estimate under the password field.
class TestPasswordGuidance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void generate_fills_by_the_choices_data();
    void generate_fills_by_the_choices();
    void estimate_follows_the_password_field_data();
    void estimate_follows_the_password_field();
};

void TestPasswordGuidance::initTestCase() {
    StyleRes::build_global_style();
    qApp->setStyleSheet(StyleRes::GLOBAL_STYLE);
}

void TestPasswordGuidance::generate_fills_by_the_choices_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<GeneratorChoices>("choices");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("never set: 20 of every class") << false << GeneratorChoices() << R"(^[!-~]{20}$)";
    GeneratorChoices letters;
    letters.length = 41;
    letters.use_digits = letters.use_symbols = false;
    QTest::newRow("41 letters") << true << letters << R"(^[A-Za-z]{41}$)";
    GeneratorChoices digits;
    digits.length = 8;
    digits.use_upper = digits.use_lower = digits.use_symbols = false;
    QTest::newRow("8 digits") << true << digits << R"(^[0-9]{8}$)";
    GeneratorChoices phrase;
    phrase.mode = GeneratorChoices::Mode::Passphrase;
    phrase.words = 5;
    phrase.separator = QStringLiteral(" ");
    QTest::newRow("five-word passphrase") << true << phrase << R"(^[a-z-]+( [a-z-]+){4}$)";
}

void TestPasswordGuidance::generate_fills_by_the_choices() {
    QFETCH(bool, set);
    QFETCH(GeneratorChoices, choices);
    QFETCH(QString, pattern);

    ItemDialog dialog(nullptr, QStringLiteral("GitHub"), QStringLiteral("dev"), QStringLiteral("old secret"));
    if (set)
        dialog.set_generator_choices(choices);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* generate = dialog.generate_btn();
    // Beside the reveal toggle, on the password's row.
    QVERIFY(generate->isVisible());
    QCOMPARE(generate->y(), dialog.show_btn()->y());
    QVERIFY(generate->x() > dialog.show_btn()->x());
    QVERIFY(dialog.p_in()->x() < dialog.show_btn()->x());

    const QRegularExpression shape(pattern);
    QSet<QString> made;
    for (int round = 0; round < 5; ++round) {
        Person::click(generate);
        const QString password = dialog.p_in()->text();
        QVERIFY2(shape.match(password).hasMatch(), qPrintable(password));
        made << password;
        // Shown in clear, the toggle saying so, and estimated at once.
        QCOMPARE(dialog.p_in()->echoMode(), QLineEdit::Normal);
        QVERIFY(dialog.show_btn()->isChecked());
        QCOMPARE(dialog.strength_meter()->score(),
                 EstimatorService::estimate(password, EstimatorService::Attack::LeakedHash).score);
    }
    QCOMPARE(made.size(), 5);
    QCOMPARE(dialog.get_data().password, dialog.p_in()->text());
    QCOMPARE(dialog.get_data().title, QString("GitHub"));

    // The toggle still hides it again.
    Person::click(dialog.show_btn());
    QCOMPARE(dialog.p_in()->echoMode(), QLineEdit::Password);
}

void TestPasswordGuidance::estimate_follows_the_password_field_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("label");
    QTest::newRow("empty stays empty") << ""
                                       << "" << -1 << "";
    QTest::newRow("stored weak") << "password"
                                 << "" << 0 << "Estimated 0 bits: guessed in less than a second";
    QTest::newRow("typed after a stored one")
        << "password"
        << "horsecarrot" << 2 << "Estimated 21 bits: guessed in less than a second";
    QTest::newRow("typed strong") << ""
                                  << "Zq8!rT4@wN6^yB3&" << 4
                                  << "Estimated 86 bits: would take centuries to guess offline";
}

void TestPasswordGuidance::estimate_follows_the_password_field() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(int, score);
    QFETCH(QString, label);
    ItemDialog dialog(nullptr, QStringLiteral("Bank"), QStringLiteral("me"), stored);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    StrengthMeter* meter = dialog.strength_meter();
    // Under the password field, above the notes.
    QVERIFY(meter->isVisible());
    QVERIFY(meter->mapTo(&dialog, QPoint(0, 0)).y() > dialog.p_in()->mapTo(&dialog, QPoint(0, 0)).y());
    QVERIFY(meter->mapTo(&dialog, QPoint(0, 0)).y() < dialog.n_in()->mapTo(&dialog, QPoint(0, 0)).y());

    if (!typed.isEmpty())
        Person::retype(dialog.p_in(), typed);
    QCOMPARE(meter->score(), score);
    QCOMPARE(meter->bar()->value(), score + 1);
    QCOMPARE(meter->estimate_label()->text(), label);
}

QTEST_MAIN(TestPasswordGuidance)
#include "test_password_guidance.moc"

/*
 * Drives the real widgets with simulated clicks and typing, then reads back what they show. The
 * audit tests build an unlocked app from a list of records with unlock_with(), open the report
 * from the vault screen and copy its texts into local variables, to be compared once the click has
 * returned. The generator and estimate tests need no vault: they build an ItemDialog directly and
 * run once per data row. A dialog's handler is set up before the click that opens it, so nested
 * dialogs are answered from within one another's handlers.
 */
#include "core/quality/estimator_service.h"
#include "core/quality/generator_choices.h"
#include "corvane_app.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlocked_app.h"
#include "ui/item_dialog.h"
#include "ui/strength_meter.h"
#include "ui/style_res.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Every text a person can read in the window: labels, buttons, fields, list lines and tips.
QStringList readable_texts(QWidget* root) {
    // findChildren() searches the whole tree below root, hidden widgets included, and text() of a
    // field gives its real content even when it shows dots, so a masked secret would be caught
    // too.
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>())
        texts << label->text() << label->toolTip();
    for (auto* button : root->findChildren<QPushButton*>())
        texts << button->text() << button->toolTip();
    for (auto* edit : root->findChildren<QLineEdit*>())
        texts << edit->text() << edit->placeholderText();
    for (auto* list : root->findChildren<QListView*>())
        for (int row = 0; row < list->model()->rowCount(); ++row)
            for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                texts << list->model()->index(row, 0).data(role).toString();
    return texts;
}

QStringList lines_of(QListView* list) {
    // A null list gives no lines, so a missing list shows up as a failed comparison in the caller.
    QStringList lines;
    for (int row = 0; list && row < list->model()->rowCount(); ++row)
        lines << list->model()->index(row, 0).data().toString();
    return lines;
}

void click_line(QListView* list, int row) {
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
}

} // namespace

// The credential dialog's generate button and its estimate under the password field, and the
// audit's list of flagged credentials in the real main window.
class TestPasswordGuidance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each test and each data row, also a failed one, so no records carry over.
    void cleanup() { app_.reset(); }
    void audit_lists_flagged_credentials_without_secrets();
    void audit_line_opens_its_credential_and_comes_back();
    void generate_fills_by_the_choices_data();
    void generate_fills_by_the_choices();
    void estimate_follows_the_password_field_data();
    void estimate_follows_the_password_field();

private:
    void unlock_with(const QList<UnlockedApp::Record>& records);
    void audit(const std::function<void(QDialog*)>& inspect);

    std::unique_ptr<UnlockedApp> app_;
};

void TestPasswordGuidance::initTestCase() {
    StyleRes::apply(*qApp, Theme::Dark);
}

void TestPasswordGuidance::unlock_with(const QList<UnlockedApp::Record>& records) {
    app_ = std::make_unique<UnlockedApp>(records);
    QVERIFY(app_->ok());
}

// Opens the audit from the vault screen's button; inspect sees the report, then "Got it" closes it.
void TestPasswordGuidance::audit(const std::function<void(QDialog*)>& inspect) {
    // The answer is set up before the click, because callers use what inspect captured as soon as
    // the click has returned.
    Person::answer_next_dialog(QStringLiteral("Got it"), inspect);
    Person::click(Person::button_with_text(app_->app().vault_view(), QStringLiteral("🛡️ Audit")));
}

void TestPasswordGuidance::audit_lists_flagged_credentials_without_secrets() {
    // Two weak passwords, one shared by Bank and Forum, and two records that must stay off the
    // list: Shop, whose password is strong and used once, and Empty, which has none.
    const QList<UnlockedApp::Record> records{{"Webmail", "alice", "qz7"},   {"Bank", "bob", "Xk9#mP2$vL7q"},
                                             {"Forum", "", "Xk9#mP2$vL7q"}, {"Shop", "dave", "T7!qz@Lp0s#W"},
                                             {"", "erin", "lowercaseonly"}, {"Empty", "frank", ""}};
    unlock_with(records);
    QStringList lines;
    QStringList texts;
    QString counts;
    audit([&](QDialog* dialog) {
        auto* list = dialog->findChild<QListView*>(QStringLiteral("audit_list"));
        QVERIFY(list);
        lines = lines_of(list);
        texts = readable_texts(dialog);
        for (auto* label : dialog->findChild<QFrame*>(QStringLiteral("card"))->findChildren<QLabel*>())
            counts += label->text() + u'|';
        // The whole list shows inside the report, which stays inside the screen's width.
        QVERIFY(list->isVisible());
        QVERIFY(dialog->width() >= 450);
        const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
        // bottom() is the last pixel row inside the rectangle: in a viewport 100 high, 99 still
        // fits and 100 does not.
        QVERIFY(last.bottom() < list->viewport()->height());
    });

    // The counts as they always were, the flagged records under them: reused sets first.
    QCOMPARE(counts, QString("⚠️ Weak Passwords Found:  2|🔄 Reused Passwords Found: 1|"));
    // The reused count is of sets, not records: Bank and Forum together are the 1 above, yet take
    // two lines here. Within each group the lines follow the stored order.
    QCOMPARE(lines,
             QStringList({"Bank — bob   ·   reused: set 1 of 2 records",
                          "Forum — (no account)   ·   reused: set 1 of 2 records",
                          "Webmail — alice   ·   weak: easy to guess; too short or too few kinds of characters",
                          "(no service) — erin   ·   weak: easy to guess; too short or too few kinds of characters"}));
    // An empty password is skipped because every text contains the empty string, so the record
    // Empty would fail the check.
    for (const UnlockedApp::Record& record : records)
        for (const QString& text : texts)
            QVERIFY2(record.password.isEmpty() || !text.contains(record.password), qPrintable(text));
}

void TestPasswordGuidance::audit_line_opens_its_credential_and_comes_back() {
    unlock_with({{"Webmail", "alice", "qz7"}, {"Bank", "bob", "Xk9#mP2$vL7q"}, {"Forum", "carol", "Xk9#mP2$vL7q"}});
    QString opened;
    QStringList after;
    // Three dialogs follow one another: the report, the editor, the report again. Each handler
    // sets up the next one before making the click that opens it.
    Person::answer_next_dialog(QString(), [&](QDialog* first) {
        auto* list = first->findChild<QListView*>(QStringLiteral("audit_list"));
        QCOMPARE(lines_of(list).size(), 3);
        // The editor of the line clicked: Forum, the second in its set.
        Modal::answer([&](QWidget* modal) {
            auto* editor = qobject_cast<ItemDialog*>(modal);
            QVERIFY(editor);
            // Read before the generator below overwrites the password.
            opened = editor->t_in()->text() + u'|' + editor->u_in()->text() + u'|' + editor->p_in()->text();
            // The report comes back, counted afresh, once the editor is saved.
            Person::answer_next_dialog(QStringLiteral("Got it"), [&](QDialog* second) {
                after = lines_of(second->findChild<QListView*>(QStringLiteral("audit_list")));
            });
            Person::click(editor->generate_btn());
            Person::click(Person::button_with_text(editor, QStringLiteral("Save Record")));
        });
        click_line(list, 1);
    });
    Person::click(Person::button_with_text(app_->app().vault_view(), QStringLiteral("🛡️ Audit")));

    QCOMPARE(opened, QString("Forum|carol|Xk9#mP2$vL7q"));
    // Forum now has a generated password, so the shared one is left to Bank alone and the set of
    // two is gone; Webmail remains for its weakness.
    QCOMPARE(after,
             QStringList({"Webmail — alice   ·   weak: easy to guess; too short or too few kinds of characters"}));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPasswordGuidance::generate_fills_by_the_choices_data() {
    QTest::addColumn<bool>("set");
    QTest::addColumn<GeneratorChoices>("choices");
    QTest::addColumn<QString>("pattern");

    // The choices are not applied here, since set is false: the dialog must come up with these
    // settings by itself. The range ! to ~ is printable ASCII without the space.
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
    // One word, then four times a space and a word, make five. The hyphen is allowed inside words
    // and differs from the separator.
    QTest::newRow("five-word passphrase") << true << phrase << R"(^[a-z-]+( [a-z-]+){4}$)";
}

void TestPasswordGuidance::generate_fills_by_the_choices() {
    QFETCH(bool, set);
    QFETCH(GeneratorChoices, choices);
    QFETCH(QString, pattern);

    // The field starts with a text that fits none of the patterns, so a click that generated
    // nothing fails the first round.
    ItemDialog dialog(nullptr, QStringLiteral("GitHub"), QStringLiteral("dev"), QStringLiteral("old secret"));
    if (set)
        dialog.set_generator_choices(choices);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* generate = dialog.generate_btn();
    // Beside the reveal toggle, on the password's row.
    QVERIFY(generate->isVisible());
    // x() and y() count from the parent widget, so these comparisons need the field and both
    // buttons to share one parent.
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
    // A set drops duplicates, so five entries mean five different results. Even for 8 digits, five
    // uniform draws from 100,000,000 repeat only about once in ten million runs.
    QCOMPARE(made.size(), 5);
    QCOMPARE(dialog.get_data().password.text(), dialog.p_in()->text());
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
    // Score -1 means there is nothing to estimate. An empty typed column means nothing is typed,
    // so the stored password is the one judged.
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
    // The widgets may have different parents, so both corners are mapped to the dialog before
    // their heights are compared.
    QVERIFY(meter->mapTo(&dialog, QPoint(0, 0)).y() > dialog.p_in()->mapTo(&dialog, QPoint(0, 0)).y());
    QVERIFY(meter->mapTo(&dialog, QPoint(0, 0)).y() < dialog.n_in()->mapTo(&dialog, QPoint(0, 0)).y());

    if (!typed.isEmpty())
        Person::retype(dialog.p_in(), typed);
    QCOMPARE(meter->score(), score);
    // The bar stands one above the score: -1 for no password gives 0, and a score of 4 gives 5.
    QCOMPARE(meter->bar()->value(), score + 1);
    QCOMPARE(meter->estimate_label()->text(), label);
}

QTEST_MAIN(TestPasswordGuidance)
#include "test_password_guidance.moc"

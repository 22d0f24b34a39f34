// The window's import as a person goes through it: the file chosen, a KeePass database's
// password and key file asked (again after a wrong one), the choices for its Recycle Bin and
// expired entries, and the box that tells what came over and what could not.

#include "support/modal.h"
#include "support/other_writer.h"
#include "support/person.h"
#include "support/unlocked_vault.h"

#include "core/vault.h"
#include "ui/keepass_import_dialog.h"
#include "ui/style_res.h"
#include "ui/transfer_flow.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace {

// MASTER unlocks the vault that receives the import; PASSWORD opens the KeePass database fixture.
// They differ, so one cannot stand in for the other.
const QString MASTER = QStringLiteral("vault master");
const QString PASSWORD = QStringLiteral("correct horse battery");

// CORVANE_SOURCE_DIR comes from the build and must be a string literal, since it is joined to the
// text beside it at compile time.
QString fixture(const QString& name) {
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/kdbx/") + name;
}

// One window the flow meets, and what the person does there.
struct Step {
    // Asked again on each tick until it returns true, so it should look at the window without
    // changing it. act then runs once.
    std::function<bool(QWidget*)> is_it;
    std::function<void(QWidget*)> act;
};

// Answers the modal windows of one flow in order, each when it is the active modal window and
// is the one the step expects; the busy bar of the key derivation and the progress bar are
// waited out, not answered. Stops when the steps are done or after the timeout.
class Script {
public:
    // The flow blocks inside its modal dialogs, so the answers have to come from a timer that
    // those dialogs' event loops keep serving. The script must therefore exist before the flow
    // starts.
    explicit Script(std::deque<Step> steps) : steps_(std::move(steps)) {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    // True once each step has been taken off the queue. A window that did not appear in time
    // leaves its step there.
    bool done() const { return steps_.empty(); }

private:
    void tick() {
        QWidget* modal = QApplication::activeModalWidget();
        // The 30 seconds cover the whole script, not a single step.
        if (steps_.empty() || clock_.elapsed() > 30000) {
            timer_.stop();
            return;
        }
        // A window that does not fit the next step is left alone and looked at again 10 ms later,
        // which also covers the moment between two dialogs.
        if (!modal || !modal->isVisible() || qobject_cast<QProgressDialog*>(modal) || !steps_.front().is_it(modal))
            return;
        // Taken off the queue before it acts: the local copy keeps its functions alive while act
        // runs, and the next tick finds the following step in front.
        const Step step = std::move(steps_.front());
        steps_.pop_front();
        step.act(modal);
    }

    std::deque<Step> steps_;
    // Its callback holds a pointer to this script. As a member the timer is destroyed with the
    // script, so no tick can reach a dead object.
    QTimer timer_;
    QElapsedTimer clock_;
};

// The path is captured by value because the step runs long after this function has returned.
Step choose_file(const QString& path) {
    return {[](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [path](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                dialog->selectFile(path);
                // QFileDialog hides its override; through QDialog it runs all the same.
                static_cast<QDialog*>(dialog)->accept();
            }};
}

// The KeePass dialog, the first time (no notice) or after a wrong key (notice shown).
Step keepass_dialog(bool again, std::function<void(KeePassImportDialog*)> fill) {
    // Both rounds show the same type of dialog, so the visible notice tells them apart. A retry
    // step waits until the wrong key has been turned down, and a first step does not match a
    // dialog that already complains.
    return {[again](QWidget* w) {
                auto* dialog = qobject_cast<KeePassImportDialog*>(w);
                return dialog && dialog->notice()->isVisible() == again;
            },
            [fill = std::move(fill)](QWidget* w) { fill(qobject_cast<KeePassImportDialog*>(w)); }};
}

// Goes through the visible button, not the dialog's accept(), so the button's own wiring is tested
// as well.
void accept(KeePassImportDialog* dialog) {
    Person::click(Person::button_with_text(dialog, QStringLiteral("Import")));
}

// Copies what the box shows before closing it, since the widget may be gone once the flow returns.
// The target must outlive the script; the tests pass a local declared before run().
Step box(Modal::BoxSeen* seen) {
    return {[](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
            [seen](QWidget* w) {
                auto* message = qobject_cast<QMessageBox*>(w);
                *seen = Modal::BoxSeen{true, message->windowTitle(), message->text(), message->icon(),
                                       {},   message->textFormat()};
                message->button(QMessageBox::Ok)->click();
            }};
}

} // namespace

// Every test gets a new vault and window from init(), so what one import stored cannot show up in
// the next. Qt Test also calls init() and cleanup() around each data row.
class TestImportFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void a_database_after_a_wrong_password();
    void a_database_opened_by_its_key_file_alone();
    void an_export_asks_only_the_choices();
    void cancelled_at_the_dialog_imports_nothing();
    void files_that_are_not_imported_data();
    void files_that_are_not_imported();
    void the_peers_csv_leaves_its_bin_out();

private:
    // Runs the flow into the vault with the script answering; returns what import_into said.
    bool run(std::deque<Step> steps) {
        // Must come before import_into, which does not return until its last window is closed. The
        // script's ticks run inside that call.
        Script script(std::move(steps));
        const bool added = TransferFlow::import_into(window_.get(), vault_->vault());
        // Every window the flow opened was met.
        [&] { QVERIFY(script.done()); }();
        // The check above sits in a lambda because a failing QVERIFY executes a plain return,
        // which a function returning bool cannot contain. The failure is recorded and the result
        // is still handed back.
        return added;
    }

    std::unique_ptr<UnlockedVault> vault_;
    std::unique_ptr<QWidget> window_;
};

void TestImportFlow::initTestCase() {
    StyleRes::apply(*qApp, Theme::Dark);
}

void TestImportFlow::init() {
    vault_ = std::make_unique<UnlockedVault>(MASTER);
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    window_->show();
    // The flow's dialogs get this window as their parent, so it has to be on screen before the
    // first one opens.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestImportFlow::cleanup() {
    // The window goes first, so that nothing belonging to it outlives the vault.
    window_.reset();
    vault_.reset();
}

void TestImportFlow::a_database_after_a_wrong_password() {
    QString notice;
    bool asked_for_key = false;
    Modal::BoxSeen result;
    const bool added = run({choose_file(fixture(QStringLiteral("cli4.kdbx"))),
                            keepass_dialog(false,
                                           [&](KeePassImportDialog* dialog) {
                                               // Both getters return null when the dialog does not
                                               // ask for a key, so this records that the two fields
                                               // exist.
                                               asked_for_key = dialog->password_input() && dialog->key_file_input();
                                               Person::type(dialog->password_input(), QStringLiteral("wrong"));
                                               accept(dialog);
                                           }),
                            keepass_dialog(true,
                                           [&](KeePassImportDialog* dialog) {
                                               notice = dialog->notice()->text();
                                               // The wrong password is gone; the choices stay as they were.
                                               QCOMPARE(dialog->password_input()->text(), QString());
                                               Person::type(dialog->password_input(), PASSWORD);
                                               // The box starts unchecked, so one click turns it
                                               // on. That brings in the fourth credential, which
                                               // the same choice left alone would keep out.
                                               Person::click(dialog->recycle_bin_box());
                                               accept(dialog);
                                           }),
                            box(&result)});
    QVERIFY(added);
    QVERIFY(asked_for_key);
    QCOMPARE(notice, QStringLiteral("The password or key file is not correct. Try again."));
    QCOMPARE(result.title, QStringLiteral("Import Complete"));
    // As plain text, characters in an entry's name that look like markup are shown as they are,
    // not rendered.
    QCOMPARE(result.text_format, int(Qt::PlainText));
    QVERIFY2(result.text.startsWith(QLatin1String("4 credentials were added; 0 already present were skipped.")),
             qPrintable(result.text));
    QVERIFY2(result.text.contains(
                 QLatin1String("1 entry of the Recycle Bin was brought in, marked \"Recycle Bin: yes\" in the notes.")),
             qPrintable(result.text));
    // The file cannot be stored, so the message has to say where it was: the group path, the entry
    // and the file name.
    QVERIFY2(result.text.contains(QLatin1String("1 attached files cannot be kept in the vault and were left behind; "
                                                "keep them elsewhere:\n  Internet/Mail/Webmail: notes.txt")),
             qPrintable(result.text));
    // Earlier versions are counted apart and do not add to the 4 credentials reported at the start
    // of the text.
    QVERIFY2(result.text.contains(QLatin1String("2 earlier versions of entries came in as their history")),
             qPrintable(result.text));
    QCOMPARE(vault_->credentials().size(), std::size_t(4));
    // The bin's entry comes last and carries both its group and the mark in its notes. Its
    // username is empty.
    QCOMPARE(describe(vault_->credentials()).last(), QStringLiteral("Old forum||forum-pass|Group: Recycle Bin\n"
                                                                    "Recycle Bin: yes"));
}

// No step types a password, so the key file has to be enough. The first path ends in .key where
// the real file ends in .keyx.
void TestImportFlow::a_database_opened_by_its_key_file_alone() {
    Modal::BoxSeen result;
    QString notice;
    const QString slip = fixture(QStringLiteral("key_v2.key"));
    const bool added =
        run({choose_file(fixture(QStringLiteral("cli_key_v2.kdbx"))),
             keepass_dialog(false,
                            [&](KeePassImportDialog* dialog) {
                                // A slip of the keyboard first.
                                Person::type(dialog->key_file_input(), slip);
                                accept(dialog);
                            }),
             keepass_dialog(true,
                            [&](KeePassImportDialog* dialog) {
                                notice = dialog->notice()->text();
                                Person::retype(dialog->key_file_input(), fixture(QStringLiteral("key_v2.keyx")));
                                accept(dialog);
                            }),
             box(&result)});
    QVERIFY(added);
    // A path without a file gets its own message, not the one for a wrong key, and the person is
    // asked again instead of the import ending.
    QCOMPARE(notice, "There is no key file at \"" + slip + "\".");
    QVERIFY2(result.text.startsWith(QLatin1String("1 credentials were added")), qPrintable(result.text));
    QCOMPARE(describe(vault_->credentials()), QStringList{"Keyed||keyed-pass|"});
}

void TestImportFlow::an_export_asks_only_the_choices() {
    // These flags start as the opposite of what is expected, so the checks fail if the dialog step
    // did not run.
    bool asked_for_key = true;
    bool expired_checked = false;
    bool bin_checked = true;
    Modal::BoxSeen result;
    const bool added = run({choose_file(fixture(QStringLiteral("cli4.xml"))),
                            keepass_dialog(false,
                                           [&](KeePassImportDialog* dialog) {
                                               // An XML export is not encrypted, so the dialog has
                                               // neither input and both getters return null.
                                               asked_for_key = dialog->password_input() || dialog->key_file_input();
                                               expired_checked = dialog->expired_box()->isChecked();
                                               bin_checked = dialog->recycle_bin_box()->isChecked();
                                               accept(dialog);
                                           }),
                            box(&result)});
    QVERIFY(added);
    QVERIFY(!asked_for_key);
    // The defaults: expired entries come in marked, the bin's stay out.
    QVERIFY(expired_checked);
    QVERIFY(!bin_checked);
    QVERIFY2(result.text.contains(QLatin1String("1 entry of the other manager's Recycle Bin was left out.")),
             qPrintable(result.text));
    // One bin entry is left out and reported, and the other three are stored.
    QCOMPARE(vault_->credentials().size(), std::size_t(3));
}

void TestImportFlow::cancelled_at_the_dialog_imports_nothing() {
    const bool added =
        run({choose_file(fixture(QStringLiteral("cli4.kdbx"))), keepass_dialog(false, [](KeePassImportDialog* dialog) {
                 // The right password is typed first, so Cancel is the one thing that stops the
                 // import. No box step follows, because the flow ends without a message.
                 Person::type(dialog->password_input(), PASSWORD);
                 Person::click(Person::button_with_text(dialog, QStringLiteral("Cancel")));
             })});
    QVERIFY(!added);
    QCOMPARE(vault_->credentials().size(), std::size_t(0));
}

void TestImportFlow::files_that_are_not_imported_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    // Named .kdbx but holding a PNG signature: the content decides, not the extension.
    QTest::newRow("a picture named like a database") << "picture"
                                                     << "is a PNG image: not a vault, KDBX, XML or CSV file.";
    QTest::newRow("a vault another program writes") << "busy vault"
                                                    << "another program is writing just now";
}

void TestImportFlow::files_that_are_not_imported() {
    QFETCH(QString, kind);
    QFETCH(QString, words);
    std::unique_ptr<UnlockedVault> other;
    // Declared after the vault it writes to, so it is destroyed first and lets go of the file
    // before that vault closes.
    std::unique_ptr<OtherWriter> writer;
    QString path;
    if (kind == QLatin1String("picture")) {
        // The length is given because the data contains zero bytes: 8 of signature, 4 of chunk
        // length and 4 of chunk name make 16. Without it the array would end at the first zero.
        path = vault_->write_file(QStringLiteral("scan.kdbx"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    } else {
        other = std::make_unique<UnlockedVault>(QStringLiteral("other"), QStringLiteral("other.db"));
        writer = std::make_unique<OtherWriter>(other->path());
        // If the writer did not hold the file, the flow would not meet a busy vault and the case
        // would test something else.
        QVERIFY(writer->holding());
        path = other->path();
    }
    Modal::BoxSeen result;
    // Straight to the box: no password is asked for a file that is not imported.
    QVERIFY(!run({choose_file(path), box(&result)}));
    QCOMPARE(result.title, QStringLiteral("Not Imported"));
    QCOMPARE(result.icon, int(QMessageBox::Warning));
    QVERIFY2(result.text.contains(words), qPrintable(result.text));
    QCOMPARE(vault_->credentials().size(), std::size_t(0));
}

// A CSV has no options dialog, so the file choice leads straight to the result box. The bin is
// recognised by the group "Root/Recycle Bin", and its row is left out and counted, while the row
// in "Root" comes in with its group in the notes.
void TestImportFlow::the_peers_csv_leaves_its_bin_out() {
    const QString path = vault_->write_file(
        QStringLiteral("peer.csv"),
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
        "\"Created\"\n\"Root\",\"Mail\",\"ana\",\"pw1\",\"\",\"\",\"\",\"0\",\"\",\"\"\n"
        "\"Root/Recycle Bin\",\"Gone\",\"ana\",\"pw2\",\"\",\"\",\"\",\"0\",\"\",\"\"\n");
    Modal::BoxSeen result;
    QVERIFY(run({choose_file(path), box(&result)}));
    QVERIFY2(result.text.contains(QLatin1String("1 entry of the other manager's Recycle Bin was left out.")),
             qPrintable(result.text));
    QCOMPARE(describe(vault_->credentials()), QStringList{"Mail|ana|pw1|Group: Root"});
}

// Creates a full QApplication, which the widgets need.
QTEST_MAIN(TestImportFlow)
#include "test_import_flow.moc"

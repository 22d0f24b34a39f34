/*
 * Drives the settings screen the way a person would, with real clicks and typing over a real vault
 * file, to check master password change, import, export and back-up. Each test builds a Screen,
 * queues answers for the modal windows it expects, then clicks a button. The answers must be
 * queued before that click, because the modal windows open and close inside it. The outcome is
 * then judged from message boxes, the open session and the file itself, which opens_with reads
 * through a separate service. Two of the tests hold a foreign lock on the file to stretch the key
 * work long enough to observe it.
 */
#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "support/foreign_lock.h"
#include "support/key_pages.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlocked_vault.h"
#include "ui/change_password_dialog.h"
#include "ui/settings_view.h"
#include "ui/style_res.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <memory>

namespace {

using Answer = std::function<void(QWidget*)>;

// Answers the modal windows that open one after another, each with its own answer.
void answer_in_turn(std::deque<Answer> answers) {
    // The recursion ends here. Once the last answer is taken nothing more is armed, so a window
    // beyond the expected ones gets no answer from this chain.
    if (answers.empty())
        return;
    Answer first = std::move(answers.front());
    answers.pop_front();
    // The handler must be mutable because it moves the remaining queue out when it runs. With
    // three answers queued, the first window arms the second answer and keeps one in the rest, so
    // just one handler of this chain waits at a time.
    Modal::answer([first = std::move(first), rest = std::move(answers)](QWidget* modal) mutable {
        // Armed while this window is still the active one, so it waits for the next.
        answer_in_turn(std::move(rest));
        first(modal);
    });
}

// The path is copied into the closure, since the answer runs long after this call has returned.
Answer choose_file(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A window of another kind is closed rather than left open. Its nested event loop would
        // otherwise keep the click from returning, and the test would hang instead of failing at
        // its later checks.
        if (!dialog) {
            modal->close();
            return;
        }
        dialog->selectFile(path);
        // QFileDialog hides its override; through QDialog it runs all the same.
        static_cast<QDialog*>(dialog)->accept();
    };
}

// When seen is given, it is filled in as the box is answered, so it must outlive the click that
// opens the box. Checks on it belong after that click.
Answer press(QMessageBox::StandardButton button, Modal::BoxSeen* seen = nullptr) {
    return [button, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        // Recorded before the button is pressed, because the click ends the box and its texts may
        // not be there to read afterwards.
        if (seen)
            *seen = Modal::BoxSeen{true, box->windowTitle(), box->text(), box->icon(), box->styleSheet()};
        box->button(button)->click();
    };
}

// Several frames can carry the object name "card", so the right one is recognised by the reset
// button it holds. Returns null when no card has that button; callers check for that.
QFrame* data_card(QWidget* view) {
    for (auto* frame : view->findChildren<QFrame*>(QStringLiteral("card")))
        if (Person::button_with_text(frame, QStringLiteral("Factory Reset (Wipe All Data)")))
            return frame;
    return nullptr;
}

// Whether the vault file at path opens with password, read by a service of its own.
bool opens_with(const QString& path, const QString& password) {
    // Declared as a local so that it outlives the vault returned by unlock, which is a temporary
    // destroyed at the end of the return statement. A null result means that the password did not
    // open the file.
    DatabaseService db(path);
    return AuthService(db).unlock(password) != nullptr;
}

// A settings screen over a real unlocked vault, sized like the main window's content.
struct Screen {
    // Member order matters: the view is built last from the members above it and destroyed first,
    // so it never outlives the vault or the settings it refers to.
    UnlockedVault vault;
    // The fixture owns the vault; the screen shares it for its life, which is shorter.
    std::shared_ptr<Vault> shared;
    SettingsService settings;
    SettingsView view;

    // The shared pointer uses the aliasing constructor with an empty owner: it points at the
    // fixture's vault but counts no references and deletes nothing. A weak pointer made from it
    // would count as expired from the start.
    explicit Screen(const QString& master = QStringLiteral("master"))
        : vault(master), shared(std::shared_ptr<Vault>(), &vault.vault()),
          settings(vault.db(), vault.vault().user_id()), view(shared, settings) {
        view.resize(880, 750);
        view.show();
    }
};

// Answers the change-password dialog with the three texts and confirms it.
Answer fill_change_password(const QString& current, const QString& fresh, const QString& confirm,
                            std::function<void()> before_confirming = {}) {
    // Captures by value, because the strings and the callback are parameters that are gone when
    // the dialog opens. What the callback itself captures by reference must still be alive in the
    // test at that time.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<ChangePasswordDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        Person::type(dialog->current_input(), current);
        Person::type(dialog->new_input(), fresh);
        Person::type(dialog->confirm_input(), confirm);
        // Runs with all three texts typed but the button not yet pressed, the last moment before
        // the key work can begin. A test that takes a lock here does not disturb the opening of
        // the dialog. The default callback is empty and is skipped.
        if (before_confirming)
            before_confirming();
        Person::click(Person::button_with_text(dialog, QStringLiteral("Change Password")));
    };
}

} // namespace

// Lets a Theme travel through a test data column. It stands outside the unnamed namespace because
// the macro specialises a Qt template and needs the global scope.
Q_DECLARE_METATYPE(Theme)

class TestTransferViews : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its rows by name: the function ending in _data runs first and the
    // test then runs once per row, so both names must change together.
    void data_card_offers_import_export_and_back_up_data();
    void data_card_offers_import_export_and_back_up();
    void change_master_password_data();
    void change_master_password();
    void change_of_master_password_works_behind_a_busy_bar();
    void lock_during_the_change_of_master_password_changes_nothing_data();
    void lock_during_the_change_of_master_password_changes_nothing();
    void import_data();
    void import();
    void export_warns_first();
    void back_up_writes_a_copy();
};

void TestTransferViews::data_card_offers_import_export_and_back_up_data() {
    QTest::addColumn<Theme>("theme");
    QTest::newRow("dark") << Theme::Dark;
    QTest::newRow("light") << Theme::Light;
}

void TestTransferViews::data_card_offers_import_export_and_back_up() {
    QFETCH(Theme, theme);
    // Applied before the screen is built, so the sizes checked below are measured under the theme
    // of this row.
    StyleRes::apply(*qApp, theme);
    Screen screen;
    QFrame* card = data_card(&screen.view);
    QVERIFY(card);
    // Widths and heights mean something only once the window is shown and laid out, hence the wait
    // before measuring.
    QVERIFY(QTest::qWaitForWindowExposed(&screen.view));
    const QStringList texts{QStringLiteral("Import…"), QStringLiteral("Export…"), QStringLiteral("Back Up…")};
    for (const QString& text : texts) {
        QPushButton* button = Person::button_with_text(card, text);
        QVERIFY2(button, qPrintable(text));
        QVERIFY(button->isVisible());
        // The whole caption fits.
        QVERIFY(button->width() >= button->sizeHint().width());
        QCOMPARE(button->height(), 45);
    }
    // The theme is set on the application object that all the tests share, so it is put back to
    // Dark for those that follow.
    StyleRes::apply(*qApp, Theme::Dark);
}

void TestTransferViews::change_master_password_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The new password holds a character outside the basic plane, which QString stores as two
    // units, so typing and key derivation are tried with more than plain ASCII. The 2 in the text
    // depends on the one record that the test adds; changing that record can change the count.
    QTest::newRow("changed") << "master"
                             << "fresh 🔑"
                             << "fresh 🔑" << false << "Master Password Changed"
                             << "Your vault is now sealed under the new master password; 2 fields were re-sealed.";
    QTest::newRow("wrong current password") << "guess"
                                            << "fresh"
                                            << "fresh" << false << "Change Master Password"
                                            << "The current master password is not correct. Nothing was changed.";
    QTest::newRow("confirmation differs") << "master"
                                          << "fresh"
                                          << "frehs" << false << "Change Master Password"
                                          << "The new passwords do not match. Nothing was changed.";
    QTest::newRow("empty new password") << "master"
                                        << ""
                                        << "" << false << "Change Master Password"
                                        << "The new master password is empty. Nothing was changed.";
    // A cancelled dialog brings no message box, so the expected title and text are empty. The test
    // compares them with the last entry of an empty log, which has to read as blank.
    QTest::newRow("cancelled") << "master"
                               << "fresh"
                               << "fresh" << true << ""
                               << "";
}

void TestTransferViews::change_master_password() {
    QFETCH(QString, current);
    QFETCH(QString, fresh);
    QFETCH(QString, confirm);
    QFETCH(bool, cancel);
    QFETCH(QString, title);
    QFETCH(QString, text);

    Screen screen;
    screen.vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("n"));
    // Derived from the expected title, so a row states its outcome just once. It decides below
    // which password has to open the file.
    const bool changes = title == QLatin1String("Master Password Changed");

    Modal::BoxLog boxes;
    // Only the dialog has an answer in the queue; the box that reports the result is read from the
    // log instead. The locals may be captured by reference because the click below returns after
    // the dialog is done.
    answer_in_turn({[&](QWidget* modal) {
        auto* dialog = qobject_cast<ChangePasswordDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->current_input()->echoMode(), QLineEdit::Password);
        Person::type(dialog->current_input(), current);
        Person::type(dialog->new_input(), fresh);
        Person::type(dialog->confirm_input(), confirm);
        if (cancel)
            dialog->reject();
        else
            Person::click(Person::button_with_text(dialog, QStringLiteral("Change Password")));
    }});
    Person::click(Person::button_with_text(&screen.view, QStringLiteral("Change Master Password")));

    QCOMPARE(boxes.count(), cancel ? 0 : 1);
    QCOMPARE(boxes.last().title, title);
    QCOMPARE(boxes.last().text, text);
    // The session goes on under whichever key the file now has.
    QCOMPARE(describe(screen.vault.credentials()), QStringList{"Mail|a|pw|n"});
    // The old password must open the file exactly when nothing was changed. For the "changed" row
    // this demands that "master" fails, so the old key cannot linger beside the new one.
    QCOMPARE(opens_with(screen.vault.path(), QStringLiteral("master")), !changes);
    if (changes)
        QVERIFY(opens_with(screen.vault.path(), fresh));
}

void TestTransferViews::change_of_master_password_works_behind_a_busy_bar() {
    Screen screen;
    screen.vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("n"));
    QVERIFY(QTest::qWaitForWindowExposed(&screen.view));

    // Another program's lock holds the key work at its first read of the file. Only this
    // window's own timer lets it go on, once it has fired while the bar was up: a window frozen
    // by the key work would wait out the 5-second busy wait and fail instead.
    std::unique_ptr<ForeignLock> other;
    QProgressDialog* bar = nullptr;
    int ticks_under_bar = 0;
    QTimer ticker;
    // With an interval of zero the timer fires whenever the event loop has nothing else to do, so
    // ticks show that the window is still handling events.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, [&] {
        // While the password dialog is the active modal window this cast yields null, and the lock
        // does not exist until the dialog is confirmed. Both conditions keep earlier ticks out of
        // the count.
        bar = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!bar || !other)
            return;
        // Counted before the checks. A failing QCOMPARE leaves just this handler, so later ticks
        // still reach three and release the lock.
        ++ticks_under_bar;
        if (ticks_under_bar == 1) {
            QCOMPARE(bar->labelText(), QStringLiteral("Changing the master password…"));
            // Busy, with nothing to cancel, and over this window only.
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 0);
            QVERIFY(!Person::button_with_text(bar, QStringLiteral("Cancel")));
            QCOMPARE(bar->windowModality(), Qt::WindowModal);
            QVERIFY(bar->isVisible());
        }
        // Three ticks show continued event handling rather than a single lucky one. The condition
        // stays true while the bar is up, so release may be called more than once.
        if (ticks_under_bar >= 3)
            other->release();
    });
    ticker.start();

    Modal::BoxLog boxes;
    answer_in_turn(
        {fill_change_password(QStringLiteral("master"), QStringLiteral("fresh"), QStringLiteral("fresh"), [&] {
            // Taken after the dialog is filled in and just before the confirming click, so that
            // the key work is what meets the lock.
            other = std::make_unique<ForeignLock>(screen.vault.path(), ForeignLock::Kind::Exclusive);
        })});
    Person::click(Person::button_with_text(&screen.view, QStringLiteral("Change Master Password")));
    // Stopped before the checks, so the count and the lock no longer change under them.
    ticker.stop();

    QVERIFY(other && !other->held());
    QVERIFY(ticks_under_bar >= 3);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("Master Password Changed"));
    QCOMPARE(describe(screen.vault.credentials()), QStringList{"Mail|a|pw|n"});
    QVERIFY(opens_with(screen.vault.path(), QStringLiteral("fresh")));
}

void TestTransferViews::lock_during_the_change_of_master_password_changes_nothing_data() {
    QTest::addColumn<QString>("current");
    // Both rows expect the same silence. With the wrong password in particular, the usual message
    // about it must not appear once the vault has locked.
    QTest::newRow("right current password") << "master";
    QTest::newRow("wrong current password") << "guess";
}

void TestTransferViews::lock_during_the_change_of_master_password_changes_nothing() {
    QFETCH(QString, current);
    // The baseline is taken before any vault exists. The inner block ends the life of the screen
    // and its keys, so the final reading can be compared with this one for equality.
    const qint64 keys_before = KeyPages::kib();
    QVERIFY(keys_before >= 0);
    {
        Screen screen;
        screen.vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"), QStringLiteral("n"));
        // Read after the record is added, so the later byte comparison covers a vault that has
        // something to re-seal.
        const QByteArray before = read_file(screen.vault.path());

        // The key work waits for another program's lock; the vault locks while it waits, as the
        // program's inactivity timer or the desktop may lock it, and then the work goes on.
        std::unique_ptr<ForeignLock> other;
        bool bar_seen = false;
        Modal::BoxLog boxes;
        answer_in_turn({fill_change_password(current, QStringLiteral("fresh"), QStringLiteral("fresh"), [&] {
            other = std::make_unique<ForeignLock>(screen.vault.path(), ForeignLock::Kind::Exclusive);
            // Armed before the confirming click, since the busy bar opens as a result of that
            // click.
            Modal::answer_busy([&](QProgressDialog*) {
                bar_seen = true;
                // The vault is locked first and the file released second. In the other order the
                // key work could finish before the vault locks, and the case would not be tested.
                screen.vault.vault().lock();
                other->release();
            });
        })});
        Person::click(Person::button_with_text(&screen.view, QStringLiteral("Change Master Password")));

        QVERIFY(bar_seen);
        QVERIFY(other && !other->held());
        // Nothing said, nothing written, the file under the old password.
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(read_file(screen.vault.path()), before);
        QVERIFY(!screen.vault.vault().is_unlocked());
        QVERIFY(opens_with(screen.vault.path(), QStringLiteral("master")));
        QVERIFY(!opens_with(screen.vault.path(), QStringLiteral("fresh")));
    }
    // The new password's key went with the work.
    QCOMPARE(KeyPages::kib(), keys_before);
}

void TestTransferViews::import_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("other_password");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("stored");

    // The Mail line matches the record that the test stores beforehand and is skipped; the Shop
    // line is new. That gives 1 added and 1 skipped. The described records end in a bar because
    // their note is empty.
    QTest::newRow("CSV") << QByteArray("name,url,username,password\nMail,,a,pw\nShop,,b,pw2\n") << QString()
                         << "Import Complete"
                         << "1 credentials were added; 1 already present were skipped."
                         << QStringList{"Mail|a|pw|", "Shop|b|pw2|"};
    QTest::newRow("CSV with an open quote")
        << QByteArray("name,url,username,password\n\"Shop,,b,pw2\n") << QString() << "Vault Error"
        << "The import failed: A quote opened on line 2 is never closed." << QStringList{"Mail|a|pw|"};
    QTest::newRow("merged vault") << QByteArray() << "theirs"
                                  << "Import Complete"
                                  << "1 credentials were added; 0 already present were skipped."
                                  << QStringList{"Mail|a|pw|", "Laptop|root|hunter2|"};
    // Only the end of the message is given here, which is why the test looks for the text inside
    // the box rather than comparing the whole.
    QTest::newRow("merged vault, wrong password")
        << QByteArray() << "wrong"
        << "Vault Error"
        << "is not correct. Nothing was imported." << QStringList{"Mail|a|pw|"};
}

void TestTransferViews::import() {
    QFETCH(QByteArray, file);
    QFETCH(QString, other_password);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, stored);

    Screen screen;
    screen.vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"));
    QSignalSpy changed(&screen.view, &SettingsView::vault_changed);
    std::unique_ptr<UnlockedVault> other;
    QString path;
    std::deque<Answer> answers;
    // An empty password marks a CSV row. The other rows build a second vault under the password
    // "theirs", so "wrong" fails there. That vault is held by a pointer outside this block because
    // its file must exist until the import has run.
    if (other_password.isEmpty()) {
        path = screen.vault.write_file(QStringLiteral("export.csv"), file);
        answers.push_back(choose_file(path));
    } else {
        other = std::make_unique<UnlockedVault>(QStringLiteral("theirs"), QStringLiteral("other.db"));
        other->add(QStringLiteral("Laptop"), QStringLiteral("root"), QStringLiteral("hunter2"));
        answers.push_back(choose_file(other->path()));
        answers.push_back([other_password](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
            dialog->setTextValue(other_password);
            dialog->accept();
        });
    }
    Modal::BoxSeen seen;
    // The result box comes last in both cases: after the file dialog for CSV, after the file
    // dialog and the password prompt for a vault.
    answers.push_back(press(QMessageBox::Ok, &seen));
    answer_in_turn(std::move(answers));
    Person::click(Person::button_with_text(&screen.view, QStringLiteral("Import…")));

    QCOMPARE(seen.title, title);
    QVERIFY2(seen.text.contains(text), qPrintable(seen.text));
    QCOMPARE(describe(screen.vault.credentials()), stored);
    // The vault starts with one record, so more than one stored means that something was added.
    // The change signal is then due exactly once, and not at all after a failure.
    QCOMPARE(changed.count(), stored.size() > 1 ? 1 : 0);
}

void TestTransferViews::export_warns_first() {
    Screen screen;
    screen.vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"));
    const QString path = screen.vault.dir_path(QStringLiteral("out.csv"));

    // Declined at the warning: no file dialog, no file.
    Modal::BoxSeen warning;
    answer_in_turn({press(QMessageBox::Cancel, &warning)});
    Person::click(Person::button_with_text(&screen.view, QStringLiteral("Export…")));
    QCOMPARE(warning.title, QStringLiteral("Export in Plain Text"));
    QVERIFY(warning.text.contains(QStringLiteral("every password and note in plain text")));
    QCOMPARE(warning.icon, int(QMessageBox::Warning));
    QVERIFY(!QFile::exists(path));

    Modal::BoxSeen done;
    // Accepted this time, so three windows follow in order: the warning, the file dialog and the
    // report. The answers must be queued in that same order.
    answer_in_turn({press(QMessageBox::Yes), choose_file(path), press(QMessageBox::Ok, &done)});
    Person::click(Person::button_with_text(&screen.view, QStringLiteral("Export…")));
    QCOMPARE(done.title, QStringLiteral("Export Complete"));
    // The text of the box is printed on failure, as it is the likeliest place to find why no file
    // was written.
    QVERIFY2(QFileInfo::exists(path), qPrintable(done.text));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("\"Mail\",\"a\",\"pw\""));
}

void TestTransferViews::back_up_writes_a_copy() {
    // A password other than the default, so the copy can open below only if it carries what this
    // particular password needs.
    Screen screen(QStringLiteral("backup master"));
    screen.vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"));
    const QString path = screen.vault.dir_path(QStringLiteral("copy.db"));
    Modal::BoxSeen done;
    answer_in_turn({choose_file(path), press(QMessageBox::Ok, &done)});
    Person::click(Person::button_with_text(&screen.view, QStringLiteral("Back Up…")));
    QCOMPARE(done.title, QStringLiteral("Backup Complete"));
    QVERIFY2(QFileInfo::exists(path), qPrintable(done.text));

    // Declared before the opened vault, so it is destroyed after it.
    DatabaseService copy(path);
    const std::unique_ptr<Vault> opened = AuthService(copy).unlock(QStringLiteral("backup master"));
    QVERIFY(opened);
    const std::vector<VaultItem> records = opened->records();
    QCOMPARE(records.size(), std::size_t(1));
    QCOMPARE(records[0].title, QStringLiteral("Mail"));
    // The record gives the title directly, but the password is asked of the vault, which shows
    // that the copied secret can still be unsealed.
    QCOMPARE(opened->password_of(records[0])->text(), QStringLiteral("pw"));
}

// Supplies main with a QApplication, which the widgets need. The include after it brings in the
// generated meta-object code, required because the class is declared in a source file.
QTEST_MAIN(TestTransferViews)
#include "test_transfer_views.moc"

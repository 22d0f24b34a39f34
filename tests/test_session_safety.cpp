// What an unlocked session withstands: guesses at the change of master password count with the
// unlock's and end the session at the limit; the file dialogs cannot delete or rename the vault;
// a vault file that vanished (or was emptied) under the window is said so, with the rows kept and
// nothing written; a merged file's costly hash is asked about; the export's question offers to
// prefix formula-like cells. The whole program, unlocked as a person does it, at the size it opens
// with; the vault's own rules also through the vault object.

#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/transfer/csv.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlocked_app.h"
#include "support/unlocked_vault.h"
#include "ui/change_password_dialog.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/settings_view.h"
#include "ui/vault_actions.h"
#include "ui/vault_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <functional>

namespace {

using Answer = std::function<void(QWidget*)>;

// Answers the modal windows that open one after another, each with its own answer.
void answer_in_turn(std::deque<Answer> answers) {
    if (answers.empty())
        return;
    Answer first = std::move(answers.front());
    answers.pop_front();
    Modal::answer(
        [first = std::move(first), rest = std::move(answers)](QWidget* modal) mutable {
            // Armed while this window is still the active one, so it waits for the next.
            answer_in_turn(std::move(rest));
            first(modal);
        },
        60000);
}

Answer choose_file(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        dialog->selectFile(path);
        // QFileDialog hides its override; through QDialog it runs all the same.
        static_cast<QDialog*>(dialog)->accept();
    };
}

Answer press(QMessageBox::StandardButton button, Modal::BoxSeen* seen = nullptr) {
    return [button, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        if (seen)
            *seen = Modal::BoxSeen{true,        box->windowTitle(), box->text(),
                                   box->icon(), box->styleSheet(),  box->textFormat()};
        box->button(button)->click();
    };
}

// The settings screen of the unlocked program, shown as a person opens it from the sidebar.
SettingsView* open_settings(const UnlockedApp& app) {
    Person::click(app.app().main_window()->btn_settings());
    return app.app().settings_view();
}

QStringList shown_services(const UnlockedApp& app) {
    QAbstractItemModel* model = app.app().vault_view()->table()->model();
    QStringList services;
    for (int row = 0; row < model->rowCount(); ++row)
        services << model->index(row, 0).data().toString();
    return services;
}

// The change of master password as a person does it on the settings screen: the dialog filled
// in, then the box that answers, recorded.
Modal::BoxSeen change_master_password(SettingsView* settings, const QString& current, const QString& fresh) {
    Modal::BoxSeen seen;
    answer_in_turn({[&](QWidget* modal) {
                        auto* dialog = qobject_cast<ChangePasswordDialog*>(modal);
                        if (!dialog) {
                            modal->close();
                            return;
                        }
                        Person::type(dialog->current_input(), current);
                        Person::type(dialog->new_input(), fresh);
                        Person::type(dialog->confirm_input(), fresh);
                        Person::click(Person::button_with_text(dialog, QStringLiteral("Change Password")));
                    },
                    press(QMessageBox::Ok, &seen)});
    Person::click(Person::button_with_text(settings, QStringLiteral("Change Master Password")));
    return seen;
}

} // namespace

class TestSessionSafety : public QObject {
    Q_OBJECT

private slots:
    void wrong_current_passwords_count_with_the_unlock_data();
    void wrong_current_passwords_count_with_the_unlock();
    void five_wrong_current_passwords_on_the_settings_screen_end_the_session();
    void file_dialogs_cannot_delete_the_vault_data();
    void file_dialogs_cannot_delete_the_vault();
    void a_vault_file_gone_under_the_window_is_said_so_data();
    void a_vault_file_gone_under_the_window_is_said_so();
    void the_vault_object_refuses_a_gone_file_data();
    void the_vault_object_refuses_a_gone_file();
    void a_costly_merged_file_is_asked_about_data();
    void a_costly_merged_file_is_asked_about();
    void the_export_question_offers_to_prefix_formulas_data();
    void the_export_question_offers_to_prefix_formulas();
};

// ---- 4. Wrong current passwords at the change of master password.

void TestSessionSafety::wrong_current_passwords_count_with_the_unlock_data() {
    // In order: "c" a wrong current password at the change, "u" a wrong unlock, "C" the right
    // current password at the change, "U" the right unlock.
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<bool>("locked_out");
    QTest::newRow("five wrong at the change") << "ccccc" << true;
    QTest::newRow("four wrong at the change") << "cccc" << false;
    QTest::newRow("three at the change, two at the unlock") << "cccuu" << true;
    QTest::newRow("two at the unlock, three at the change") << "uuccc" << true;
    QTest::newRow("a right one at the change starts again") << "ccccCcccc" << false;
    QTest::newRow("a right unlock starts again") << "ccccUcccc" << false;
}

void TestSessionSafety::wrong_current_passwords_count_with_the_unlock() {
    QFETCH(QString, attempts);
    QFETCH(bool, locked_out);
    const QString master = QStringLiteral("right master");
    UnlockedVault vault(master);
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"));
    AuthService& auth = vault.auth();
    std::unique_ptr<Vault> second;
    for (const QChar attempt : attempts) {
        if (attempt == u'c') {
            QVERIFY_THROWS_EXCEPTION(WrongPasswordError, vault.vault().prepare_rekey(QStringLiteral("guess"), master));
        } else if (attempt == u'C') {
            vault.vault().prepare_rekey(master, master);
        } else if (attempt == u'u') {
            QVERIFY(!auth.unlock(QStringLiteral("guess")));
        } else {
            second = auth.unlock(master);
            QVERIFY(second);
        }
    }
    QCOMPARE(auth.locked_out(), locked_out);
    if (!locked_out) {
        // The password and the notes of the one record.
        QCOMPARE(vault.vault().change_master_password(master, QStringLiteral("new master")).resealed, 2);
        return;
    }
    // At the limit every check is refused unchecked, the right password included, at the change
    // and at the unlock alike; nothing changed.
    try {
        vault.vault().prepare_rekey(master, QStringLiteral("new master"));
        QFAIL("the change went ahead");
    } catch (const WrongPasswordError& error) {
        QVERIFY(error.locked_out());
    }
    QVERIFY(!auth.unlock(master));
    DatabaseService reopened(vault.path());
    AuthService fresh(reopened);
    QVERIFY(fresh.unlock(master));
}

void TestSessionSafety::five_wrong_current_passwords_on_the_settings_screen_end_the_session() {
    UnlockedApp app({{QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-alice")}});
    QVERIFY(app.ok());
    SettingsView* settings = open_settings(app);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        const Modal::BoxSeen seen = change_master_password(settings, QStringLiteral("a guess"), QStringLiteral("new"));
        QCOMPARE(seen.title, QStringLiteral("Change Master Password"));
        QCOMPARE(seen.text, QStringLiteral("The current master password is not correct. Nothing was changed."));
        QVERIFY(app.app().is_unlocked());
    }
    const Modal::BoxSeen fifth = change_master_password(settings, QStringLiteral("a guess"), QStringLiteral("new"));
    QCOMPARE(fifth.title, QStringLiteral("Locked"));
    QVERIFY2(fifth.text.contains(QStringLiteral("Too many failed attempts")), qPrintable(fifth.text));

    // The session is over, and the unlock screen refuses the right password until a restart.
    QTRY_VERIFY(!app.app().is_unlocked());
    LoginView* login = app.app().login_view();
    QVERIFY(login);
    QCOMPARE(app.app().main_stack()->currentWidget(), login);
    Modal::BoxLog boxes;
    Person::type(login->pass_input(), UnlockedApp::MASTER);
    QTest::keyClick(login->pass_input(), Qt::Key_Return);
    QTRY_VERIFY(boxes.count() == 1 && !login->busy());
    QCOMPARE(boxes.last().title, QStringLiteral("Locked"));
    QVERIFY(!app.app().is_unlocked());
    QVERIFY(!app.app().main_window() || app.app().main_stack()->currentWidget() == login);
    // Nothing was changed in the file: the master password still opens it.
    DatabaseService reopened(QDir::current().filePath(QStringLiteral("vault.db")));
    AuthService fresh(reopened);
    QVERIFY(fresh.unlock(UnlockedApp::MASTER));
}

// ---- 11. The file dialogs and a vault file that vanished.

void TestSessionSafety::file_dialogs_cannot_delete_the_vault_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("import") << "Import…";
    QTest::newRow("export") << "Export…";
    QTest::newRow("back up") << "Back Up…";
}

void TestSessionSafety::file_dialogs_cannot_delete_the_vault() {
    QFETCH(QString, button);
    UnlockedApp app({{QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-alice")}});
    QVERIFY(app.ok());
    // The export dialog lists CSV files only: there, an earlier export is what can be lost.
    const bool exporting = button == QStringLiteral("Export…");
    const QString vault_path = QDir::current().filePath(QStringLiteral("vault.db"));
    const QString kept = exporting ? QDir::current().filePath(QStringLiteral("earlier.csv")) : vault_path;
    if (exporting) {
        QFile earlier(kept);
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("Mail,alice,pw-alice\n") > 0);
    }
    const QByteArray before = read_file(kept);

    // What a person did: in the dialog, vault.db selected in the list once it shows, then Delete,
    // and Yes to Qt's question. Returns whether the file was selected.
    const auto press_delete = [](QFileDialog* dialog, const QString& path) {
        auto* files = dialog->findChild<QFileSystemModel*>();
        if (!files || !QTest::qWaitFor([&] { return files->index(path).isValid(); }, 30000))
            return false;
        dialog->selectFile(path);
        bool selected = false;
        for (auto* view : dialog->findChildren<QAbstractItemView*>())
            selected = selected || (view->model() == files && view->selectionModel()->isSelected(files->index(path)));
        // The Delete key's shortcut calls this slot of the dialog.
        QMetaObject::invokeMethod(dialog, "_q_deleteCurrent");
        return selected;
    };
    bool selected = false;
    bool read_only = false;
    bool can_make_folders = true;
    std::deque<Answer> answers;
    if (exporting)
        answers.push_back(press(QMessageBox::Yes));
    answers.push_back([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            qWarning("not a file dialog: %s %s", modal->metaObject()->className(), qPrintable(modal->windowTitle()));
            modal->close();
            return;
        }
        read_only = dialog->testOption(QFileDialog::ReadOnly);
        if (auto* new_folder = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton")))
            can_make_folders = new_folder->isEnabled() && new_folder->isVisible();
        Modal::BoxLog sure({QMessageBox::Yes});
        selected = press_delete(dialog, kept);
        dialog->reject();
    });
    answer_in_turn(std::move(answers));
    Person::click(Person::button_with_text(open_settings(app), button));
    QVERIFY(selected);
    QCOMPARE(read_file(kept), before);
    QVERIFY(read_only);
    QVERIFY(!can_make_folders);
    QVERIFY(app.app().is_unlocked());

    // The same steps in a dialog that is not read-only do delete: the steps are the real ones.
    const QString scratch = QDir::current().filePath(QStringLiteral("scratch.db"));
    QVERIFY(QFile::copy(vault_path, scratch));
    QFileDialog plain_dialog(nullptr, QStringLiteral("Plain"), QDir::currentPath());
    plain_dialog.setOption(QFileDialog::DontUseNativeDialog);
    plain_dialog.show();
    {
        Modal::BoxLog sure({QMessageBox::Yes});
        QVERIFY(press_delete(&plain_dialog, scratch));
        QCOMPARE(sure.count(), 1);
    }
    QVERIFY(!QFile::exists(scratch));
}

void TestSessionSafety::a_vault_file_gone_under_the_window_is_said_so_data() {
    QTest::addColumn<bool>("emptied");
    QTest::newRow("deleted") << false;
    QTest::newRow("replaced by an empty file") << true;
}

void TestSessionSafety::a_vault_file_gone_under_the_window_is_said_so() {
    QFETCH(bool, emptied);
    UnlockedApp app({{QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-alice")},
                     {QStringLiteral("Bank"), QStringLiteral("bob"), QStringLiteral("pw-bob")}});
    QVERIFY(app.ok());
    VaultView* view = app.app().vault_view();
    QTRY_COMPARE(shown_services(app), (QStringList{"Mail", "Bank"}));
    const std::optional<VaultItem> mail = app.app().vault()->record(1);
    QVERIFY(mail);

    const QString path = QDir::current().filePath(QStringLiteral("vault.db"));
    QVERIFY(QFile::remove(path));
    if (emptied) {
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    const QString said =
        emptied ? QStringLiteral("was replaced by an empty file") : QStringLiteral("is no longer there");

    // Whatever the person does next is refused with a message that says what happened.
    Modal::BoxLog boxes;
    view->refresh_if_file_changed(QStringLiteral("Loading the vault"));
    view->actions().copy_password(*mail);
    QTRY_COMPARE(boxes.count(), 1);
    QVERIFY2(boxes.last().text.contains(said), qPrintable(boxes.last().text));
    QVERIFY2(boxes.last().text.contains(QStringLiteral("Nothing was written")), qPrintable(boxes.last().text));

    Person::DialogSeen dialog;
    Person::fill_next_credential_dialog({QStringLiteral("New"), QStringLiteral("n"), QStringLiteral("pw-n"), {}},
                                        &dialog);
    view->actions().show_add_dialog();
    QVERIFY(dialog.seen);
    QVERIFY(!dialog.saved);
    QVERIFY(boxes.count() >= 2);
    QVERIFY2(boxes.last().text.contains(said), qPrintable(boxes.last().text));

    view->actions().run_audit();
    QVERIFY2(boxes.last().text.contains(said), qPrintable(boxes.last().text));
    Person::click(Person::button_with_text(open_settings(app), QStringLiteral("Apply Configuration Changes")));
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The rows it showed stay, and nothing was made or written: no file, or the empty one still.
    Person::click(app.app().main_window()->btn_vault());
    QCOMPARE(shown_services(app), (QStringList{"Mail", "Bank"}));
    QCOMPARE(QFileInfo::exists(path), emptied);
    if (emptied)
        QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));

    // Locked and unlocked again: the unlock screen reads and says, and makes nothing either.
    const int before_lock = boxes.count();
    Person::click(app.app().main_window()->btn_logout());
    QTRY_VERIFY(!app.app().is_unlocked());
    LoginView* login = app.app().login_view();
    Person::type(login->pass_input(), UnlockedApp::MASTER);
    QTest::keyClick(login->pass_input(), Qt::Key_Return);
    QTRY_VERIFY(boxes.count() > before_lock && !login->busy());
    QVERIFY(!app.app().is_unlocked());
    QCOMPARE(QFileInfo::exists(path), emptied);
    if (emptied)
        QCOMPARE(QFileInfo(path).size(), 0);
}

void TestSessionSafety::the_vault_object_refuses_a_gone_file_data() {
    QTest::addColumn<bool>("emptied");
    QTest::newRow("deleted") << false;
    QTest::newRow("replaced by an empty file") << true;
}

void TestSessionSafety::the_vault_object_refuses_a_gone_file() {
    QFETCH(bool, emptied);
    UnlockedVault vault;
    vault.add(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("pw"));
    const VaultRows rows = vault.vault().list();
    const VaultItem seen = *vault.vault().record(rows.rows.front().id);
    QVERIFY(QFile::remove(vault.path()));
    if (emptied) {
        QFile empty(vault.path());
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    // Nothing new to show, so the window keeps its rows.
    QVERIFY(!vault.vault().changed_since(rows));
    Vault& v = vault.vault();
    const QString csv = vault.write_file(QStringLiteral("in.csv"), "name,url,username,password\nShop,,b,pw2\n");
    const std::vector<std::function<void()>> operations{
        [&] { v.list(); },
        [&] { v.record(seen.id); },
        [&] { v.add(plain(QStringLiteral("New"), QStringLiteral("n"), QStringLiteral("pw"))); },
        [&] { v.update(seen, plain(QStringLiteral("Mail"), QStringLiteral("a"), QStringLiteral("changed"))); },
        [&] { v.remove(seen); },
        [&] { v.audit(); },
        [&] { v.import_csv(csv); },
        [&] { v.export_csv(vault.dir_path(QStringLiteral("out.csv"))); },
        [&] { v.back_up(vault.dir_path(QStringLiteral("copy.db"))); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        try {
            operations[i]();
            QFAIL(qPrintable(QStringLiteral("operation %1 went ahead").arg(i)));
        } catch (const VaultFileGoneError& error) {
            QVERIFY2(QString::fromUtf8(error.what())
                         .contains(emptied ? QStringLiteral("was replaced by an empty file")
                                           : QStringLiteral("is no longer there")),
                     error.what());
        }
    }
    QCOMPARE(QFileInfo::exists(vault.path()), emptied);
    if (emptied)
        QCOMPARE(QFileInfo(vault.path()).size(), 0);
    QVERIFY(!QFileInfo::exists(vault.dir_path(QStringLiteral("out.csv"))));
    QVERIFY(!QFileInfo::exists(vault.dir_path(QStringLiteral("copy.db"))));
    // The door reads the file too, and makes none either.
    QVERIFY_THROWS_EXCEPTION(std::exception, vault.auth().unlock(QStringLiteral("correct horse battery")));
    QCOMPARE(QFileInfo::exists(vault.path()), emptied);
}

// ---- 9. A merged file's costly hash, asked about in the window.

void TestSessionSafety::a_costly_merged_file_is_asked_about_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void TestSessionSafety::a_costly_merged_file_is_asked_about() {
    QFETCH(bool, yes);
    UnlockedApp app({{QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("pw-alice")}});
    QVERIFY(app.ok());
    QTemporaryDir elsewhere;
    const QString foreign = elsewhere.filePath(QStringLiteral("foreign.db"));
    {
        // 32 times the work of the program's own vault, whose hash is the cheap one.
        DatabaseService db(foreign);
        CheapOwner::create(db, QStringLiteral("theirs"), 32 * 1024, 1);
        AuthService auth(db);
        auth.unlock(QStringLiteral("theirs"))
            ->add(plain(QStringLiteral("Theirs"), QStringLiteral("t"), QStringLiteral("pw-t")));
    }
    Modal::BoxSeen question;
    bool password_asked = false;
    std::deque<Answer> answers{choose_file(foreign), press(yes ? QMessageBox::Yes : QMessageBox::No, &question)};
    if (yes)
        answers.push_back([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            password_asked = true;
            dialog->setTextValue(QStringLiteral("theirs"));
            dialog->accept();
        });
    Modal::BoxSeen done;
    if (yes)
        answers.push_back(press(QMessageBox::Ok, &done));
    answer_in_turn(std::move(answers));
    Person::click(Person::button_with_text(open_settings(app), QStringLiteral("Import…")));

    QCOMPARE(question.title, QStringLiteral("Costly Master Password Check"));
    QVERIFY2(question.text.contains(QStringLiteral("m=32768 KiB, t=1, p=1: about 32 times the work")),
             qPrintable(question.text));
    QCOMPARE(password_asked, yes);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    std::vector<VaultEntry> entries = app.app().vault()->entries();
    QCOMPARE(entries.size(), std::size_t(yes ? 2 : 1));
    if (yes) {
        QCOMPARE(done.title, QStringLiteral("Import Complete"));
        QCOMPARE(entries.back().title, QStringLiteral("Theirs"));
    }
}

// ---- 8. The export question's check box.

void TestSessionSafety::the_export_question_offers_to_prefix_formulas_data() {
    QTest::addColumn<bool>("checked");
    QTest::newRow("exact") << false;
    QTest::newRow("prefixed") << true;
}

void TestSessionSafety::the_export_question_offers_to_prefix_formulas() {
    QFETCH(bool, checked);
    UnlockedApp app({{QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("@bob"), QStringLiteral("-pw")}});
    QVERIFY(app.ok());
    const QString path = QDir::current().filePath(QStringLiteral("out.csv"));
    Modal::BoxSeen asked;
    Modal::BoxSeen done;
    answer_in_turn({[&](QWidget* modal) {
                        auto* box = qobject_cast<QMessageBox*>(modal);
                        if (!box || !box->checkBox()) {
                            modal->close();
                            return;
                        }
                        asked.seen = true;
                        asked.text = box->text();
                        box->checkBox()->setChecked(checked);
                        box->button(QMessageBox::Yes)->click();
                    },
                    choose_file(path), press(QMessageBox::Ok, &done)});
    Person::click(Person::button_with_text(open_settings(app), QStringLiteral("Export…")));
    QVERIFY2(asked.text.contains(QStringLiteral("may be run as a formula")), qPrintable(asked.text));
    QCOMPARE(done.title, QStringLiteral("Export Complete"));
    // The confirmation counts the cells and says what became of them.
    QVERIFY2(done.text.contains(checked ? QStringLiteral("3 cells that start like a spreadsheet formula were "
                                                         "prefixed with '")
                                        : QStringLiteral("3 cells start like a spreadsheet formula")),
             qPrintable(done.text));
    const std::vector<CsvRecord> records = Csv::parse(Csv::decode(read_file(path)));
    QCOMPARE(records.size(), std::size_t(2));
    const QString prefix = checked ? QStringLiteral("'") : QString();
    QCOMPARE(records[1].fields[1], prefix + QStringLiteral("=HYPERLINK(\"http://x\")"));
    QCOMPARE(records[1].fields[2], prefix + QStringLiteral("@bob"));
    QCOMPARE(records[1].fields[3], prefix + QStringLiteral("-pw"));
}

int main(int argc, char** argv) {
    // The program's own application object, so that its last-resort handler is under test.
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    TestSessionSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_session_safety.moc"

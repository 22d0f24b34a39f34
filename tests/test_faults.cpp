// Faults of the vault file met while the vault is open (another program holding it locked past the
// busy wait, a file or directory that refuses writes, a file damaged between two operations) and
// rows that a file altered by other means can hold (other users' rows, a second owner row, no
// settings row, fields that are no sealed text). Each case checks the box the person sees and what
// the file holds afterwards.

#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secure_bytes.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/cheap_owner.h"
#include "support/person.h"
#include "support/settings_values.h"
#include "support/unlock_attempt.h"
#include "support/write_barrier.h"
#include "ui/copy_notice.h"
#include "ui/item_dialog.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/settings_view.h"
#include "ui/style_res.h"
#include "ui/vault_actions.h"
#include "ui/vault_view.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

const QString MASTER = QStringLiteral("fault injection master");
const QString LOCKED = QStringLiteral("database is locked");

QString icon_name(int icon) {
    switch (icon) {
    case QMessageBox::Critical:
        return QStringLiteral("critical");
    case QMessageBox::Warning:
        return QStringLiteral("warning");
    case QMessageBox::Question:
        return QStringLiteral("question");
    case QMessageBox::Information:
        return QStringLiteral("information");
    default:
        return QStringLiteral("no icon");
    }
}

// One line per box, so that a comparison shows everything the person saw.
QString describe(const QString& title, int icon, const QString& text) {
    return QStringLiteral("%1 [%2]: %3").arg(title, icon_name(icon), text);
}

QString vault_error(const QString& action, const QString& engine_message) {
    return describe(QStringLiteral("Vault Error"), QMessageBox::Critical,
                    QStringLiteral("%1 failed: %2").arg(action, engine_message));
}

// Every delete here is of the bank's record, which the question names.
const QString DELETE_QUESTION =
    describe(QStringLiteral("Delete Record"), QMessageBox::Question, QStringLiteral("Delete \"Bank\" (bob)?"));
// Whether the line under the table says that service's password was copied and counts down from
// delay seconds; a busy machine may have let a second or two pass since.
bool announces_copy(const CopyNotice* notice, const QString& service, int delay) {
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^Password of (.*) copied — clears in (\\d+) s$")).match(notice->text());
    return said.hasMatch() && said.captured(1) == service && said.captured(2).toInt() <= delay &&
           said.captured(2).toInt() > delay - 5 && !notice->hasFocus() && notice->focusPolicy() == Qt::NoFocus;
}

// A failed save leaves the credential dialog open with everything typed.
const QString KEPT_OPEN = QStringLiteral("<dialog kept what was typed>");
const QString SAFE = describe(QStringLiteral("Safe"), QMessageBox::Information,
                              QStringLiteral("Your preferences have been saved successfully."));

// For as long as it lives, answers every message box that opens, in turn with the given buttons
// and then with its default (or escape) button, and records each.
class Boxes {
public:
    explicit Boxes(QList<QMessageBox::StandardButton> answers = {}) : answers_(std::move(answers)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer_open_box(); });
        timer_.start();
    }
    const QStringList& seen() const { return seen_; }

private:
    void answer_open_box() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen_ << describe(box->windowTitle(), box->icon(), box->text());
        QAbstractButton* button = answers_.isEmpty() ? nullptr : box->button(answers_.takeFirst());
        if (!button)
            button = box->defaultButton() ? box->defaultButton() : box->escapeButton();
        if (button)
            button->click();
        else
            box->reject();
    }

    QTimer timer_;
    QList<QMessageBox::StandardButton> answers_;
    QStringList seen_;
};

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every row of every table in id order, NULL written as <null>: what the file holds.
QStringList rows_of(const QString& path) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    QStringList rows;
    for (const char* table : {"users", "vault_items", "settings", "meta", "sqlite_sequence"}) {
        SQLite::Statement query(db, std::string("SELECT * FROM ") + table + " ORDER BY rowid");
        while (query.executeStep()) {
            QStringList values;
            for (int i = 0; i < query.getColumnCount(); ++i) {
                const SQLite::Column column = query.getColumn(i);
                values << (column.isNull() ? QStringLiteral("<null>") : QString::fromUtf8(column.getText()));
            }
            rows << QString::fromLatin1(table) + QStringLiteral(": ") + values.join(QStringLiteral(" | "));
        }
    }
    return rows;
}

const Person::Credential MAIL{QStringLiteral("Mail"), QStringLiteral("alice"), QStringLiteral("Mail-pass-1!"),
                              QStringLiteral("mail notes")};
const Person::Credential BANK{QStringLiteral("Bank"), QStringLiteral("bob"), QStringLiteral("Bank-pass-2!"),
                              QStringLiteral("bank notes")};
const Person::Credential FORUM{QStringLiteral("Forum"), QStringLiteral("carol"), QStringLiteral("Forum-pass-3!"),
                               QStringLiteral("forum notes")};
const Person::Credential MAIL_CHANGED{QStringLiteral("Mail"), QStringLiteral("alice2"),
                                      QStringLiteral("Mail-pass-changed"), QStringLiteral("new mail notes")};

// Rows of other users: one of them shares Mail's password, and both are weak, so an audit that
// counted them would say so.
const Person::Credential OTHERS{QStringLiteral("Other's mail"), QStringLiteral("dave"), MAIL.password,
                                QStringLiteral("shared secret")};
const Person::Credential ORPHAN{QStringLiteral("Orphan"), QStringLiteral("eve"), QStringLiteral("123456"),
                                QStringLiteral("shared secret")};

QString record_text(const Person::Credential& c) {
    return QStringList{c.title, c.username, c.password, c.notes}.join(QLatin1Char('|'));
}

// What a credential dialog holds, as record_text writes it.
QString dialog_text(const ItemDialog& dialog) {
    const PlainCredential data = dialog.get_data();
    return QStringList{data.title, data.username, data.password.text(), data.notes.text()}.join(QLatin1Char('|'));
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lock_held_past_the_busy_wait();
    void writes_refused_by_the_file_system_data();
    void writes_refused_by_the_file_system();
    void file_damaged_between_operations_data();
    void file_damaged_between_operations();

    void rows_of_other_users_stay_hidden();
    void first_owner_row_in_id_order_unlocks();
    void user_without_settings_row();
    void unreadable_fields_data();
    void unreadable_fields();

private:
    qint64 uid() const { return user_id_; }
    QString journal() const { return path_ + QStringLiteral("-journal"); }
    void execute(const QString& sql) const {
        SQLite::Database(path_.toStdString(), SQLite::OPEN_READWRITE).exec(sql.toStdString());
    }
    void add_item(qint64 user_id, const Person::Credential& credential);
    // Mail and Bank of this vault's user, then the screens.
    void open_seeded_screens();
    void open_screens();
    // The whole program in the test's directory, unlocked with the master password.
    void start_and_unlock();
    // The user's records decrypted, as "title|username|password|notes" in query order.
    QStringList records() const;
    // What the table shows, as "service / account" per row.
    QStringList shown_rows() const;

    // The person's actions, each returning the boxes that opened.
    QStringList add_record(const Person::Credential& credential);
    QStringList edit_row(int row, const Person::Credential& credential);
    QStringList delete_row(int row);
    QStringList double_click_cell(int row);
    QStringList apply_settings(int auto_lock, int clipboard_clear, int theme_index);
    QStringList unlock(const QString& password);
    QStringList run(const std::function<void()>& act);

    QString root_;
    std::unique_ptr<QTemporaryDir> template_dir_;
    std::unique_ptr<DatabaseService> template_db_;
    // The template's owner and key, derived here from the master password and the stored salt:
    // an oracle of its own for what the program seals and opens.
    qint64 user_id_ = 0;
    SecureBytes key_;

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<SettingsService> settings_;
    std::shared_ptr<Vault> unlocked_;
    std::unique_ptr<VaultView> vault_;
    std::unique_ptr<SettingsView> settings_view_;
    std::unique_ptr<CorvaneApp> app_;
    // The application's sheet while the unlock screen of start_and_unlock showed.
    QString unlock_screen_sheet_;
};

void TestFaults::initTestCase() {
    root_ = QDir::currentPath();
    StyleRes::apply(*qApp, Theme::Dark);
    // One vault made once, with a cheap owner hash; every test works on a copy of its file, which
    // the same key opens.
    template_dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(template_dir_->isValid());
    template_db_ = std::make_unique<DatabaseService>(template_dir_->filePath(QStringLiteral("vault.db")));
    CheapOwner::create(*template_db_, MASTER);
    const std::optional<UserRecord> owner = template_db_->get_user();
    QVERIFY(owner);
    user_id_ = owner->id;
    key_ = EncryptionService::derive_key(MASTER, Base64::decode(owner->salt).value());
}

void TestFaults::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("vault.db"));
    QVERIFY(QFile::copy(template_db_->db_path(), path_));
    db_ = std::make_unique<DatabaseService>(path_);
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
}

void TestFaults::cleanup() {
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(root_);
    settings_view_.reset();
    vault_.reset();
    unlocked_.reset();
    settings_.reset();
    db_.reset();
    dir_.reset();
    StyleRes::apply(*qApp, Theme::Dark);
}

void TestFaults::add_item(qint64 user_id, const Person::Credential& c) {
    db_->add_vault_item(user_id, NewVaultItem{c.title, c.username, EncryptionService::encrypt(c.password, &key_),
                                              EncryptionService::encrypt(c.notes, &key_)});
}

void TestFaults::open_seeded_screens() {
    add_item(uid(), MAIL);
    add_item(uid(), BANK);
    open_screens();
    QCOMPARE(shown_rows(), (QStringList{"Mail / alice", "Bank / bob"}));
}

void TestFaults::open_screens() {
    AuthService auth(*db_);
    unlocked_ = auth.unlock(MASTER);
    QVERIFY(unlocked_);
    settings_ = std::make_unique<SettingsService>(*db_, uid());
    vault_ = std::make_unique<VaultView>(unlocked_, settings_.get());
    vault_->resize(860, 750);
    vault_->show();
    QVERIFY(QTest::qWaitForWindowExposed(vault_.get()));
    settings_view_ = std::make_unique<SettingsView>(unlocked_, *settings_);
}

void TestFaults::start_and_unlock() {
    QVERIFY(QDir::setCurrent(dir_->path()));
    static int argc = 1;
    static char name[] = "test_faults";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<CorvaneApp>(argc, argv);
    unlock_screen_sheet_ = qApp->styleSheet();
    QCOMPARE(unlock(MASTER), QStringList());
    QVERIFY(app_->main_window() && app_->vault_view() && app_->settings_view());
}

QStringList TestFaults::unlock(const QString& password) {
    return run([&] {
        const QPointer<LoginView> login = app_->login_view();
        login->pass_input()->setText(password);
        login->btn_action()->click();
        // The password is checked beside the window; the boxes come when it is done.
        if (!UnlockAttempt::wait(login))
            QTest::qFail("the unlock attempt did not end", __FILE__, __LINE__);
    });
}

QStringList TestFaults::records() const {
    QStringList result;
    for (const VaultItem& item : db_->get_vault_items(uid()))
        result << QStringList{item.title, item.username.value_or(QString()),
                              EncryptionService::decrypt(item.password_encrypted, &key_).value_or("<unreadable>"),
                              EncryptionService::decrypt(item.notes_encrypted, &key_).value_or("<unreadable>")}
                      .join(QLatin1Char('|'));
    return result;
}

QStringList TestFaults::shown_rows() const {
    QStringList rows;
    QTableView* table = vault_->table();
    for (int row = 0; row < table->model()->rowCount(); ++row)
        rows << table->model()->index(row, 0).data().toString() + QStringLiteral(" / ") +
                    table->model()->index(row, 1).data().toString();
    return rows;
}

QStringList TestFaults::run(const std::function<void()>& act) {
    Boxes boxes;
    act();
    return boxes.seen();
}

namespace {

// The boxes seen, and then whether the credential dialog closed saved or stayed open (after a
// failed save) with exactly what was typed.
QStringList dialog_outcome(const Person::DialogSeen& dialog, const Person::Credential& typed, QStringList seen) {
    if (dialog.kept_open)
        seen << (dialog.kept == typed ? KEPT_OPEN : QStringLiteral("<dialog kept other text>"));
    else if (!dialog.saved)
        seen << QStringLiteral("<credential dialog not saved>");
    return seen;
}

} // namespace

QStringList TestFaults::add_record(const Person::Credential& credential) {
    Person::DialogSeen dialog;
    Person::fill_next_credential_dialog(credential, &dialog);
    const QStringList seen = run([&] { Person::click(Person::button_with_text(vault_.get(), "➕ Add New")); });
    return dialog_outcome(dialog, credential, seen);
}

QStringList TestFaults::edit_row(int row, const Person::Credential& credential) {
    if (Person::row_button(vault_->table(), row, QStringLiteral("Edit")).isNull())
        return {"<no edit button>"};
    Person::DialogSeen dialog;
    Person::fill_next_credential_dialog(credential, &dialog);
    const QStringList seen = run([&] { Person::click_row_button(vault_->table(), row, QStringLiteral("Edit")); });
    return dialog_outcome(dialog, credential, seen);
}

QStringList TestFaults::delete_row(int row) {
    if (Person::row_button(vault_->table(), row, QStringLiteral("Delete")).isNull())
        return {"<no delete button>"};
    Boxes boxes({QMessageBox::Yes});
    Person::click_row_button(vault_->table(), row, QStringLiteral("Delete"));
    return boxes.seen();
}

QStringList TestFaults::double_click_cell(int row) {
    QTableView* table = vault_->table();
    return run(
        [&] { Person::double_click(table->viewport(), table->visualRect(table->model()->index(row, 0)).center()); });
}

QStringList TestFaults::apply_settings(int auto_lock, int clipboard_clear, int theme_index) {
    settings_view_->sb_lock()->setValue(auto_lock);
    settings_view_->sb_clip()->setValue(clipboard_clear);
    settings_view_->combo_theme()->setCurrentIndex(theme_index);
    return run([&] { Person::button_with_text(settings_view_.get(), "Apply Configuration Changes")->click(); });
}

void TestFaults::lock_held_past_the_busy_wait() {
    open_seeded_screens();
    if (QTest::currentTestFailed())
        return;
    SQLite::Database other(path_.toStdString(), SQLite::OPEN_READWRITE);
    QSignalSpy updated(settings_view_.get(), &SettingsView::settings_updated);
    const auto unchanged = [&](const QStringList& file_rows, const QStringList& shown) {
        QCOMPARE(rows_of(path_), file_rows);
        QVERIFY(!QFile::exists(journal()));
        QCOMPARE(shown_rows(), shown);
    };

    // Add while another program holds every lock, readers' included.
    QStringList before = rows_of(path_);
    other.exec("BEGIN EXCLUSIVE");
    QCOMPARE(add_record(FORUM), (QStringList{vault_error("Saving the record", LOCKED), KEPT_OPEN}));
    other.exec("ROLLBACK");
    unchanged(before, {"Mail / alice", "Bank / bob"});
    QCOMPARE(add_record(FORUM), QStringList());
    QCOMPARE(records(), (QStringList{record_text(MAIL), record_text(BANK), record_text(FORUM)}));

    // Edit while another program holds the write lock.
    before = rows_of(path_);
    other.exec("BEGIN IMMEDIATE");
    QCOMPARE(edit_row(0, MAIL_CHANGED), (QStringList{vault_error("Saving the record", LOCKED), KEPT_OPEN}));
    other.exec("ROLLBACK");
    unchanged(before, {"Mail / alice", "Bank / bob", "Forum / carol"});
    QCOMPARE(edit_row(0, MAIL_CHANGED), QStringList());
    QCOMPARE(records(), (QStringList{record_text(MAIL_CHANGED), record_text(BANK), record_text(FORUM)}));

    // Delete while another program reads: the row goes inside the transaction, the commit waits
    // for the reader in vain, and the row must come back.
    before = rows_of(path_);
    other.exec("BEGIN; SELECT COUNT(*) FROM vault_items;");
    QCOMPARE(delete_row(1), (QStringList{DELETE_QUESTION, vault_error("Deleting the record", LOCKED)}));
    other.exec("COMMIT");
    unchanged(before, {"Mail / alice2", "Bank / bob", "Forum / carol"});
    QCOMPARE(delete_row(1), QStringList{DELETE_QUESTION});
    QCOMPARE(records(), (QStringList{record_text(MAIL_CHANGED), record_text(FORUM)}));

    // Settings while another program holds the write lock: nothing saved, nothing applied.
    before = rows_of(path_);
    other.exec("BEGIN IMMEDIATE");
    QCOMPARE(apply_settings(25, 90, 1), QStringList{vault_error("Saving the settings", LOCKED)});
    other.exec("ROLLBACK");
    unchanged(before, {"Mail / alice2", "Forum / carol"});
    QCOMPARE(updated.count(), 0);
    QCOMPARE(settings_values(*settings_), settings_values(SettingsService(*db_, uid())));
    QCOMPARE(settings_->auto_lock_minutes(), 10);
    QCOMPARE(apply_settings(25, 90, 1), QStringList{SAFE});
    QCOMPARE(updated.count(), 1);
    const SettingsRecord stored = db_->get_settings(uid()).value();
    QCOMPARE(stored.auto_lock_minutes, 25);
    QCOMPARE(stored.clipboard_clear_seconds, 90);
    QCOMPARE(stored.theme, QStringLiteral("light"));
}

void TestFaults::writes_refused_by_the_file_system_data() {
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("engine_message");
    const bool root = ::geteuid() == 0;
    QTest::newRow("read-only file") << false << QStringLiteral("attempt to write a readonly database");
    // Root is refused the journal with EPERM, others with EACCES, which the engine names apart.
    QTest::newRow("read-only directory") << true
                                         << (root ? QStringLiteral("unable to open database file")
                                                  : QStringLiteral("attempt to write a readonly database"));
}

void TestFaults::writes_refused_by_the_file_system() {
    QFETCH(bool, directory);
    QFETCH(QString, engine_message);
    open_seeded_screens();
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = bytes_of(path_);
    const QStringList shown = shown_rows();
    QSignalSpy updated(settings_view_.get(), &SettingsView::settings_updated);
    {
        WriteBarrier barrier(directory ? dir_->path() : path_, directory);
        if (!barrier.active())
            QSKIP("this file system cannot make the vault refuse writes for this user");

        // Reading still works: the search finds its row without a box.
        QCOMPARE(run([&] { Person::type(vault_->search_bar(), "bank"); }), QStringList());
        QCOMPARE(shown_rows(), QStringList{"Bank / bob"});
        QCOMPARE(run([&] { vault_->search_bar()->clear(); }), QStringList());

        QCOMPARE(add_record(FORUM), (QStringList{vault_error("Saving the record", engine_message), KEPT_OPEN}));
        QCOMPARE(edit_row(0, MAIL_CHANGED), (QStringList{vault_error("Saving the record", engine_message), KEPT_OPEN}));
        QCOMPARE(delete_row(1), (QStringList{DELETE_QUESTION, vault_error("Deleting the record", engine_message)}));
        QCOMPARE(apply_settings(25, 90, 1), QStringList{vault_error("Saving the settings", engine_message)});

        QCOMPARE(bytes_of(path_), before);
        QVERIFY(!QFile::exists(journal()));
        QCOMPARE(shown_rows(), shown);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(settings_->auto_lock_minutes(), 10);
    }

    // Writable again: the same screens carry out what was refused.
    QCOMPARE(add_record(FORUM), QStringList());
    QCOMPARE(edit_row(0, MAIL_CHANGED), QStringList());
    QCOMPARE(delete_row(1), QStringList{DELETE_QUESTION});
    QCOMPARE(apply_settings(25, 90, 1), QStringList{SAFE});
    QCOMPARE(records(), (QStringList{record_text(MAIL_CHANGED), record_text(FORUM)}));
    QCOMPARE(db_->get_settings(uid())->auto_lock_minutes, 25);
}

void TestFaults::file_damaged_between_operations_data() {
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<QString>("engine_message");
    QTest::newRow("replaced by garbage") << false << QStringLiteral("file is not a database");
    QTest::newRow("truncated to half its size") << true << QStringLiteral("database disk image is malformed");
}

void TestFaults::file_damaged_between_operations() {
    QFETCH(bool, truncate);
    QFETCH(QString, engine_message);
    open_seeded_screens();
    if (QTest::currentTestFailed())
        return;
    const QByteArray original = bytes_of(path_);
    QByteArray damaged = original.left(original.size() / 2);
    if (!truncate) {
        damaged.resize(original.size());
        QRandomGenerator noise(20240917);
        for (char& byte : damaged)
            byte = char(noise.bounded(256));
    }
    write_bytes(path_, damaged);
    const QStringList shown = shown_rows();
    QTableView* table = vault_->table();

    // The search reads the file again only when its header's change counter moved, which the
    // noise does and the truncation (which keeps the header) does not.
    QCOMPARE(run([&] { Person::type(vault_->search_bar(), "b"); }),
             truncate ? QStringList() : QStringList{vault_error("Searching the vault", engine_message)});
    // A cut-off file still lists what was read before; the empty text shows every row again.
    QCOMPARE(shown_rows(), truncate ? QStringList{"Bank / bob"} : shown);
    QCOMPARE(run([&] { Person::retype(vault_->search_bar(), QString()); }),
             truncate ? QStringList() : QStringList{vault_error("Searching the vault", engine_message)});
    // Every action on a row reads its record again first, and that read fails.
    const QString reading = vault_error("Reading the record", engine_message);
    QCOMPARE(double_click_cell(1), QStringList{reading});
    QCOMPARE(run([&] { Person::click(Person::button_with_text(vault_.get(), "🛡️ Audit")); }),
             QStringList{vault_error("The security audit", engine_message)});
    QCOMPARE(add_record(FORUM), (QStringList{vault_error("Saving the record", engine_message), KEPT_OPEN}));
    QCOMPARE(run([&] { Person::click_row_button(table, 1, QStringLiteral("Edit")); }), QStringList{reading});
    QCOMPARE(delete_row(1), QStringList{reading});
    QCOMPARE(apply_settings(25, 90, 1), QStringList{vault_error("Saving the settings", engine_message)});
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    QCOMPARE(run([&] { Person::click_row_button(table, 1, QStringLiteral("Copy")); }), QStringList{reading});
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));

    // Nothing was written into the damaged file, and the screen still shows what it showed.
    QCOMPARE(bytes_of(path_), damaged);
    QVERIFY(!QFile::exists(journal()));
    QCOMPARE(shown_rows(), shown);
    QCOMPARE(settings_->auto_lock_minutes(), 10);

    // With the file restored the same screens go on working.
    write_bytes(path_, original);
    QCOMPARE(run([&] { vault_->search_bar()->clear(); }), QStringList());
    QCOMPARE(add_record(FORUM), QStringList());
    QCOMPARE(apply_settings(25, 90, 1), QStringList{SAFE});
    QCOMPARE(shown_rows(), (QStringList{"Mail / alice", "Bank / bob", "Forum / carol"}));
    QCOMPARE(records(), (QStringList{record_text(MAIL), record_text(BANK), record_text(FORUM)}));
}

void TestFaults::rows_of_other_users_stay_hidden() {
    // A second user, and a row naming a user that does not exist, between this user's two rows.
    execute("INSERT INTO users (master_password_hash, salt) VALUES ('not a hash', 'c2FsdA==')");
    add_item(uid(), MAIL);
    add_item(2, OTHERS);
    add_item(99, ORPHAN);
    add_item(uid(), BANK);
    open_screens();
    const auto foreign_rows = [&] {
        QStringList rows = rows_of(path_).filter(QRegularExpression("^vault_items: \\d+ \\| (2|99) \\|"));
        return rows.size() == 2 ? rows : QStringList{"<foreign rows missing>"};
    };
    const QStringList foreign = foreign_rows();
    QCOMPARE(shown_rows(), (QStringList{"Mail / alice", "Bank / bob"}));

    // Row 1 is this user's second record, not the file's second row.
    QString opened;
    Person::answer_next_dialog(QStringLiteral("Cancel"), [&](QDialog* dialog) {
        if (auto* item = qobject_cast<ItemDialog*>(dialog))
            opened = dialog_text(*item);
    });
    QCOMPARE(double_click_cell(1), QStringList());
    QCOMPARE(opened, record_text(BANK));

    // Their notes never match a search, their passwords never reach the audit.
    Person::type(vault_->search_bar(), QStringLiteral("shared"));
    QCOMPARE(shown_rows(), QStringList());
    vault_->search_bar()->clear();
    const AuditCounts counts = vault_->actions().audit_counts();
    QCOMPARE(counts.weak, 0);
    QCOMPARE(counts.reused, 0);

    // Changes of this user's rows leave theirs alone; a new row is this user's.
    QCOMPARE(edit_row(0, MAIL_CHANGED), QStringList());
    QCOMPARE(delete_row(1), QStringList{DELETE_QUESTION});
    QCOMPARE(add_record(FORUM), QStringList());
    QCOMPARE(shown_rows(), (QStringList{"Mail / alice2", "Forum / carol"}));
    QCOMPARE(records(), (QStringList{record_text(MAIL_CHANGED), record_text(FORUM)}));
    QCOMPARE(foreign_rows(), foreign);
}

void TestFaults::first_owner_row_in_id_order_unlocks() {
    // Two owner rows, the one with the lower id written last: the vault's own at id 4 and another
    // master password's at id 9, each with its settings and one credential.
    // The other owner's row comes from a vault of its own, with a cheap hash of its password.
    QTemporaryDir other_dir;
    QVERIFY(other_dir.isValid());
    DatabaseService other_db(other_dir.filePath(QStringLiteral("other.db")));
    CheapOwner::create(other_db, QStringLiteral("someone else"));
    const UserRecord other_owner = other_db.get_user().value();
    const QString& other_hash = other_owner.master_password_hash;
    const QString& other_salt = other_owner.salt;
    execute(QStringLiteral("INSERT INTO users (id, master_password_hash, salt) VALUES (9, '%1', '%2');"
                           "INSERT INTO users (id, master_password_hash, salt, created_at, last_login) "
                           "SELECT 4, master_password_hash, salt, created_at, last_login FROM users WHERE id = 1;"
                           "DELETE FROM users WHERE id = 1; DELETE FROM settings;"
                           "INSERT INTO settings (user_id, auto_lock_minutes, clipboard_clear_seconds, theme) "
                           "VALUES (9, 45, 120, 'light'), (4, 20, 60, 'dark');")
                .arg(other_hash, other_salt));
    add_item(9, OTHERS);
    add_item(4, MAIL);
    const QStringList before = rows_of(path_);
    start_and_unlock();
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(app_->vault()->user_id(), 4);
    // The unlock screen already followed the owner's row, not the other one's light theme.
    QCOMPARE(unlock_screen_sheet_, StyleRes::style_sheet(Theme::Dark));
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Dark));
    QCOMPARE(app_->settings_service()->auto_lock_minutes(), 20);
    QCOMPARE(app_->lock_timer()->interval(), 20 * 60 * 1000);
    QCOMPARE(app_->settings_view()->sb_clip()->value(), 60);
    QCOMPARE(app_->settings_view()->combo_theme()->currentIndex(), 0);
    QTableView* table = app_->vault_view()->table();
    QCOMPARE(table->model()->rowCount(), 1);
    QCOMPARE(table->model()->index(0, 0).data().toString(), MAIL.title);

    // Applying writes the owner's settings row only.
    app_->settings_view()->sb_lock()->setValue(30);
    QCOMPARE(run([&] { Person::button_with_text(app_->settings_view(), "Apply Configuration Changes")->click(); }),
             QStringList{SAFE});
    QStringList expected = before;
    const qsizetype owner_settings = expected.indexOf(QRegularExpression("^settings: \\d+ \\| 4 \\| 20 \\|.*"));
    QVERIFY(owner_settings >= 0);
    expected[owner_settings].replace(QStringLiteral("| 4 | 20 |"), QStringLiteral("| 4 | 30 |"));
    QStringList after = rows_of(path_);
    // The unlock stamps the owner's last login; nothing else of the rows changes.
    after.replaceInStrings(QRegularExpression("^(users: 4 \\|.*\\|) [^|]+$"), "\\1 <stamp>");
    expected.replaceInStrings(QRegularExpression("^(users: 4 \\|.*\\|) [^|]+$"), "\\1 <stamp>");
    QCOMPARE(after, expected);

    // The other row's password opens nothing: only the first owner row is asked.
    app_->main_window()->btn_logout()->click();
    QCOMPARE(unlock(QStringLiteral("someone else")),
             QStringList{describe(QStringLiteral("Error"), QMessageBox::Warning,
                                  QStringLiteral("Invalid Master Password. 4 attempts remaining."))});
    QVERIFY(!app_->is_unlocked());
}

void TestFaults::user_without_settings_row() {
    add_item(uid(), MAIL);
    execute(QStringLiteral("DELETE FROM settings"));
    start_and_unlock();
    if (QTest::currentTestFailed())
        return;

    // Defaults everywhere, as for a new vault.
    QCOMPARE(settings_values(*app_->settings_service()), settings_values(SettingsService(*db_, uid())));
    QCOMPARE(app_->settings_service()->clipboard_clear_seconds(), 30);
    QCOMPARE(app_->lock_timer()->interval(), 10 * 60 * 1000);
    SettingsView* view = app_->settings_view();
    QCOMPARE(view->sb_lock()->value(), 10);
    QCOMPARE(view->sb_clip()->value(), 30);
    QCOMPARE(view->combo_theme()->currentIndex(), 0);

    // Applying stores nothing, says so, and the values hold until the vault locks.
    const QByteArray before = bytes_of(path_);
    view->sb_lock()->setValue(20);
    view->sb_clip()->setValue(45);
    view->combo_theme()->setCurrentIndex(1);
    QCOMPARE(run([&] { Person::button_with_text(view, "Apply Configuration Changes")->click(); }),
             QStringList{describe(QStringLiteral("Settings Not Saved"), QMessageBox::Warning,
                                  QStringLiteral("Your preferences apply until the vault locks, but this vault has no "
                                                 "settings record to keep them in. The next unlock starts from the "
                                                 "defaults again."))});
    QCOMPARE(bytes_of(path_), before);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));
    QCOMPARE(app_->lock_timer()->interval(), 20 * 60 * 1000);
    QCOMPARE(run([&] { Person::click_row_button(app_->vault_view()->table(), 0, QStringLiteral("Copy")); }),
             QStringList());
    QVERIFY(announces_copy(app_->vault_view()->copy_notice(), QStringLiteral("Mail"), 45));

    app_->main_window()->btn_logout()->click();
    QCOMPARE(unlock(MASTER), QStringList());
    QCOMPARE(app_->settings_service()->auto_lock_minutes(), 10);
    QCOMPARE(app_->settings_view()->sb_clip()->value(), 30);
    // The theme too starts from the default again, and Settings says so.
    QCOMPARE(app_->settings_view()->combo_theme()->currentIndex(), 0);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Dark));
    QCOMPARE(app_->lock_timer()->interval(), 10 * 60 * 1000);
}

void TestFaults::unreadable_fields_data() {
    QTest::addColumn<QVariant>("password");
    QTest::addColumn<QVariant>("notes");
    QTest::addColumn<bool>("password_readable");
    QTest::addColumn<bool>("notes_readable");
    const QVariant password(EncryptionService::encrypt(QStringLiteral("wombat"), &key_));
    const QVariant notes(EncryptionService::encrypt(QStringLiteral("wombat notes"), &key_));
    // One byte short of nonce and tag; and exactly their length, which holds no tag that verifies.
    const QVariant bytes_27(QString::fromLatin1(QByteArray(27, 'Z').toBase64()));
    const QVariant bytes_28(QString::fromLatin1(QByteArray(28, 'Z').toBase64()));
    const QVariant null;
    QTest::newRow("NULL password, readable notes") << null << notes << false << true;
    QTest::newRow("NULL password and notes") << null << null << false << false;
    QTest::newRow("27-byte password, readable notes") << bytes_27 << notes << false << true;
    QTest::newRow("readable password, NULL notes") << password << null << true << false;
    QTest::newRow("readable password, empty notes") << password << QVariant(QString("")) << true << false;
    QTest::newRow("readable password, notes not Base64") << password << QVariant("wombat notes!") << true << false;
    QTest::newRow("readable password, 27-byte notes") << password << bytes_27 << true << false;
    QTest::newRow("readable password, 28-byte notes") << password << bytes_28 << true << false;
}

void TestFaults::unreadable_fields() {
    QFETCH(QVariant, password);
    QFETCH(QVariant, notes);
    QFETCH(bool, password_readable);
    QFETCH(bool, notes_readable);
    // A table made by another tool, without NOT NULL on the password, so that NULL can be stored.
    execute(
        QStringLiteral("DROP TABLE vault_items; CREATE TABLE vault_items (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "user_id INTEGER, title TEXT NOT NULL, username TEXT, password_encrypted TEXT, "
                       "notes_encrypted TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
                       "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, FOREIGN KEY (user_id) REFERENCES users (id))"));
    {
        SQLite::Database raw(path_.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(raw, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                      "notes_encrypted) VALUES (?, 'Broken', 'acct', ?, ?)");
        insert.bind(1, static_cast<std::int64_t>(uid()));
        const QVariant fields[] = {password, notes};
        for (int i = 0; i < 2; ++i) {
            if (fields[i].isNull())
                insert.bind(i + 2);
            else
                insert.bind(i + 2, fields[i].toString().toStdString());
        }
        insert.exec();
    }
    add_item(uid(), {QStringLiteral("Fine"), QStringLiteral("ok"), QStringLiteral("wombat"), QStringLiteral("fine")});
    open_screens();
    const QStringList before = rows_of(path_);
    const QString shown_password = password_readable ? QStringLiteral("wombat") : QString();
    const QString shown_notes = notes_readable ? QStringLiteral("wombat notes") : QString();
    QCOMPARE(shown_rows(), (QStringList{"Broken / acct", "Fine / ok"}));

    // Copy: the readable password is copied and announced; otherwise nothing at all happens.
    QCOMPARE(run([&] { Person::click_row_button(vault_->table(), 0, QStringLiteral("Copy")); }), QStringList());
    if (password_readable)
        QVERIFY(announces_copy(vault_->copy_notice(), QStringLiteral("Broken"), 30));
    else
        QVERIFY(vault_->copy_notice()->text().isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), password_readable ? shown_password : QStringLiteral("sentinel"));

    // Audit: a readable password counts (weak, and shared with Fine); an unreadable one does not.
    const AuditCounts counts = vault_->actions().audit_counts();
    QCOMPARE(counts.weak, password_readable ? 2 : 1);
    QCOMPARE(counts.reused, password_readable ? 1 : 0);

    // Search: only readable notes can match.
    Person::type(vault_->search_bar(), QStringLiteral("wombat"));
    QCOMPARE(shown_rows(), notes_readable ? QStringList{"Broken / acct"} : QStringList());
    vault_->search_bar()->clear();

    // Edit: what can be read is shown, the rest opens empty; Cancel leaves the stored texts as they were.
    QString opened;
    Person::answer_next_dialog(QStringLiteral("Cancel"), [&](QDialog* dialog) {
        if (auto* item = qobject_cast<ItemDialog*>(dialog))
            opened = dialog_text(*item);
    });
    QCOMPARE(double_click_cell(0), QStringList());
    QCOMPARE(opened, QStringList({"Broken", "acct", shown_password, shown_notes}).join('|'));
    QCOMPARE(rows_of(path_), before);

    // Saving as opened keeps what was readable and seals the rest anew as empty texts.
    Person::answer_next_dialog(QStringLiteral("Save Record"), [](QDialog*) {});
    QCOMPARE(double_click_cell(0), QStringList());
    QCOMPARE(records(), (QStringList{QStringList({"Broken", "acct", shown_password, shown_notes}).join('|'),
                                     QStringLiteral("Fine|ok|wombat|fine")}));
}

QTEST_MAIN(TestFaults)
#include "test_faults.moc"

#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/crypto/secret_string.h"
#include "core/storage/database_service.h"
#include "corvane_app.h"
#include "support/modal.h"
#include "support/person.h"
#include "ui/copy_notice.h"
#include "ui/login_view.h"
#include "ui/main_window.h"
#include "ui/settings_view.h"
#include "ui/vault_view.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using Person::click;
using Person::Credential;

namespace {

const char* const CHILD_ENV = "CORVANE_TEST_SECRETS_CHILD";
const char* const CHILD_DONE = "secrets-child: finished";

// Distinctive texts, with characters beyond Latin-1 and beyond the Basic Multilingual Plane, so
// that their UTF-8, UTF-16 and encoded forms are unmistakable wherever they turn up.
const QString MASTER = QStringLiteral("Quillon·Marrow-Ωtter 4417 ⚓");
const QString WRONG_MASTER = QStringLiteral("Brontë-Wrong-Guess 5531");

QString harbour_ledger() {
    QString ledger;
    for (int berth = 0; berth < 300; ++berth)
        ledger += QStringLiteral("Harbour ledger, berth %1 of the quiet fleet; ").arg(berth);
    return ledger;
}

// Edited later: both the first and the second values pass through the program.
const Credential OBSERVATORY{QStringLiteral("Observatory"), QStringLiteral("kepler"),
                             QStringLiteral("Saffron#Lattice-8841-é"), QStringLiteral("orbit seed: violet anvil 2290")};
const Credential OBSERVATORY_EDITED{QStringLiteral("Observatory"), QStringLiteral("kepler"),
                                    QStringLiteral("Basalt%Meridian-4409-ü"),
                                    QStringLiteral("orbit seed: indigo lathe 6618")};
// Deleted later. Its notes fill several pages, which the deletion puts on the file's free list.
const Credential FERRY{QStringLiteral("Ferry Tickets"), QStringLiteral("marin"),
                       QStringLiteral("Tangerine$Quartz-6713"), harbour_ledger(), true};
const Credential LIBRARY{QStringLiteral("Library"), QStringLiteral("ines"), QStringLiteral("🦉Nocturne-Ember-3305"),
                         QStringLiteral("stacks key: copper heron 7752")};

struct Secret {
    QString name;
    QString text;
};

QList<Secret> secrets() {
    const QString ledger = FERRY.notes;
    return {
        {"master password", MASTER},
        {"mistyped master password", WRONG_MASTER},
        {"first observatory password", OBSERVATORY.password},
        {"first observatory notes", OBSERVATORY.notes},
        {"edited observatory password", OBSERVATORY_EDITED.password},
        {"edited observatory notes", OBSERVATORY_EDITED.notes},
        {"deleted ferry password", FERRY.password},
        {"deleted ferry notes", ledger},
        {"start of the deleted ferry notes", ledger.left(40)},
        {"middle of the deleted ferry notes", ledger.mid(ledger.size() / 2, 40)},
        {"library password", LIBRARY.password},
        {"library notes", LIBRARY.notes},
    };
}

// Every byte string under which bytes could be written out: as they are, as hex and as Base64.
// Base64 of bytes inside a longer text depends on where they start within a group of three, so
// the part that depends on them alone is taken for each of the three alignments.
QList<QPair<QString, QByteArray>> encoded_forms(const QByteArray& bytes) {
    QList<QPair<QString, QByteArray>> forms{
        {"bytes", bytes},
        {"hex", bytes.toHex()},
        {"HEX", bytes.toHex().toUpper()},
        {"Base64", bytes.toBase64()},
    };
    for (int shift = 0; shift < 3; ++shift) {
        const QByteArray encoded = (QByteArray(shift, '\0') + bytes).toBase64();
        const qsizetype begin = shift ? 4 : 0;
        const qsizetype end = (shift + bytes.size()) / 3 * 4;
        if (end - begin >= 8)
            forms.append({QStringLiteral("Base64 at offset %1").arg(shift), encoded.mid(begin, end - begin)});
    }
    return forms;
}

QByteArray utf16(const QString& text, QSysInfo::Endian order) {
    QByteArray bytes;
    for (QChar ch : text) {
        const char high = char(ch.unicode() >> 8);
        const char low = char(ch.unicode() & 0xFF);
        bytes.append(order == QSysInfo::LittleEndian ? low : high);
        bytes.append(order == QSysInfo::LittleEndian ? high : low);
    }
    return bytes;
}

QList<QPair<QString, QByteArray>> forms_of(const QString& text) {
    QList<QPair<QString, QByteArray>> forms;
    for (const auto& [name, bytes] : encoded_forms(text.toUtf8()))
        forms.append({"UTF-8 " + name, bytes});
    forms.append({"UTF-16LE", utf16(text, QSysInfo::LittleEndian)});
    forms.append({"UTF-16BE", utf16(text, QSysInfo::BigEndian)});
    return forms;
}

// "<secret> as <form>" for each form found in haystack; empty when none is.
QStringList found_in(const QByteArray& haystack, const QString& name, const QList<QPair<QString, QByteArray>>& forms) {
    QStringList found;
    for (const auto& [form, bytes] : forms)
        if (haystack.contains(bytes))
            found << name + " as " + form;
    return found;
}

// ---- this process's heap, read without allocating ------------------------------------------

// Buffers outside the heap, so that looking for a text never leaves a copy of it there.
char g_maps[1 << 20];
unsigned char g_chunk[1 << 16];
char g_needle[256];
std::size_t g_needle_size = 0;

// The bounds of the main heap, from /proc/self/maps, which lists it as "[heap]".
std::pair<quintptr, quintptr> heap_bounds() {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {0, 0};
    std::size_t used = 0;
    for (ssize_t got = 1; got > 0 && used < sizeof g_maps - 1; used += std::size_t(got))
        got = ::read(fd, g_maps + used, sizeof g_maps - 1 - used);
    ::close(fd);
    g_maps[used] = '\0';
    for (char* line = g_maps; *line;) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        if (std::strstr(line, "[heap]")) {
            char* dash = nullptr;
            const quintptr low = std::strtoull(line, &dash, 16);
            const quintptr high = std::strtoull(dash + 1, nullptr, 16);
            return {low, high};
        }
        if (!end)
            break;
        line = end + 1;
    }
    return {0, 0};
}

// Whether the heap, freed chunks included, holds the needle's bytes anywhere.
bool heap_holds_needle() {
    const auto [low, high] = heap_bounds();
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || low == high)
        qFatal("the heap of this process cannot be read");
    bool found = false;
    // Steps overlap by the needle's length, so that no occurrence falls between two.
    for (quintptr at = low; at < high && !found; at += sizeof g_chunk - g_needle_size) {
        const ssize_t got = ::pread(fd, g_chunk, std::min<quintptr>(sizeof g_chunk, high - at), off_t(at));
        if (got <= 0)
            break;
        found = ::memmem(g_chunk, std::size_t(got), g_needle, g_needle_size) != nullptr;
    }
    ::close(fd);
    return found;
}

// Random letters written straight into a new buffer, with no other copy anywhere; the needle is
// a stretch from their middle, as UTF-16, away from the chunk's first bytes that the allocator
// reuses for its own bookkeeping when the buffer is freed.
QString unique_text() {
    QString text(600, Qt::Uninitialized);
    for (QChar& ch : text)
        ch = QChar(u'a' + QRandomGenerator::global()->bounded(26));
    g_needle_size = 64 * sizeof(char16_t);
    std::memcpy(g_needle, text.constData() + 200, g_needle_size);
    return text;
}

// ---- the child: the whole program, driven as a person would --------------------------------

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            return __LINE__;                                                                                           \
    } while (false)

bool wait_for(const std::function<bool()>& condition, int timeout_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeout_ms)
        QTest::qWait(10);
    return condition();
}

int add_credential(CorvaneApp& app, const Credential& credential) {
    Person::DialogSeen seen;
    Person::fill_next_credential_dialog(credential, &seen);
    click(Person::button_with_text(app.vault_view(), QStringLiteral("➕ Add New")));
    CHECK(seen.seen && seen.saved);
    return 0;
}

// Returns 0 when every step went as the person expects, otherwise the line of the failed check.
int use_the_program(CorvaneApp& app) {
    LoginView* login = app.login_view();
    CHECK(login && login->confirm_input());
    Person::type(login->pass_input(), MASTER);
    Person::type(login->confirm_input(), MASTER);
    CHECK(login->pass_input()->text() == MASTER);
    click(login->btn_action());
    // The password is hashed and checked beside the window.
    CHECK(wait_for([&] { return app.is_unlocked(); }, 60000));
    QTest::qWait(50);

    for (const Credential& credential : {OBSERVATORY, FERRY, LIBRARY})
        if (const int line = add_credential(app, credential))
            return line;
    QTableView* table = app.vault_view()->table();
    CHECK(table->model()->rowCount() == 3);

    // A word found only in the notes, which the search decrypts for every other row.
    Person::type(app.vault_view()->search_bar(), QStringLiteral("violet anvil"));
    CHECK(Person::shown_titles(table) == QStringList{OBSERVATORY.title});
    Person::retype(app.vault_view()->search_bar(), QString());
    CHECK(table->model()->rowCount() == 3);

    // The copy asks nothing; the line under the table says so.
    Person::click_row_button(table, 2, QStringLiteral("Copy"));
    CHECK(
        app.vault_view()->copy_notice()->text().startsWith(QStringLiteral("Password of %1 copied").arg(LIBRARY.title)));
    CHECK(QGuiApplication::clipboard()->text() == LIBRARY.password);

    Person::DialogSeen edited;
    Person::fill_next_credential_dialog(OBSERVATORY_EDITED, &edited);
    Person::click_row_button(table, 0, QStringLiteral("Edit"));
    CHECK(edited.saved && edited.shown.password == OBSERVATORY.password && edited.shown.notes == OBSERVATORY.notes);

    Modal::BoxSeen question;
    Modal::answer_box(&question, QMessageBox::Yes);
    Person::click_row_button(table, 1, QStringLiteral("Delete"));
    CHECK(question.title == QStringLiteral("Delete Record"));
    CHECK(table->model()->rowCount() == 2);

    QString report;
    Person::answer_next_dialog(QStringLiteral("Got it"), [&](QDialog* dialog) { report = dialog->windowTitle(); });
    click(Person::button_with_text(app.vault_view(), QStringLiteral("🛡️ Audit")));
    CHECK(report == QStringLiteral("Security Health Check"));

    MainWindow* window = app.main_window();
    click(window->btn_settings());
    QTest::keyClick(app.settings_view()->combo_theme(), Qt::Key_Down);
    Modal::BoxSeen safe;
    Modal::answer_box(&safe);
    click(Person::button_with_text(app.settings_view(), QStringLiteral("Apply Configuration Changes")));
    CHECK(safe.title == QStringLiteral("Safe"));

    click(window->btn_logout());
    CHECK(!app.is_unlocked());
    login = app.login_view();
    Person::type(login->pass_input(), WRONG_MASTER);
    Modal::BoxSeen refused;
    Modal::answer_box(&refused);
    click(login->btn_action());
    // Refused once the check is over, with the box answered by then.
    CHECK(wait_for([&] { return !login->busy(); }, 60000));
    CHECK(refused.title == QStringLiteral("Error") && !app.is_unlocked());
    Person::type(login->pass_input(), MASTER);
    QTest::keyClick(login->pass_input(), Qt::Key_Return);
    CHECK(wait_for([&] { return app.is_unlocked(); }, 60000));
    QTest::qWait(50);

    // Left alone until the lock timer runs out (shortened), then a while longer.
    app.lock_timer()->start(30);
    CHECK(wait_for([&] { return !app.is_unlocked(); }));
    QTest::qWait(200);
    return 0;
}

// The program as main() runs it, with a person at the keyboard; the window is closed at the end.
int run_child(int& argc, char** argv, const QString& dir) {
    if (!QDir::setCurrent(dir))
        return 2;
    CorvaneApp app(argc, argv);
    int failed_line = -1;
    QTimer::singleShot(0, app.app(), [&] {
        failed_line = use_the_program(app);
        app.main_stack()->close();
    });
    // Should the person get stuck in a window that never opened, the run ends anyway.
    QTimer::singleShot(120000, app.app(), [] { QCoreApplication::exit(3); });
    const int status = app.run();
    if (failed_line == 0)
        std::fprintf(stderr, "%s\n", CHILD_DONE);
    else
        std::fprintf(stderr, "secrets-child: check failed at line %d\n", failed_line);
    return failed_line == 0 ? status : 1;
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void program_output_holds_no_secret();
    void files_of_the_vault_hold_no_plaintext_secret();
    void secret_text_leaves_no_trace_data();
    void secret_text_leaves_no_trace();
    void a_shared_text_is_released_untouched_data();
    void a_shared_text_is_released_untouched();
    void moves_leave_the_source_empty();

private:
    // The session key of the vault the child made, from the stored salt.
    SecureBytes session_key() const {
        DatabaseService db(dir_.filePath("vault.db"));
        const std::optional<QByteArray> salt = Base64::decode(db.get_user().value().salt);
        return EncryptionService::derive_key(MASTER, salt.value());
    }

    QTemporaryDir dir_;
    int exit_code_ = -1;
    QByteArray out_;
    QByteArray err_;
};

void TestSecrets::initTestCase() {
    QVERIFY(dir_.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(CHILD_ENV, dir_.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForFinished(180000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    exit_code_ = child.exitCode();
    out_ = child.readAllStandardOutput();
    err_ = child.readAllStandardError();
    QVERIFY2(exit_code_ == 0 && err_.contains(CHILD_DONE), err_.constData());
}

void TestSecrets::program_output_holds_no_secret() {
    const QByteArray output = out_ + err_;
    QStringList found;
    for (const Secret& secret : secrets())
        found << found_in(output, secret.name, forms_of(secret.text));
    const SecureBytes key = session_key();
    found << found_in(output, "session key",
                      encoded_forms(QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()))));
    QVERIFY2(found.isEmpty(), qPrintable(found.join("; ")));

    // Both channels were really read: the program's one console line, and the child's own note.
    QCOMPARE(out_, QByteArray("Vault auto-locked due to inactivity.\n"));
    QVERIFY(err_.contains(CHILD_DONE));
}

void TestSecrets::files_of_the_vault_hold_no_plaintext_secret() {
    const QString path = dir_.filePath("vault.db");
    DatabaseService db(path);
    const SecureBytes key = session_key();

    // The person's changes are in the file: the edit replaced both values, the ferry is gone.
    const std::vector<VaultItem> items = db.get_vault_items(db.get_user().value().id);
    QCOMPARE(items.size(), std::size_t(2));
    QCOMPARE(items[0].title, OBSERVATORY.title);
    QCOMPARE(EncryptionService::decrypt(items[0].password_encrypted, &key), OBSERVATORY_EDITED.password);
    QCOMPARE(EncryptionService::decrypt(items[0].notes_encrypted, &key), OBSERVATORY_EDITED.notes);
    QCOMPARE(items[1].title, LIBRARY.title);
    QCOMPARE(EncryptionService::decrypt(items[1].password_encrypted, &key), LIBRARY.password);
    // The deleted notes' pages are free pages now, still part of the file that is scanned.
    QVERIFY(SQLite::Database(path.toStdString()).execAndGet("PRAGMA freelist_count").getInt() > 0);

    // Every file the program left behind, byte for byte (the vault, and a journal if one remains).
    QByteArray bytes;
    QStringList files;
    QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        files << QFileInfo(file).fileName();
        bytes += file.readAll() + QByteArray(8, '\0');
    }
    QVERIFY2(files.contains("vault.db"), qPrintable(files.join(", ")));

    // Titles, accounts and sealed fields are plain text by design: the scan does see them.
    for (const QString& plain : {OBSERVATORY.title, OBSERVATORY.username, LIBRARY.title, LIBRARY.username})
        QVERIFY2(bytes.contains(plain.toUtf8()), qPrintable(plain));
    QVERIFY(bytes.contains(items[0].password_encrypted.value().toUtf8()));
    QVERIFY(bytes.contains(items[1].notes_encrypted.value().toUtf8()));

    QStringList found;
    for (const Secret& secret : secrets())
        found << found_in(bytes, secret.name, forms_of(secret.text));
    found << found_in(bytes, "session key",
                      encoded_forms(QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()))));
    QVERIFY2(found.isEmpty(), qPrintable(found.join("; ")));
}

namespace {
enum class End { Wiped, Destroyed, AssignedOver, MovedInto, PlainTextDestroyed };
} // namespace

// Every way a held secret ends, against a plain text that is only freed: the heap then still
// holds it, so the look would find a secret that was not overwritten.
void TestSecrets::secret_text_leaves_no_trace_data() {
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("left");
    QTest::newRow("wipe()") << End::Wiped << false;
    QTest::newRow("destruction") << End::Destroyed << false;
    QTest::newRow("another text assigned over it") << End::AssignedOver << false;
    QTest::newRow("moved into a holder that goes") << End::MovedInto << false;
    QTest::newRow("a plain QString, freed") << End::PlainTextDestroyed << true;
}

void TestSecrets::secret_text_leaves_no_trace() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer keeps freed memory in a quarantine of its own, outside the heap looked at");
#endif
    QFETCH(End, end);
    QFETCH(bool, left);
    QString text = unique_text();
    QVERIFY(heap_holds_needle());
    switch (end) {
    case End::Wiped: {
        SecretString secret(std::move(text));
        secret.wipe();
        QVERIFY(secret.isEmpty());
        break;
    }
    case End::Destroyed: {
        const SecretString secret(std::move(text));
        break;
    }
    case End::AssignedOver: {
        SecretString secret(std::move(text));
        secret = SecretString(QStringLiteral("the next text"));
        QCOMPARE(secret.text(), QStringLiteral("the next text"));
        break;
    }
    case End::MovedInto: {
        SecretString secret(std::move(text));
        { const SecretString holder(std::move(secret)); }
        break;
    }
    case End::PlainTextDestroyed: {
        const QString plain_text = std::move(text);
        break;
    }
    }
    QCOMPARE(heap_holds_needle(), left);
}

// A secret copied from a text someone else holds (a field's, the clipboard's) shares its buffer:
// writing to it would only make a copy, so the secret lets go and the other text stays as it was.
void TestSecrets::a_shared_text_is_released_untouched_data() {
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("wipe()") << false;
    QTest::newRow("destruction") << true;
}

void TestSecrets::a_shared_text_is_released_untouched() {
    QFETCH(bool, destroyed);
    const QString others = unique_text();
    const QChar* buffer = others.constData();
    {
        SecretString secret{QString(others)};
        QVERIFY(secret.text().isSharedWith(others));
        if (!destroyed) {
            secret.wipe();
            QVERIFY(secret.isEmpty());
        }
    }
    QCOMPARE(others.constData(), buffer);
    QVERIFY(others.isDetached());
    QCOMPARE(std::memcmp(others.constData() + 200, g_needle, g_needle_size), 0);

    // copy() makes a buffer of its own, which goes with its holder alone.
    SecretString original{QString(others)};
    {
        SecretString copied = original.copy();
        QVERIFY(!copied.text().isSharedWith(original.text()));
        QCOMPARE(copied.text(), others);
    }
    QCOMPARE(original.text(), others);
}

void TestSecrets::moves_leave_the_source_empty() {
    SecretString first(QString::fromUtf8("moved secret"));
    const QChar* buffer = first.text().constData();
    SecretString second(std::move(first));
    QVERIFY(first.isEmpty() && first.text().isNull());
    // The buffer itself moved: no copy was left to wipe.
    QCOMPARE(second.text().constData(), buffer);

    SecretString third(QString::fromUtf8("overwritten"));
    third = std::move(second);
    QVERIFY(second.isEmpty() && second.text().isNull());
    QCOMPARE(third.text().constData(), buffer);
    QCOMPARE(third.text(), QStringLiteral("moved secret"));
}

int main(int argc, char** argv) {
    const QString child_dir = qEnvironmentVariable(CHILD_ENV);
    if (!child_dir.isEmpty())
        return run_child(argc, argv, child_dir);
    QApplication app(argc, argv);
    TestSecrets test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_secrets.moc"

/*
 * Runs the vault's history, merge, conflict-copy and file-replacement code against real SQLite
 * files in temporary folders. A typical test makes a vault under a cheaply hashed password, copies
 * the file, edits the copies as different machines, merges them, and compares the decrypted result
 * with what the edits should have left. Which machine a session acts as, and where backups go,
 * come from two environment variables, which are state shared by the whole process, so tests must
 * set them before the work they are meant for. Most checks go through a second session or a raw
 * connection, so that they see what reached the disk and not what a session holds in memory.
 */
#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/storage/database_service.h"
#include "core/sync/conflict_copy.h"
#include "core/sync/pre_merge_backup.h"
#include "core/sync/sync_store.h"
#include "core/sync/vault_merge.h"
#include "core/vault.h"
#include "support/cheap_owner.h"
#include "support/unlocked_vault.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

// The fixtures' usual password. Tests that need a second one name it themselves, so a vault that
// opens with this one has kept its first owner record.
const QString MASTER = QStringLiteral("one master for all");

// One vault file opened the way the window opens it.
struct Opened {
    // The order matters: members are destroyed last to first, so the vault goes before the service
    // that unlocked it, and both go before the database, which the authentication service was
    // given by reference.
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<Vault> vault;
};

// Goes through the real unlock, so it also records a login and thereby writes to the file. A null
// result means the password was refused; several tests rely on that to show that an old password
// no longer opens a file.
std::unique_ptr<Opened> open_vault(const QString& path, const QString& password) {
    auto opened = std::make_unique<Opened>();
    opened->db = std::make_unique<DatabaseService>(path);
    opened->auth = std::make_unique<AuthService>(*opened->db);
    opened->vault = opened->auth->unlock(password);
    if (!opened->vault)
        return nullptr;
    return opened;
}

// A new master password through the vault's own two steps, with the cheap hash the fixtures use.
void change_password(Vault& vault, DatabaseService& db, const QString& new_password) {
    // The salt takes part twice, in the hash and in the derived key, so both must come from the
    // same call. The plan also carries the hash now in the file, next to the new one. The session
    // held by `vault` goes on after this under the new key.
    const auto [new_hash, new_salt] = CheapOwner::hash(new_password);
    RekeyPlan plan{db.get_user()->master_password_hash, new_hash, new_salt,
                   EncryptionService::derive_key(new_password, Base64::decode(new_salt).value())};
    vault.apply_rekey(std::move(plan));
}

// Each machine keeps its id in a configuration folder of its own.
class Machines {
public:
    // The folders are held by pointer because a temporary folder object cannot be copied. They are
    // deleted together with this object, so it must outlive the sessions that use them.
    explicit Machines(int count) {
        for (int i = 0; i < count; ++i)
            folders_.push_back(std::make_unique<QTemporaryDir>());
    }
    // Changes the environment of the whole process, not of one vault: with two sessions open, call
    // it again before each turns to its own edits. A number outside the count given to the
    // constructor throws.
    void use(int machine) const { qputenv("XDG_CONFIG_HOME", folders_.at(machine)->path().toUtf8()); }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> folders_;
};

// A copy does not overwrite an existing target, so the target is removed first. That removal may
// find nothing, which is fine; a real failure shows in the copy and stops the test with an
// exception instead of letting it compare the wrong files.
void copy_file(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy the test vault");
}

// What a person can see of a file: every credential with its history, in the clear, and the
// removal records; sorted, so that files written in different orders compare equal.
QStringList canonical(Vault& vault, const QString& path) {
    // Text is compared after decryption because the same credential has different ciphertext under
    // different keys. The vault must therefore be unlocked with the password in force, and `path`
    // must be the file it was opened from, since the removal records are read from there.
    QStringList lines;
    for (const VaultItem& item : vault.records()) {
        // A field that does not decrypt becomes a visible marker, so a version left sealed under a
        // wrong key makes the comparison fail with a readable difference.
        const auto open = [](const std::optional<SecretString>& text) {
            return text ? text->text() : QStringLiteral("<unreadable>");
        };
        // The password stands between two bars here and in the history part below, for example
        // "alpha|user|pw 7|edit 0 <= [1234 alpha|alpha pw|]". The random merge test depends on
        // this: it looks for "|pw 7|", which does not match "|pw 70|".
        QString line = item.title + u'|' + item.username.value_or(QString()) + u'|' + open(vault.password_of(item)) +
                       u'|' + open(vault.notes_of(item)) + QStringLiteral(" <=");
        // The three texts are filled in by one call, so a percent sign in a title or password is
        // not taken for a placeholder by a later call. The order of the history is kept as the
        // vault gives it, so files that order it differently do not compare equal.
        for (const CredentialVersion& version : vault.history(item))
            line += QStringLiteral(" [%1 %2|%3|%4]")
                        .arg(version.clock.micros)
                        .arg(version.title, open(vault.password_of(version)), open(vault.notes_of(version)));
        lines << line;
    }
    // Removal records are not part of what the vault lists, so they are read over a separate
    // read-only connection. The table may be missing, because a file gets its side tables only
    // when something is first written through the vault.
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
    if (raw.tableExists("sync_removals")) {
        SQLite::Statement removals(raw, "SELECT hex(identity), clock_micros, clock_machine FROM sync_removals");
        while (removals.executeStep())
            lines << QStringLiteral("removed %1 at %2 %3")
                         .arg(removals.getColumn(0).getText())
                         .arg(removals.getColumn(1).getInt64())
                         .arg(removals.getColumn(2).getText());
    }
    lines.sort();
    return lines;
}

// Sorted by name, so that two lists taken at different times can be compared directly. The read
// goes around the database service and does not itself add a table.
QStringList table_names(const QString& path) {
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(raw, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    QStringList names;
    while (query.executeStep())
        names << QString::fromUtf8(query.getColumn(0).getText());
    return names;
}

// What the scripts did, in the order they did it (the clocks' order on one test machine).
struct Event {
    // Position in one count shared by the three copies. A change of master password uses up a
    // number without leaving an event, so the numbers in a list of events can have gaps.
    int sequence = 0;
    // The title, which serves as the key when events are grouped. This works because the scripts
    // give each credential a title of its own and keep it in edits.
    QString credential;
    bool removal = false;
    // Empty for a removal. Otherwise it is unique in the run, so finding it in the merged file
    // proves that this very version survived.
    QString password;
};

} // namespace

// Qt Test runs the private slots in the order of declaration, with `initTestCase` once before the
// others. A slot ending in `_data` fills the table for the slot of the same name, which then runs
// once for each row.
class TestSync : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void edits_keep_history_newest_first();
    void restore_makes_a_version_current_again();
    void history_keeps_the_newest_twenty();
    void history_is_sealed_and_follows_a_new_master_password();
    void file_without_side_tables_opens_as_before();

    void reading_some_matches_reading_all_data();
    void reading_some_matches_reading_all();
    void merge_is_commutative_associative_and_idempotent_data();
    void merge_is_commutative_associative_and_idempotent();
    void removal_beats_older_versions_and_loses_to_newer();
    void older_file_without_side_tables_on_both_machines();
    void copy_under_another_master_password_data();
    void copy_under_another_master_password();

    void conflict_copy_names_data();
    void conflict_copy_names();
    void conflict_copies_merged_and_removed_data();
    void conflict_copies_merged_and_removed();
    void unrelated_vault_is_imported_as_before();
    void pre_merge_copies_are_private_and_ten_at_most();
    void syncthing_folder_ignores_the_companions();

    void file_replaced_under_the_open_window();
    void file_replaced_by_a_copy_under_another_master_password();
    void write_racing_a_replacement_reaches_the_new_file_data();
    void write_racing_a_replacement_reaches_the_new_file();

private:
    // Receives the backups made before merges for the whole run, so they stay out of the real
    // state folder. One test swaps in a folder of its own and puts this one back at its end.
    QTemporaryDir state_;
    // Three machines, numbered 0 to 2, as many as the copies in the random merge test.
    Machines machines_{3};
};

// Both variables must point into temporary folders before the first vault is opened. Tests that do
// not choose a machine go on with the one chosen last.
void TestSync::initTestCase() {
    qputenv("XDG_STATE_HOME", state_.path().toUtf8());
    machines_.use(0);
}

// History holds replaced versions, not the current one: a new credential has none, and two edits
// leave two entries, "pw-second" and then "pw-first", while "pw-third" is current.
void TestSync::edits_keep_history_newest_first() {
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    const qint64 id = vault.add(plain("Mail", "me", "pw-first", "notes-one"));
    QVERIFY(vault.history(*vault.record(id)).empty());
    // Each update is given the record as just read. An item read before an earlier update counts
    // as changed elsewhere and would be refused.
    QCOMPARE(vault.update(*vault.record(id), plain("Mail", "me", "pw-second", "notes-two")), WriteOutcome::Written);
    QCOMPARE(vault.update(*vault.record(id), plain("Mail box", "me", "pw-third", "notes-three")),
             WriteOutcome::Written);
    const std::vector<CredentialVersion> history = vault.history(*vault.record(id));
    QCOMPARE(history.size(), std::size_t(2));
    QCOMPARE(history[0].title, QStringLiteral("Mail"));
    QCOMPARE(vault.password_of(history[0])->text(), QStringLiteral("pw-second"));
    QCOMPARE(vault.notes_of(history[0])->text(), QStringLiteral("notes-two"));
    QCOMPARE(vault.password_of(history[1])->text(), QStringLiteral("pw-first"));
    // Strictly greater: two edits made within moments of each other must still get different
    // clocks, as the merge puts versions in order by them.
    QVERIFY(history[0].clock > history[1].clock);
    // The side tables hold no secret in the clear.
    const QByteArray bytes = read_file(file.path());
    // A search of the file's raw bytes finds a leak in whichever table it lies, including one this
    // test does not know.
    for (const char* secret : {"pw-first", "pw-second", "notes-one", "notes-two"})
        QVERIFY2(!bytes.contains(secret), secret);
}

void TestSync::restore_makes_a_version_current_again() {
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    const qint64 id = vault.add(plain("Bank", "anna", "old pin", "old notes"));
    vault.update(*vault.record(id), plain("Bank", "anna", "new pin", "new notes"));
    const CredentialVersion old = vault.history(*vault.record(id)).front();
    // Restoring is a write like an edit, so the version it replaces goes into history: the list
    // grows from one entry to two, with "new pin" first. "old pin" stays in the list although its
    // content is current again.
    QCOMPARE(vault.restore(*vault.record(id), old), WriteOutcome::Written);
    QCOMPARE(describe(file.credentials()), QStringList{"Bank|anna|old pin|old notes"});
    const std::vector<CredentialVersion> history = vault.history(*vault.record(id));
    QCOMPARE(history.size(), std::size_t(2));
    QCOMPARE(vault.password_of(history[0])->text(), QStringLiteral("new pin"));
    QCOMPARE(vault.password_of(history[1])->text(), QStringLiteral("old pin"));
    // A record changed meanwhile is not overwritten.
    const VaultItem stale = *vault.record(id);
    // The row is still as `stale` was read, so this update goes through and makes `stale` out of
    // date. The restore below then starts from an outdated record and must report that without
    // writing.
    vault.update(stale, plain("Bank", "anna", "newest", ""));
    QCOMPARE(vault.restore(stale, old), WriteOutcome::ChangedElsewhere);
}

void TestSync::history_keeps_the_newest_twenty() {
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    const qint64 id = vault.add(plain("Often", "me", "v0"));
    // The add and 25 edits make v0 to v25. With v25 current, v0 to v24 have been replaced, and the
    // newest twenty of those are v24 down to v5, so v0 to v4 must have been dropped.
    for (int i = 1; i <= 25; ++i)
        vault.update(*vault.record(id), plain("Often", "me", QStringLiteral("v%1").arg(i)));
    const std::vector<CredentialVersion> history = vault.history(*vault.record(id));
    QCOMPARE(history.size(), VaultMerge::HISTORY_KEPT);
    QCOMPARE(vault.password_of(history.front())->text(), QStringLiteral("v24"));
    QCOMPARE(vault.password_of(history.back())->text(), QStringLiteral("v5"));
}

void TestSync::history_is_sealed_and_follows_a_new_master_password() {
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    const qint64 id = vault.add(plain("Site", "me", "before", "note before"));
    vault.update(*vault.record(id), plain("Site", "me", "after", "note after"));
    // The old salt has to be read now, because the change of password replaces it in the file and
    // the old key could not be derived afterwards.
    const QByteArray old_salt = Base64::decode(file.db().get_user()->salt).value();
    change_password(vault, file.db(), QStringLiteral("a new master"));
    // A second session, opened from the file with the new password, shows that the history was
    // sealed again on disk. The session that made the change could still read it from what it
    // holds in memory.
    const std::unique_ptr<Opened> again = open_vault(file.path(), QStringLiteral("a new master"));
    QVERIFY(again);
    const std::vector<CredentialVersion> history = again->vault->history(*again->vault->record(id));
    QCOMPARE(history.size(), std::size_t(1));
    QCOMPARE(again->vault->password_of(history[0])->text(), QStringLiteral("before"));
    QCOMPARE(again->vault->notes_of(history[0])->text(), QStringLiteral("note before"));
    // The key of the old password opens nothing in history any more.
    const SecureBytes old_key = EncryptionService::derive_key(MASTER, old_salt);
    // Decryption under a key that does not fit gives an empty result. That shows the stored
    // history really was sealed anew, not merely made readable through the new session.
    QVERIFY(!EncryptionService::decrypt(history[0].password_encrypted, &old_key));
}

void TestSync::file_without_side_tables_opens_as_before() {
    QTemporaryDir dir;
    const QString path = dir.filePath("vault.db");
    {
        // The block ends the connection before the table names are read, so the list shows the
        // file as a program without side tables would leave it.
        DatabaseService db(path);
        CheapOwner::create(db, MASTER);
    }
    const QStringList four = table_names(path);
    std::unique_ptr<Opened> opened = open_vault(path, MASTER);
    QVERIFY(opened);
    // Unlock, listing, history and conflict look-ups read only: the file stays as it was, but
    // for the last login the unlock records.
    opened->vault->list();
    QVERIFY(opened->vault->conflict_copies().empty());
    QCOMPARE(table_names(path), four);
    QCOMPARE(opened->db->side_tables(), QStringList());

    const qint64 id = opened->vault->add(plain("First", "me", "secret one", "notes one"));
    opened->vault->update(*opened->vault->record(id), plain("First", "me", "secret two", "notes two"));
    // The first write through the vault brings the four side tables. The list has to match
    // exactly, so a further side table must be added here as well.
    QCOMPARE(opened->db->side_tables(),
             (QStringList{"sync_credentials", "sync_history", "sync_owner", "sync_removals"}));
    // A program that reads only the four tables still reads every credential, and the version
    // row stays 1.
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement items(raw, "SELECT title, password_encrypted FROM vault_items");
    QVERIFY(items.executeStep());
    // Derives the key from the password and the salt in the file and decrypts the column directly,
    // as a program that knows nothing of the side tables would.
    const SecureBytes key = EncryptionService::derive_key(MASTER, Base64::decode(opened->db->get_user()->salt).value());
    QCOMPARE(*EncryptionService::decrypt(QString::fromUtf8(items.getColumn(1).getText()), &key),
             QStringLiteral("secret two"));
    // One row in total: the replaced version "secret one" lies in a side table, where a program
    // reading only `vault_items` does not take it for a second credential.
    QVERIFY(!items.executeStep());
    QCOMPARE(raw.execAndGet("SELECT db_version FROM meta").getInt(), 1);
}

// Each row gives an SQL statement run behind the vault's back, and whether a live row without a
// clock of its own must result. The statements rely on the test's setup: rows 1 to 3 are live, row
// 1 has two older versions, and row 4 has been removed.
void TestSync::reading_some_matches_reading_all_data() {
    QTest::addColumn<QString>("tweak");
    QTest::addColumn<bool>("unclocked_rows");
    QTest::newRow("as this program wrote it") << QString() << false;
    QTest::newRow("a row changed by another program")
        << "UPDATE vault_items SET title = 'Changed' WHERE id = 2" << true;
    // Row 3 leaves only its side row behind. The expected value is false because the test counts
    // credentials that still have a row.
    QTest::newRow("a row removed by another program") << "DELETE FROM vault_items WHERE id = 3" << false;
    // The SELECT has no WHERE, so it adds one "Plain" row for each of the three live rows. They
    // share title, user name and times, yet the partial reads must still find as many credentials
    // as the full read.
    QTest::newRow("rows added by another program")
        << "INSERT INTO vault_items (user_id, title, username, password_encrypted, created_at, updated_at) SELECT "
           "user_id, 'Plain', 'p', password_encrypted, '2026-01-02 03:04:05', '2026-01-02 03:04:05' FROM vault_items"
        << true;
    // Its side row names a row that is there, only not the owner's: no removal.
    QTest::newRow("a row given to another owner by hand")
        << "UPDATE vault_items SET user_id = 99 WHERE id = 2" << false;
    // Only this one side table goes; the history and the removals stay. Even with part of the
    // records missing, the partial reads must agree with the full one, and the rows left count as
    // unclocked.
    QTest::newRow("no side tables") << "DROP TABLE sync_credentials" << true;
}

// A merge reads whole only the clocks of both copies, and the fields of just the credentials in
// which they differ: both reads of a credential must find what reading the file whole finds.
void TestSync::reading_some_matches_reading_all() {
    QFETCH(QString, tweak);
    QFETCH(bool, unclocked_rows);
    UnlockedVault file(MASTER);
    Vault& vault = file.vault();
    for (int i = 0; i < 4; ++i)
        vault.add(plain(QStringLiteral("Site %1").arg(i), "me", QStringLiteral("pw %1").arg(i), "n"));
    // Two edits and one removal give the reads a credential with history, one with a removal
    // record and two plain ones to agree on.
    vault.update(*vault.record(1), plain("Site 0", "me", "pw 0 again", "n"));
    vault.update(*vault.record(1), plain("Site 0", "me", "pw 0 third", "n"));
    vault.remove(*vault.record(4));
    if (!tweak.isEmpty()) {
        // The connection closes with this block, so the change is committed and its lock is gone
        // before the reads below start.
        SQLite::Database raw(file.path().toStdString(), SQLite::OPEN_READWRITE);
        raw.exec(tweak.toStdString());
    }
    // Reduces a credential to its clocks, since an outline carries no fields to compare. The
    // machine belongs to it: two versions with equal times from different machines are different
    // versions.
    const auto clocks_of = [](const TrackedCredential& credential) {
        QStringList clocks;
        for (const CredentialVersion& version : credential.versions)
            clocks << QStringLiteral("%1/%2").arg(version.clock.micros).arg(version.clock.machine);
        if (credential.removed)
            clocks << QStringLiteral("removed %1").arg(credential.removed->micros);
        return clocks.join(u' ');
    };
    // Compares the encrypted fields as stored. Both reads come from the same file, so equal
    // content means equal ciphertext and no key is needed. A missing row shows as -1.
    const auto whole_of = [&](const TrackedCredential& credential) {
        QString text = clocks_of(credential) + (credential.clocked ? " clocked" : " unclocked") +
                       QStringLiteral(" row %1").arg(credential.item_id.value_or(-1));
        for (const CredentialVersion& version : credential.versions)
            text += u'|' + version.title + u'|' + version.username.value_or("-") + u'|' +
                    version.password_encrypted.value_or("-") + u'|' + version.notes_encrypted.value_or("-");
        return text;
    };
    // The three reads share one connection, so they look at the same file. A failing check inside
    // the callback returns from the callback only; as nothing follows the call, the test still
    // ends there.
    DatabaseService::read_file(file.path(), [&](SQLite::Database& conn) {
        const qint64 owner = vault.user_id();
        const SyncState whole = SyncStore::read(conn, owner);
        const SyncState outline = SyncStore::outline(conn, owner);
        std::set<QByteArray> identities;
        for (const auto& [identity, credential] : outline.credentials)
            identities.insert(identity);
        // Asks for the identities the outline found, which is all of them, so the result must
        // match the full read field by field. In a merge the set would be smaller.
        const SyncState some = SyncStore::read_some(conn, owner, outline, identities);
        // Equal sizes, together with the look-up of each identity below, prove that the sets of
        // credentials are the same: nothing is missing and nothing is extra.
        QCOMPARE(outline.credentials.size(), whole.credentials.size());
        QCOMPARE(some.credentials.size(), whole.credentials.size());
        for (const auto& [identity, credential] : whole.credentials) {
            QVERIFY(outline.credentials.contains(identity));
            QCOMPARE(clocks_of(outline.credentials.at(identity)), clocks_of(credential));
            QCOMPARE(outline.credentials.at(identity).clocked, credential.clocked);
            QCOMPARE(whole_of(some.credentials.at(identity)), whole_of(credential));
        }
        // A copy alike in every clock differs only where a row has no clock of its own yet.
        std::set<QByteArray> unclocked;
        for (const auto& [identity, credential] : whole.credentials)
            if (credential.item_id && !credential.clocked)
                unclocked.insert(identity);
        // Comparing an outline with itself leaves no difference in clocks, so what remains is
        // exactly the live rows without a clock. A merge has to look at those in full, because
        // their clocks cannot show a change.
        QCOMPARE(VaultMerge::touched(outline, outline), unclocked);
        QCOMPARE(!unclocked.empty(), unclocked_rows);
    });
}

// Fixed seeds instead of random ones: a failure names its seed, and running that row again repeats
// the same choices.
void TestSync::merge_is_commutative_associative_and_idempotent_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Three copies of one ancestor edited apart by random scripts, then merged in every order.
void TestSync::merge_is_commutative_associative_and_idempotent() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    int sequence = 0;
    std::vector<Event> events;
    // The password in force on each copy, and the last change of master password of all.
    std::array<QString, 3> passwords{MASTER, MASTER, MASTER};
    int last_rekey = -1;
    QString newest_password = MASTER;

    const QString ancestor = dir.filePath("ancestor.db");
    {
        // The rows are added in a set order, so the events get numbers 0 for "legacy" and 1 to 3
        // for "alpha", "beta" and "gamma".
        DatabaseService db(ancestor);
        CheapOwner::create(db, MASTER);
        // One row written by a program that keeps no side tables.
        const SecureBytes key = EncryptionService::derive_key(MASTER, Base64::decode(db.get_user()->salt).value());
        // Written through the database service and not through a vault, so the row gets no side
        // row. The three copies later have to recognise it as the same credential without a stored
        // identity.
        db.add_vault_item(db.get_user()->id,
                          NewVaultItem{"legacy", "old", EncryptionService::encrypt("legacy pw", &key),
                                       EncryptionService::encrypt("", &key)});
        events.push_back({sequence++, "legacy", false, "legacy pw"});
        machines_.use(0);
        std::unique_ptr<Opened> opened = open_vault(ancestor, MASTER);
        for (const char* title : {"alpha", "beta", "gamma"}) {
            opened->vault->add(plain(title, "user", QStringLiteral("%1 pw").arg(title)));
            events.push_back({sequence++, title, false, QStringLiteral("%1 pw").arg(title)});
        }
    }
    std::array<QString, 3> copies;
    // The ancestor's session and connection ended with the block above, so a plain file copy takes
    // a complete vault. From here on the three files share their identities but are edited apart.
    for (int m = 0; m < 3; ++m) {
        copies[m] = dir.filePath(QStringLiteral("copy%1.db").arg(m));
        copy_file(ancestor, copies[m]);
    }

    // The copies are scripted one after another, not in turns, so the sequence numbers follow the
    // clocks: copy 0 takes 4 to 9, copy 1 takes 10 to 15 and copy 2 takes 16 to 21. An edit on
    // copy 2 is thus newer than a removal on copy 0.
    for (int m = 0; m < 3; ++m) {
        machines_.use(m);
        std::unique_ptr<Opened> opened = open_vault(copies[m], passwords[m]);
        QVERIFY(opened);
        Vault& vault = *opened->vault;
        // Six steps on three copies make at most 18 edits of one credential, fewer than the twenty
        // older versions that history keeps. With many more steps, trimming could drop a version
        // that the check at the end looks for.
        for (int step = 0; step < 6; ++step) {
            // Read again at each step, so that the item picked is current and its update or
            // removal is not refused as changed elsewhere.
            std::vector<VaultItem> live = vault.records();
            // A draw from 0 to 19: 0 to 3 adds, 4 to 14 edits, 15 to 17 removes, 18 and 19 change
            // the master password. An empty vault adds whatever was drawn, so the branches that
            // pick an item have at least one to pick from.
            const int choice = static_cast<int>(random.bounded(20));
            if (choice < 4 || live.empty()) {
                const QString title = QStringLiteral("added-%1-%2").arg(m).arg(step);
                // The running number makes the password unique over the three copies, so that it
                // can stand for its version in the final check.
                const QString password = QStringLiteral("pw %1").arg(sequence);
                vault.add(plain(title, "someone", password));
                events.push_back({sequence++, title, false, password});
            } else if (choice < 15) {
                const VaultItem item = live[random.bounded(static_cast<quint32>(live.size()))];
                const QString password = QStringLiteral("pw %1").arg(sequence);
                // The title is passed on unchanged, because the events are grouped by it.
                QCOMPARE(vault.update(item, plain(item.title, "user", password, QStringLiteral("edit %1").arg(m))),
                         WriteOutcome::Written);
                events.push_back({sequence++, item.title, false, password});
            } else if (choice < 18) {
                const VaultItem item = live[random.bounded(static_cast<quint32>(live.size()))];
                QCOMPARE(vault.remove(item), WriteOutcome::Written);
                events.push_back({sequence++, item.title, true, QString()});
            } else {
                passwords[m] = QStringLiteral("master of %1 at %2").arg(m).arg(sequence++);
                change_password(vault, *opened->db, passwords[m]);
                last_rekey = m;
                // Overwritten by each later change. As the copies are scripted in order of time,
                // the last value is the newest change of all three, and the first password remains
                // if no script made one.
                newest_password = passwords[m];
            }
        }
    }
    Q_UNUSED(last_rekey);

    // Every order of the three copies, and each pair in both directions.
    std::array<int, 3> order{0, 1, 2};
    // Set by the first order and compared with the others, so the six orders must all give the
    // same content, history and removal records.
    std::optional<QStringList> expected;
    int round = 0;
    // The order starts sorted, which the permutation step needs in order to visit all six
    // arrangements and then stop.
    do {
        // Each round works on a fresh copy of its first file, because the merge writes into it and
        // later rounds have to start from the same three.
        const QString target = dir.filePath(QStringLiteral("merged%1.db").arg(round++));
        copy_file(copies[order[0]], target);
        machines_.use(order[0]);
        std::unique_ptr<Opened> opened = open_vault(target, passwords[order[0]]);
        QVERIFY(opened);
        // Each copy is opened with its own password, which may differ from the session's. The
        // first merge can already move the session to another key, and the second has to work from
        // there.
        opened->vault->merge_file(copies[order[1]], passwords[order[1]]);
        const MergeReport last = opened->vault->merge_file(copies[order[2]], passwords[order[2]]);
        Q_UNUSED(last);
        // Merging the same copy again changes nothing.
        const QStringList once = canonical(*opened->vault, target);
        // Both checks are needed: the count says that the merge reports no change, the comparison
        // says that it made none.
        QCOMPARE(opened->vault->merge_file(copies[order[2]], passwords[order[2]]).changes(), 0);
        QCOMPARE(canonical(*opened->vault, target), once);
        // Closes the session, so that the state compared between the orders is read from the file
        // by a new unlock.
        opened.reset();
        // Sealed under the master password changed last.
        std::unique_ptr<Opened> reopened = open_vault(target, newest_password);
        // The newest password must win in whichever order the copies came, even when the copy that
        // carries it was merged first and an older change came after.
        QVERIFY2(reopened, qPrintable(QStringLiteral("seed %1: not under the newest master password").arg(seed)));
        const QStringList state = canonical(*reopened->vault, target);
        if (!expected)
            expected = state;
        QCOMPARE(state, *expected);
    } while (std::next_permutation(order.begin(), order.end()));

    // The result against what the scripts did: every version made after the last removal of its
    // credential is there, current or in history; a credential removed after its last edit is
    // not back.
    std::map<QString, std::vector<Event>> by_credential;
    // The map gathers the events of one credential from all copies, still in order of sequence,
    // since `events` was filled in that order.
    for (const Event& event : events)
        by_credential[event.credential].push_back(event);
    const QString joined = expected->join(u'\n');
    for (const auto& [credential, list] : by_credential) {
        // The last removal on any copy decides, or -1 if there was none. Say "alpha" is edited at
        // 5 on copy 0, removed at 12 on copy 1 and edited at 18 on copy 2: this becomes 12, the
        // version from 18 must be present, and "alpha" must be listed.
        int removed_at = -1;
        for (const Event& event : list)
            if (event.removal)
                removed_at = std::max(removed_at, event.sequence);
        bool any_after = false;
        for (const Event& event : list) {
            // Versions older than the last removal are passed over, with no demand that they be
            // present. If no event comes after the removal, `any_after` stays false and the
            // credential must not be listed.
            if (event.removal || event.sequence < removed_at)
                continue;
            any_after = true;
            QVERIFY2(joined.contains(u'|' + event.password + u'|'),
                     qPrintable(QStringLiteral("seed %1: %2 lost %3").arg(seed).arg(credential, event.password)));
        }
        // The bar after the title makes the match exact. Removal records are lines of the same
        // list, but they begin with "removed" and a space, so they do not count as credentials.
        const bool listed = std::any_of(expected->begin(), expected->end(),
                                        [&](const QString& line) { return line.startsWith(credential + u'|'); });
        QVERIFY2(listed == any_after,
                 qPrintable(
                     QStringLiteral("seed %1: %2 %3").arg(seed).arg(credential, any_after ? "missing" : "came back")));
    }
}

void TestSync::removal_beats_older_versions_and_loses_to_newer() {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.db"), b = dir.filePath("b.db");
    machines_.use(0);
    {
        // The credentials exist before the two copies are taken, so both files know them by the
        // same identities. The fixture's own file is no longer needed after that.
        UnlockedVault origin(MASTER);
        origin.add("Kept", "k", "k0");
        origin.add("Gone", "g", "g0");
        copy_file(origin.path(), a);
        copy_file(origin.path(), b);
    }
    std::unique_ptr<Opened> on_a = open_vault(a, MASTER);
    machines_.use(1);
    std::unique_ptr<Opened> on_b = open_vault(b, MASTER);
    // Takes the first match and needs one to exist; the titles in this test are unique. It reads
    // the record anew each time, so the write that follows is not refused as outdated.
    const auto find = [](Vault& vault, const QString& title) { return vault.records_titled(title).front(); };
    // B edits both; A then removes both; B edits "Kept" once more, after the removal.
    on_b->vault->update(find(*on_b->vault, "Kept"), plain("Kept", "k", "k1"));
    on_b->vault->update(find(*on_b->vault, "Gone"), plain("Gone", "g", "g1"));
    machines_.use(0);
    on_a->vault->remove(find(*on_a->vault, "Kept"));
    on_a->vault->remove(find(*on_a->vault, "Gone"));
    machines_.use(1);
    on_b->vault->update(find(*on_b->vault, "Kept"), plain("Kept", "k", "k2"));

    // A holds neither credential by now. "Kept" comes back because k2 is newer than the removal,
    // while g1 is older than its removal and stays out, so one is added.
    const MergeReport report = on_a->vault->merge_file(b);
    QCOMPARE(report.counts.added, 1);
    QCOMPARE(describe(UnlockedVault::credentials_of(*on_a->vault)), QStringList{"Kept|k|k2|"});
    // Versions older than the removal went with it.
    QVERIFY(on_a->vault->history(find(*on_a->vault, "Kept")).empty());
    // The merge in the other direction has to take "Gone" away from B and drop k0 and k1 from its
    // history, after which both files match down to their removal records.
    on_b->vault->merge_file(a);
    QCOMPARE(canonical(*on_b->vault, b), canonical(*on_a->vault, a));
}

void TestSync::older_file_without_side_tables_on_both_machines() {
    QTemporaryDir dir;
    const QString origin = dir.filePath("origin.db");
    {
        DatabaseService db(origin);
        CheapOwner::create(db, MASTER);
        // The rows go in through the database service, with the title serving as the password, so
        // that no clocks or identities are stored with them.
        const SecureBytes key = EncryptionService::derive_key(MASTER, Base64::decode(db.get_user()->salt).value());
        for (const char* title : {"one", "two", "three"})
            db.add_vault_item(db.get_user()->id, NewVaultItem{title, "me", EncryptionService::encrypt(title, &key),
                                                              EncryptionService::encrypt("", &key)});
    }
    // Confirms the starting point: the two copies taken next have no stored identity in common,
    // and the merge has to work it out from the rows themselves.
    QCOMPARE(table_names(origin).filter("sync_"), QStringList());
    const QString a = dir.filePath("a.db"), b = dir.filePath("b.db");
    copy_file(origin, a);
    copy_file(origin, b);
    machines_.use(0);
    std::unique_ptr<Opened> on_a = open_vault(a, MASTER);
    on_a->vault->update(on_a->vault->records_titled("one").front(), plain("one", "me", "one on a"));
    on_a->vault->remove(on_a->vault->records_titled("three").front());
    machines_.use(1);
    std::unique_ptr<Opened> on_b = open_vault(b, MASTER);
    on_b->vault->update(on_b->vault->records_titled("two").front(), plain("two", "me", "two on b"));

    // B still has "three" as an ordinary row, so this merge also checks that a row without a clock
    // does not undo A's removal. B then merges a file that already contains its own edit.
    on_a->vault->merge_file(b);
    on_b->vault->merge_file(a);
    // The rows agree by their derived identities: nothing doubled, the removal stays.
    const QStringList expected{"one|me|one on a|", "two|me|two on b|"};
    // Merged rows may be stored in a different order in each file, so the lists are sorted before
    // they are compared.
    QStringList on_a_rows = describe(UnlockedVault::credentials_of(*on_a->vault));
    QStringList on_b_rows = describe(UnlockedVault::credentials_of(*on_b->vault));
    on_a_rows.sort();
    on_b_rows.sort();
    QCOMPARE(on_a_rows, expected);
    QCOMPARE(on_b_rows, expected);
    QCOMPARE(canonical(*on_a->vault, a), canonical(*on_b->vault, b));
}

void TestSync::copy_under_another_master_password_data() {
    QTest::addColumn<bool>("copy_changed_later");
    QTest::newRow("the copy's change is newer") << true;
    QTest::newRow("ours is newer") << false;
}

// Whichever side changed its master password last decides the password of the merged vault. In the
// first case only the copy changes it; in the second the copy changes it first and ours
// afterwards.
void TestSync::copy_under_another_master_password() {
    QFETCH(bool, copy_changed_later);
    QTemporaryDir dir;
    const QString ours = dir.filePath("vault.db"), theirs = dir.filePath("theirs.db");
    machines_.use(0);
    {
        UnlockedVault origin(MASTER);
        origin.add("Shared", "s", "s0");
        copy_file(origin.path(), ours);
        copy_file(origin.path(), theirs);
    }
    std::unique_ptr<Opened> mine = open_vault(ours, MASTER);
    machines_.use(1);
    {
        std::unique_ptr<Opened> other = open_vault(theirs, MASTER);
        other->vault->add(plain("Theirs", "t", "t0"));
        if (copy_changed_later)
            mine->vault->add(plain("Mine", "m", "m0"));
        change_password(*other->vault, *other->db, "their master");
    }
    machines_.use(0);
    if (!copy_changed_later) {
        mine->vault->add(plain("Mine", "m", "m0"));
        change_password(*mine->vault, *mine->db, "my new master");
    }
    // The password our file opens with before the merge. After it, exactly one of this and the
    // copy's password may open the file.
    const QString in_force_before = copy_changed_later ? MASTER : QStringLiteral("my new master");

    // The copy was changed in a session of its own, so the key held here no longer opens it, and
    // the caller can learn that before trying the merge.
    QVERIFY(mine->vault->copy_needs_password(theirs));
    // The same error type covers two cases that `needed` tells apart: true when no password was
    // given and the session's key does not fit, false when the one given is wrong. The explicit
    // failure after the call catches a merge that goes through.
    try {
        mine->vault->merge_file(theirs);
        QFAIL("merged without the copy's password");
    } catch (const CopyPasswordError& error) {
        QVERIFY(error.needed());
    }
    try {
        mine->vault->merge_file(theirs, QStringLiteral("a wrong guess"));
        QFAIL("merged with a wrong password");
    } catch (const CopyPasswordError& error) {
        QVERIFY(!error.needed());
    }
    // The two refused attempts must have left the session usable, since the same vault object now
    // merges with the right password.
    const MergeReport report = mine->vault->merge_file(theirs, QStringLiteral("their master"));
    QVERIFY(report.passwords_differed);
    QCOMPARE(report.copy_password_in_force, copy_changed_later);
    QVERIFY(report.summary().contains(copy_changed_later ? "The copy's master password" : "Your master password"));
    // The session goes on under the password in force, and so does the file.
    QStringList rows = describe(UnlockedVault::credentials_of(*mine->vault));
    rows.sort();
    QCOMPARE(rows, (QStringList{"Mine|m|m0|", "Shared|s|s0|", "Theirs|t|t0|"}));
    // Ends the session, so that the checks below depend on the file alone and not on a key still
    // held in memory.
    mine.reset();
    const QString in_force = copy_changed_later ? QStringLiteral("their master") : in_force_before;
    const QString not_in_force = copy_changed_later ? in_force_before : QStringLiteral("their master");
    QVERIFY(!open_vault(ours, not_in_force));
    std::unique_ptr<Opened> reopened = open_vault(ours, in_force);
    QVERIFY(reopened);
    rows = describe(UnlockedVault::credentials_of(*reopened->vault));
    rows.sort();
    QCOMPARE(rows, (QStringList{"Mine|m|m0|", "Shared|s|s0|", "Theirs|t|t0|"}));
}

// An empty `when` means that the name must not be recognised as a copy of the given vault. Where
// it is filled, it is the expected display text, with the day first and without year or seconds.
void TestSync::conflict_copy_names_data() {
    QTest::addColumn<QString>("vault");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("when");
    QTest::newRow("syncthing") << "vault.db"
                               << "vault.sync-conflict-20261221-093000-ABCDEF7.db"
                               << "21 Dec 09:30";
    QTest::newRow("nextcloud") << "vault.db"
                               << "vault (conflicted copy 2026-12-21 093000).db"
                               << "21 Dec 09:30";
    // This form of name has a date but no time, so the text stops at the day and does not make up
    // a midnight.
    QTest::newRow("dropbox") << "vault.db"
                             << "vault (Anna's conflicted copy 2026-12-21).db"
                             << "21 Dec";
    QTest::newRow("dropbox, second copy") << "vault.db"
                                          << "vault (Anna's conflicted copy 2026-12-21 (1)).db"
                                          << "21 Dec";
    // Just the last suffix is taken off the vault's name, so "my.vault" is what the copy has to
    // start with. The digits 20260102-030405 become "2 Jan 03:04", with no leading zero on the
    // day.
    QTest::newRow("dots in the vault's name") << "my.vault.db"
                                              << "my.vault.sync-conflict-20260102-030405-ZZZZZZZ.db"
                                              << "2 Jan 03:04";
    QTest::newRow("another vault's copy") << "vault.db"
                                          << "other.sync-conflict-20261221-093000-ABCDEF7.db"
                                          << "";
    QTest::newRow("the journal's copy") << "vault.db"
                                        << "vault.sync-conflict-20261221-093000-ABCDEF7.db-journal"
                                        << "";
    QTest::newRow("a short device id") << "vault.db"
                                       << "vault.sync-conflict-20261221-093000-ABC.db"
                                       << "";
    // The shape fits, but month 13 and day 41 make no date, so the name is turned down instead of
    // giving a copy without a valid time.
    QTest::newRow("no such day") << "vault.db"
                                 << "vault (conflicted copy 2026-13-41 093000).db"
                                 << "";
    QTest::newRow("the vault itself") << "vault.db"
                                      << "vault.db"
                                      << "";
}

void TestSync::conflict_copy_names() {
    QFETCH(QString, vault);
    QFETCH(QString, name);
    QFETCH(QString, when);
    // The folder stays empty: neither the vault nor the copy exists, so recognition has to rest on
    // the names alone.
    QTemporaryDir dir;
    const std::optional<ConflictCopy> copy = ConflictCopy::recognise(dir.filePath(vault), name);
    QCOMPARE(copy.has_value(), !when.isEmpty());
    if (copy) {
        QCOMPARE(copy->when_text(), when);
        QCOMPARE(copy->path, dir.filePath(name));
    }
}

void TestSync::conflict_copies_merged_and_removed_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("syncthing") << "vault.sync-conflict-20261221-093000-ABCDEF7.db";
    QTest::newRow("nextcloud") << "vault (conflicted copy 2026-12-21 093000).db";
    QTest::newRow("dropbox") << "vault (Anna's conflicted copy 2026-12-21).db";
}

void TestSync::conflict_copies_merged_and_removed() {
    QFETCH(QString, name);
    machines_.use(0);
    UnlockedVault file(MASTER);
    // Added before the copy is taken, so both files know it by one identity. "Here" comes after
    // and exists only in ours.
    file.add("Both", "b", "b0");
    const QString copy_path = file.dir_path(name);
    copy_file(file.path(), copy_path);
    file.add("Here", "h", "h0");
    machines_.use(1);
    {
        std::unique_ptr<Opened> elsewhere = open_vault(copy_path, MASTER);
        elsewhere->vault->update(elsewhere->vault->records_titled("Both").front(), plain("Both", "b", "b1"));
        elsewhere->vault->add(plain("There", "t", "t0"));
    }
    machines_.use(0);
    // A file that shares the vault's name as its beginning but is no conflict copy; the list below
    // must pass over it.
    file.write_file("vault.db.unrelated", "not a copy");
    const std::vector<ConflictCopy> copies = file.vault().conflict_copies();
    QCOMPARE(copies.size(), std::size_t(1));
    QVERIFY(!file.vault().copy_needs_password(copies.front().path));
    const MergeReport report = file.vault().merge_conflict_copy(copies.front());
    // Two changes: "Both" takes the newer b1 and "There" is added. "Here", which the copy lacks,
    // does not count and is not removed, since a missing credential without a removal record is no
    // removal.
    QCOMPARE(report.changes(), 2);
    QCOMPARE(QStringLiteral("Merged the copy from %1: %2").arg(copies.front().when_text(), report.summary()),
             QStringLiteral("Merged the copy from %1: 2 changes, nothing lost.").arg(copies.front().when_text()));
    // The merged copy is deleted, so it is not offered again. Its content must therefore be in the
    // vault by this point, which the rows below confirm.
    QVERIFY(!QFile::exists(copy_path));
    QVERIFY(file.vault().conflict_copies().empty());
    QStringList rows = describe(file.credentials());
    rows.sort();
    QCOMPARE(rows, (QStringList{"Both|b|b1|", "Here|h|h0|", "There|t|t0|"}));
    // The replaced b0 went into history, so merging an edit loses the older password no more than
    // editing it here would.
    QCOMPARE(file.vault().history(file.vault().records_titled("Both").front()).size(), std::size_t(1));
}

void TestSync::unrelated_vault_is_imported_as_before() {
    UnlockedVault ours(MASTER);
    ours.add("Mine", "m", "m0");
    UnlockedVault other(QStringLiteral("their master"), QStringLiteral("other.db"));
    other.add("Mine", "m", "m0");
    other.add("Theirs", "t", "t0");
    // No identity shared: another person's vault, taken in by the duplicate-skipping import.
    const ImportSummary summary = ours.vault().merge_vault(other.path(), QStringLiteral("their master"));
    // "Mine" is the same in both vaults and is skipped, while "Theirs" is new and is added.
    QCOMPARE(summary.added, 1);
    QCOMPARE(summary.skipped, 1);
    // A copy of ours, with an edit, merges by identity instead: no second "Mine".
    const QString copy = ours.dir_path("copy.db");
    copy_file(ours.path(), copy);
    {
        std::unique_ptr<Opened> elsewhere = open_vault(copy, MASTER);
        elsewhere->vault->update(elsewhere->vault->records_titled("Mine").front(), plain("Mine", "m", "m1"));
    }
    // The same call as for the unrelated vault; the shared identities in the files make it take
    // the other path. The edit m1 replaces m0 in place of being added beside it.
    ours.vault().merge_vault(copy, MASTER);
    QStringList rows = describe(ours.credentials());
    rows.sort();
    QCOMPARE(rows, (QStringList{"Mine|m|m1|", "Theirs|t|t0|"}));
}

void TestSync::pre_merge_copies_are_private_and_ten_at_most() {
    // A folder of this test's own, because backups from merges in earlier tests would otherwise be
    // counted as well.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    UnlockedVault file(MASTER);
    file.add("One", "o", "o0");
    const QString copy = file.dir_path("copy.db");
    copy_file(file.path(), copy);
    // The copy brings a credential: the one kept must be the vault before the merge wrote it.
    open_vault(copy, MASTER)->vault->add(plain("Two", "t", "t0", "n"));
    // Taken before the first merge as the measure for the backup: it lists "One" but not "Two".
    const QStringList before = describe(file.credentials());
    file.vault().merge_file(copy);
    QCOMPARE(file.credentials().size(), 2U);
    // A second merge in the same session must add no backup. One taken now would already contain
    // what the first merge brought in.
    file.vault().merge_file(copy);
    const QDir folder(PreMergeBackup::state_folder());
    QStringList kept = folder.entryList({"vault-before-merge-*.db"}, QDir::Files);
    // One per session, before its first merge: the vault as it was.
    QCOMPARE(kept.size(), 1);
    {
        std::unique_ptr<Opened> kept_copy = open_vault(folder.filePath(kept.front()), MASTER);
        QVERIFY(kept_copy);
        QCOMPARE(describe(UnlockedVault::credentials_of(*kept_copy->vault)), before);
    }
    // The mask removes the file type bits and leaves the permissions, which must allow the owner
    // alone to read and write.
    QCOMPARE(file_mode(folder.filePath(kept.front())) & 0777, 0600U);
    // Each turn is a new session with its first merge, so each makes a backup even though the
    // merge has nothing new to bring. With the one from above that would be thirteen, which takes
    // the folder past the limit.
    for (int session = 0; session < 12; ++session) {
        std::unique_ptr<Opened> opened = open_vault(file.path(), MASTER);
        opened->vault->merge_file(copy);
    }
    kept = folder.entryList({"vault-before-merge-*.db"}, QDir::Files);
    QCOMPARE(kept.size(), PreMergeBackup::KEPT);
    // The test's folder is deleted when it returns, so the variable has to point back to the
    // folder of the whole run for the tests that follow.
    qputenv("XDG_STATE_HOME", state_.path().toUtf8());
}

void TestSync::syncthing_folder_ignores_the_companions() {
    UnlockedVault file(MASTER);
    // Without Syncthing's marker folder the call must do nothing and leave no ignore file behind
    // in an ordinary folder.
    QVERIFY(!file.vault().keep_companions_out_of_sync());
    QVERIFY(!QFile::exists(file.dir_path(".stignore")));
    QDir().mkdir(file.dir_path(".stfolder"));
    // The text ends without a line break. The lines added must start on a new line, or the first
    // of them would run into "*.tmp" and spoil both patterns.
    file.write_file(".stignore", "// mine\n*.tmp");
    QVERIFY(file.vault().keep_companions_out_of_sync());
    const QString text = QString::fromUtf8(read_file(file.dir_path(".stignore")));
    QVERIFY(text.startsWith("// mine\n*.tmp\n"));
    for (const char* line : {"/vault.db-journal", "/vault.db-wal", "/vault.db-shm"})
        QVERIFY2(text.split(u'\n').contains(QLatin1StringView(line)), line);
    // Said once: the second look finds the lines there.
    QVERIFY(!file.vault().keep_companions_out_of_sync());
    QCOMPARE(QString::fromUtf8(read_file(file.dir_path(".stignore"))), text);
}

void TestSync::file_replaced_under_the_open_window() {
    machines_.use(0);
    UnlockedVault file(MASTER);
    file.add("Start", "s", "s0");
    const QString newer = file.dir_path("newer.db");
    copy_file(file.path(), newer);
    // Both files take one more commit, so their change counters match.
    file.add("Here", "h", "h0");
    {
        std::unique_ptr<Opened> elsewhere = open_vault(newer, MASTER);
        elsewhere->vault->add(plain("Arrived", "a", "a0"));
    }
    // Opens the file by its path each time, so it reads the counter of whichever file has that
    // name now. It opens existing files only and so does not create one by mistake.
    const auto counter_of = [](const QString& path) {
        return DatabaseService(path, DatabaseService::EXISTING).file_change_counter().value();
    };
    // Each recorded login is one more commit, which raises our counter step by step. The loop can
    // only raise it, so ours must not start above the other; the comparison below would show that.
    while (counter_of(file.path()) < counter_of(newer))
        file.db().update_last_login(file.vault().user_id());
    VaultRows rows = file.vault().list();
    QCOMPARE(counter_of(file.path()), counter_of(newer));
    QVERIFY(!file.vault().changed_since(rows));
    // The sync tool renames the complete newer copy into place.
    QVERIFY(std::rename(QFile::encodeName(newer).constData(), QFile::encodeName(file.path()).constData()) == 0);
    // The counters are equal, so the counter alone could not show the change. The vault has to
    // notice that the path now leads to another file.
    QVERIFY(file.vault().changed_since(rows));
    // The new file takes the place of the old one in the list: "Arrived" appears, and "Here",
    // which was written only to the replaced file, is gone.
    file.vault().reread(rows);
    QStringList titles;
    for (const VaultListing& row : rows.rows)
        titles << row.title;
    QCOMPARE(titles, (QStringList{"Start", "Arrived"}));
}

void TestSync::file_replaced_by_a_copy_under_another_master_password() {
    machines_.use(0);
    UnlockedVault file(MASTER);
    file.add("Start", "s", "s0");
    const QString newer = file.dir_path("newer.db");
    copy_file(file.path(), newer);
    const QString other = QStringLiteral("changed on the desktop");
    {
        // The change of password and the new credential count as another machine's work. The block
        // then returns to the first machine and closes the copy before it is renamed.
        machines_.use(1);
        std::unique_ptr<Opened> elsewhere = open_vault(newer, MASTER);
        change_password(*elsewhere->vault, *elsewhere->db, other);
        elsewhere->vault->add(plain("Arrived", "a", "a0"));
        machines_.use(0);
    }
    Vault& vault = file.vault();
    QVERIFY(vault.key_fits_file());
    VaultRows rows = vault.list();
    // The standard rename replaces an existing target in one step, as a sync tool does. The open
    // session keeps its handle on the old file, while the path leads to the new one.
    QVERIFY(std::rename(QFile::encodeName(newer).constData(), QFile::encodeName(file.path()).constData()) == 0);
    QVERIFY(!vault.key_fits_file());
    // The window still lists what the file holds...
    QVERIFY(vault.changed_since(rows));
    // Listing works without a fitting key, as titles are stored in the clear. The window can
    // therefore show the new file's rows before the user enters its password.
    vault.reread(rows);
    QCOMPARE(rows.rows.size(), std::size_t(2));
    // ...and writes nothing sealed under the old key into it.
    const QByteArray before = read_file(file.path());
    // Read from the new file, so the update and the removal below are refused because of the key
    // and not because the record is out of date.
    const VaultItem start = vault.records_titled("Start").front();
    QVERIFY_THROWS_EXCEPTION(OwnerChangedError, vault.add(plain("Lost", "l", "l0")));
    QVERIFY_THROWS_EXCEPTION(OwnerChangedError, vault.update(start, plain("Start", "s", "s1")));
    QVERIFY_THROWS_EXCEPTION(OwnerChangedError, vault.remove(start));
    // The files are compared byte by byte: the refusal has to come before anything is written,
    // including a login time or a side record.
    QCOMPARE(read_file(file.path()), before);
    // The old password does not open the file in place; the one changed elsewhere does, and the
    // session goes on under it.
    QVERIFY_THROWS_EXCEPTION(CopyPasswordError, Vault::key_of_file(file.path(), MASTER));
    // First a key is derived and checked against the file, then the session takes it over. The
    // same vault object can write again from here on.
    vault.adopt(Vault::key_of_file(file.path(), other));
    QVERIFY(vault.key_fits_file());
    vault.add(plain("Added after", "n", "n0"));
    std::unique_ptr<Opened> reopened = open_vault(file.path(), other);
    QVERIFY(reopened);
    QStringList credentials = describe(UnlockedVault::credentials_of(*reopened->vault));
    credentials.sort();
    QCOMPARE(credentials, (QStringList{"Added after|n|n0|", "Arrived|a|a0|", "Start|s|s0|"}));
    // A key for another file is refused.
    UnlockedVault unrelated(other);
    // The password is the same as the one now in use, but the key was made for another file. A
    // matching password is therefore not enough to adopt a key.
    QVERIFY_THROWS_EXCEPTION(OwnerChangedError, vault.adopt(Vault::key_of_file(unrelated.path(), other)));
}

void TestSync::write_racing_a_replacement_reaches_the_new_file_data() {
    QTest::addColumn<bool>("at_commit");
    QTest::addColumn<bool>("other_password");
    // The engine itself refuses to start writing into a file that was renamed away: the write is
    // made again on the file now in place.
    QTest::newRow("replaced before the write began") << false << false;
    // Once writing, it commits into the old file: what it wrote is merged into the new one.
    QTest::newRow("replaced while it commits") << true << false;
    // Under another master password the write made again is refused and says so; one that
    // committed waits beside the vault as a conflict copy, under the password it was made with.
    QTest::newRow("replaced under another password before the write began") << false << true;
    QTest::newRow("replaced under another password while it commits") << true << true;
}

// The interleaving is forced by locks and not by luck: hold a lock, start the write on a second
// thread, wait until it is visibly stuck, replace the file, then release the lock.
void TestSync::write_racing_a_replacement_reaches_the_new_file() {
    QFETCH(bool, at_commit);
    QFETCH(bool, other_password);
    machines_.use(0);
    UnlockedVault file(MASTER);
    file.add("Start", "s", "s0");
    const QString newer = file.dir_path("newer.db");
    copy_file(file.path(), newer);
    const QString newer_password = other_password ? QStringLiteral("changed elsewhere") : MASTER;
    {
        std::unique_ptr<Opened> elsewhere = open_vault(newer, MASTER);
        if (other_password)
            change_password(*elsewhere->vault, *elsewhere->db, newer_password);
        elsewhere->vault->add(plain("Arrived", "a", "a0"));
    }
    // Counts this process's open descriptors for the vault through Linux's `/proc`. The links
    // there show resolved paths, so the vault's path is resolved too, or a temporary folder behind
    // a link would never match.
    const auto handles_on_vault = [&] {
        int count = 0;
        const QString target = QFileInfo(file.path()).canonicalFilePath();
        for (const QFileInfo& fd :
             QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            count += fd.symLinkTarget() == target ? 1 : 0;
        return count;
    };
    // Another connection holds the file: a write lock stops the vault's write before it
    // begins; a read lock lets it write and stops it at its commit.
    auto holder = std::make_unique<SQLite::Database>(file.path().toStdString(), SQLite::OPEN_READWRITE);
    // A plain BEGIN takes no lock in SQLite; the SELECT takes the read lock, and the open
    // transaction keeps it. BEGIN IMMEDIATE takes the write lock at once, so the vault cannot even
    // start.
    if (at_commit) {
        holder->exec("BEGIN");
        holder->execAndGet("SELECT COUNT(*) FROM vault_items");
    } else {
        holder->exec("BEGIN IMMEDIATE");
    }
    // Counted before the writer starts, so the descriptors already open, such as the holder's own,
    // are part of the base and a higher count means the writer has opened the file.
    const int before = handles_on_vault();
    // Set on the writer's thread and read only after the join, which orders the two, so it needs
    // no lock.
    bool refused = false;
    // The write waits for the lock, so it needs its own thread; on this one the test could not go
    // on to rename the file and let the lock go.
    std::thread writer([&] {
        try {
            file.vault().add(plain("Written", "w", "w0"));
        } catch (const OwnerChangedError&) {
            refused = true;
        }
    });
    // The signs differ by case. A journal beside the vault means that writing has begun and is
    // held at the commit; one more descriptor means that the writer has the file open but has not
    // begun. Renaming earlier would miss the moment under test.
    if (at_commit)
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file.path() + "-journal"), 4000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(handles_on_vault() > before, 4000);
    QVERIFY(std::rename(QFile::encodeName(newer).constData(), QFile::encodeName(file.path()).constData()) == 0);
    // Releasing comes after the rename: the writer wakes to find its open file no longer at the
    // path. The other order would let it finish on the old file as an ordinary write.
    holder->exec(at_commit ? "COMMIT" : "ROLLBACK");
    holder.reset();
    // The writer must be done before its result, the folder and the new file are looked at.
    writer.join();
    std::unique_ptr<Opened> reopened = open_vault(file.path(), newer_password);
    QVERIFY(reopened);
    QStringList rows = describe(UnlockedVault::credentials_of(*reopened->vault));
    rows.sort();
    // Looks for copies beside the vault by the same name pattern that the recognition of conflict
    // copies accepts, so one left there will be offered for merging later.
    const QStringList copies = QDir(QFileInfo(file.path()).absolutePath()).entryList({"vault.sync-conflict-*.db"});
    // Of the four cases just one reports a refusal: another password and a write that had not
    // begun. Once committed, the write is not reported as failed, because its content is kept.
    QCOMPARE(refused, other_password && !at_commit);
    if (!other_password) {
        // What was written reached the file now in place, beside what arrived with it.
        QCOMPARE(rows, (QStringList{"Arrived|a|a0|", "Start|s|s0|", "Written|w|w0|"}));
        QVERIFY(copies.isEmpty());
        return;
    }
    // The file in place holds nothing sealed under the old key.
    QCOMPARE(rows, (QStringList{"Arrived|a|a0|", "Start|s|s0|"}));
    // A refused write was made nowhere, so there is nothing to put aside. The caller has been told
    // and still has the input.
    if (!at_commit) {
        QVERIFY(copies.isEmpty());
        return;
    }
    // The committed write could not go into the new file without its password, so the old file's
    // content is kept as one copy. It opens with the old password and holds "Start" and "Written",
    // but not "Arrived".
    QCOMPARE(copies.size(), 1);
    std::unique_ptr<Opened> copy = open_vault(file.dir_path(copies.front()), MASTER);
    QVERIFY(copy);
    QStringList kept = describe(UnlockedVault::credentials_of(*copy->vault));
    kept.sort();
    QCOMPARE(kept, (QStringList{"Start|s|s0|", "Written|w|w0|"}));
}

// Runs without a graphical session. The generated code is included below because the test class,
// with its slots, is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"

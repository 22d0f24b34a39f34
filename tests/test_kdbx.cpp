// The KeePass reader against files the peer's own command line (keepassxc-cli) wrote, committed
// under tests/fixtures/kdbx and, when keepassxc-cli is installed, made afresh for this run; and
// against files written by the test's own KdbxWriter for what that command line cannot make
// (Argon2, ChaCha20, no compression) and for damage of every kind.

#include "support/kdbx_writer.h"

#include "core/transfer/file_recognizer.h"
#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_key.h"
#include "core/transfer/kdbx_reader.h"
#include "core/transfer/keepass_xml_reader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// The committed fixtures are locked with this password. If it changes, they all have to be written
// anew.
const QString PASSWORD = QStringLiteral("correct horse battery");

// An absolute path from the build configuration, so the tests do not depend on the folder they are
// started in.
QString fixtures() {
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/kdbx");
}

// Decodes by length and not up to a zero byte, so a zero inside a value would show. The result is
// an ordinary string, which suits made-up test secrets.
QString text(const SecureBytes& bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

using Entries = std::vector<KeePassEntry>;

// Every entry the reader hands over, in the order it does.
Entries read_kdbx(const QString& path, const KdbxKey& key) {
    // An error thrown by the reader passes through to the caller, and the entries collected up to
    // then are dropped with the vector.
    Entries entries;
    KdbxReader(path, key).read([&](KeePassEntry&& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

// The same collection for an unencrypted KeePass XML file, which needs no key. Both readers
// deliver KeePassEntry, so the same checks serve for both.
Entries read_xml(const QString& path) {
    Entries entries;
    KeePassXmlReader::read_file(path, [&](KeePassEntry&& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

// Returns the first entry with this title, or null. The pointer leads into the given vector and is
// good as long as that vector lives unchanged. Several tests use the result without a check, so
// the title must be in their fixture.
const KeePassEntry* find(const Entries& db, const QString& title) {
    for (const KeePassEntry& entry : db) {
        if (entry.title == title)
            return &entry;
    }
    return nullptr;
}

// An absent label gives a marker text, which a test can tell from an attribute with an empty
// value. is_protected is written only when the label is found, so callers set it beforehand.
QString attribute(const KeePassEntry& entry, const QString& label, bool* is_protected = nullptr) {
    for (const KeePassAttribute& a : entry.attributes) {
        if (a.label == label) {
            if (is_protected)
                *is_protected = a.is_protected;
            return text(a.value);
        }
    }
    return QStringLiteral("<missing>");
}

// A failed check in here leaves just this function: the test is marked as failed but its caller
// goes on. The file is closed on return, so the content is on disk before a reader opens it.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives an empty array. Callers notice through their checks on the
// size or the leading bytes.
QByteArray read_all(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Runs keepassxc-cli with the given standard input; returns its standard output.
QByteArray peer(const QStringList& arguments, const QByteArray& input, bool* ok) {
    QProcess process;
    process.start(QStringLiteral("keepassxc-cli"), arguments);
    // All answers are written at once and the channel is then closed, so a prompt that nobody
    // expected meets the end of input instead of waiting for the full minute.
    process.write(input);
    process.closeWriteChannel();
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Reports the tool's own message. The caller learns of the failure through ok alone, as the
    // output is returned either way.
    if (!*ok)
        qWarning() << "keepassxc-cli" << arguments << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// One line for each time the tool asks for the password: two when a database is created, for the
// repetition, and one when it is opened. An entry's own password follows as a further line.
QByteArray pw(int times = 1) {
    QByteArray once = PASSWORD.toUtf8() + '\n';
    return once.repeated(times);
}

// What every run checks of a database with these entries; KDBX 3.1 and 4 alike.
const char* const MINIMAL_XML = R"(<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile><Meta><DatabaseName>Written</DatabaseName><RecycleBinEnabled>True</RecycleBinEnabled>
<RecycleBinUUID>CQkJCQkJCQkJCQkJCQkJCQ==</RecycleBinUUID></Meta>
<Root><Group><UUID>AQEBAQEBAQEBAQEBAQEBAQ==</UUID><Name>Root</Name>
<Entry><UUID>AgICAgICAgICAgICAgICAg==</UUID>
<Times><CreationTime>2020-05-06T07:08:09Z</CreationTime><LastModificationTime>2021-05-06T07:08:09Z</LastModificationTime>
<ExpiryTime>2020-01-01T00:00:00Z</ExpiryTime><Expires>True</Expires></Times>
<String><Key>Title</Key><Value>Mail</Value></String>
<String><Key>UserName</Key><Value>ana@example.org</Value></String>
<String><Key>Password</Key><Value Protected="True">pässwörd 🔑</Value></String>
<String><Key>URL</Key><Value>https://mail.example.org</Value></String>
<String><Key>Notes</Key><Value>line one
line two</Value></String>
<String><Key>PIN</Key><Value Protected="True">4321</Value></String>
<Binary><Key>scan.pdf</Key><Value Ref="0"/></Binary>
<History><Entry><UUID>AgICAgICAgICAgICAgICAg==</UUID>
<Times><LastModificationTime>2020-06-06T07:08:09Z</LastModificationTime></Times>
<String><Key>Title</Key><Value>Mail</Value></String>
<String><Key>Password</Key><Value Protected="True">older</Value></String></Entry></History>
</Entry>
<Group><UUID>CQkJCQkJCQkJCQkJCQkJCQ==</UUID><Name>Recycle Bin</Name>
<Group><UUID>CgoKCgoKCgoKCgoKCgoKCg==</UUID><Name>Deleted group</Name>
<Entry><UUID>AwMDAwMDAwMDAwMDAwMDAw==</UUID>
<String><Key>Title</Key><Value>Gone</Value></String>
<String><Key>Password</Key><Value Protected="True">gone-pass</Value></String></Entry></Group></Group>
</Group></Root></KeePassFile>
)";

void check_minimal(const Entries& db) {
    // Mail and Gone. Mail's older state inside History must not be counted as an entry of its own.
    QCOMPARE(db.size(), std::size_t(2));
    const KeePassEntry* mail = find(db, QStringLiteral("Mail"));
    QVERIFY(mail);
    QCOMPARE(mail->username, QStringLiteral("ana@example.org"));
    QCOMPARE(text(mail->password), QStringLiteral("pässwörd 🔑"));
    QCOMPARE(mail->url, QStringLiteral("https://mail.example.org"));
    // The line break inside the value must survive.
    QCOMPARE(text(mail->notes), QStringLiteral("line one\nline two"));
    bool is_protected = false;
    QCOMPARE(attribute(*mail, QStringLiteral("PIN"), &is_protected), QStringLiteral("4321"));
    QVERIFY(is_protected);
    // The attachment is reported by its name; the XML holds just a reference to its content.
    QCOMPARE(mail->attachments, std::vector<QString>{QStringLiteral("scan.pdf")});
    // The entry is marked as expiring, and its date in 2020 has passed.
    QVERIFY(mail->expired);
    QCOMPARE(mail->created, QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC));
    QCOMPARE(mail->modified, QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9), Qt::UTC));
    // The name of the root group is left out of the path, so an entry directly in it has an empty
    // one.
    QCOMPARE(mail->group_path, QString());
    QVERIFY(!mail->in_recycle_bin);
    QCOMPARE(mail->history.size(), std::size_t(1));
    // In a KDBX file the protected values share one key stream in document order. This value reads
    // right only if Password and PIN before it took their exact share, and "gone-pass" below
    // depends on this one in turn.
    QCOMPARE(text(mail->history[0].password), QStringLiteral("older"));
    QCOMPARE(mail->history[0].modified, QDateTime(QDate(2020, 6, 6), QTime(7, 8, 9), Qt::UTC));
    const KeePassEntry* gone = find(db, QStringLiteral("Gone"));
    QVERIFY(gone);
    QCOMPARE(text(gone->password), QStringLiteral("gone-pass"));
    // The path joins group names with a slash, leaving out the root.
    QCOMPARE(gone->group_path, QStringLiteral("Recycle Bin/Deleted group"));
    // The entry lies one group below the bin that the Meta block names by UUID, so the mark has to
    // be passed down to nested groups.
    QVERIFY(gone->in_recycle_bin);
}

// The kinds of failure, one for each error class that expect_failure catches. Data tables carry
// them as int, so a row casts the value and its test casts it back.
enum class Expect { NotKdbx, Damaged, WrongKey, Unsupported, TooCostly };

// Reads path and checks that it fails in the expected way, with words that say so.
void expect_failure(const QString& path, const KdbxKey& key, Expect expected, const QString& words = {}) {
    try {
        read_kdbx(path, key);
        // Reached when reading succeeds: QFAIL records the failure and returns from this function.
        QFAIL("the damaged file was read");
    } catch (const KdbxWrongKeyError& e) {
        QVERIFY2(expected == Expect::WrongKey, e.what());
        // This message is fixed and does not hint at which part of the key was wrong. The words
        // argument is not used for this kind, so such rows leave it empty.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("The password or key file is not correct."));
    } catch (const KdbxDamagedError& e) {
        QVERIFY2(expected == Expect::Damaged, e.what());
        // An empty words matches any message, for rows where just the kind of failure matters.
        QVERIFY2(QString::fromUtf8(e.what()).contains(words), e.what());
    } catch (const KdbxUnsupportedError& e) {
        QVERIFY2(expected == Expect::Unsupported, e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(words), e.what());
    } catch (const KdbxTooCostlyError& e) {
        QVERIFY2(expected == Expect::TooCostly, e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(words), e.what());
    } catch (const KdbxError& e) {
        // The general error stands for a file that is not KDBX at all. This handler has to stay
        // last, since it would also take any error class derived from KdbxError.
        QVERIFY2(expected == Expect::NotKdbx, e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(words), e.what());
    }
}

// A version 4 file whose header bytes were changed on purpose, with its hash made right again
// so that the change itself is what the reader meets.
QByteArray rehash_v4(QByteArray file) {
    // The fields start after 12 bytes: two signatures of four bytes and the version. The walk
    // trusts the field sizes without checking bounds, so the file must be well formed apart from
    // the intended change.
    qsizetype at = 12;
    for (;;) {
        const quint8 id = quint8(file[at]);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 1);
        // A field is one byte of id, four bytes of size (little-endian) and its data. One with 16
        // bytes of data that starts at 12 ends at 12 + 5 + 16 = 33.
        at += 5 + qsizetype(size);
        if (id == 0)
            break;
    }
    // The SHA-256 covers all bytes before it, signatures included. The HMAC after it needs the key
    // and is left stale, so this helper suits changes that the reader refuses before it checks
    // that HMAC.
    file.replace(at, 32, QCryptographicHash::hash(file.left(at), QCryptographicHash::Sha256));
    return file;
}

// Where the header of a version 4 file ends (before its hash).
qsizetype v4_header_end(const QByteArray& file) {
    // The field with id 0 closes the header and its data still belongs to it. From the returned
    // offset come 32 bytes of hash, 32 bytes of HMAC and then the first payload block, at +64.
    qsizetype at = 12;
    for (;;) {
        const quint8 id = quint8(file[at]);
        at += 5 + qsizetype(qFromLittleEndian<quint32>(file.constData() + at + 1));
        if (id == 0)
            return at;
    }
}

// The same walk for version 3, where a size takes two bytes and a field therefore 3 bytes plus its
// data. No hash follows: the encrypted payload starts right at the returned offset.
qsizetype v3_header_end(const QByteArray& file) {
    qsizetype at = 12;
    for (;;) {
        const quint8 id = quint8(file[at]);
        at += 3 + qsizetype(qFromLittleEndian<quint16>(file.constData() + at + 1));
        if (id == 0)
            return at;
    }
}

} // namespace

// Tests named peer_ read files that keepassxc-cli wrote or saved. The later ones read files from
// KdbxWriter, spoiled copies of the fixtures, or small XML and key files made on the spot.
class TestKdbx : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void peer_kdbx3();
    void peer_kdbx4_with_attachment();
    void peer_xml_export();
    void peer_one_time_codes();
    void peer_key_files_data();
    void peer_key_files();
    void peer_resaved_argon2_data();
    void peer_resaved_argon2();

    void written_formats_data();
    void written_formats();
    void every_split_of_the_payload_reads_whole();
    void wrong_key_data();
    void wrong_key();
    void truncated_data();
    void truncated();
    void flipped_data();
    void flipped();
    void zip_bomb();
    void refused_header_data();
    void refused_header();
    void hostile_xml_data();
    void hostile_xml();
    void key_file_kinds_data();
    void key_file_kinds();
    void times_read_as_the_toolkit_reads_them_data();
    void times_read_as_the_toolkit_reads_them();
    void one_time_code_settings_data();
    void one_time_code_settings();
    void recognize_data();
    void recognize();

private:
    // Runs check on the committed fixture and, when the peer is installed, on a fresh one.
    void for_each_source(const QString& name, const std::function<void(const QString&)>& check);
    // Fills an existing folder with a full set of databases under the names of the committed ones,
    // which lets for_each_source run one check on both.
    void make_peer_fixtures(const QString& dir);

    // Rows write to the same names in here one after the other, each replacing the file of the row
    // before. The folder goes away with the test object.
    QTemporaryDir scratch_;
    QString fresh_; // empty when keepassxc-cli is not installed
};

void TestKdbx::make_peer_fixtures(const QString& dir) {
    bool ok = false;
    auto run = [&](const QStringList& arguments, const QByteArray& input) -> QByteArray {
        const QByteArray out = peer(arguments, input, &ok);
        // QFAIL contains a plain return, which a lambda that returns a value cannot use, so qFail
        // is called directly. It records the failure but stops nothing: the remaining commands
        // still run.
        if (!ok)
            QTest::qFail("keepassxc-cli failed", __FILE__, __LINE__);
        return out;
    };
    auto at = [&](const QString& name) { return dir + QLatin1Char('/') + name; };

    // KDBX 3.1 with AES-KDF: what db-create writes. History from edit.
    const QString v3 = at(QStringLiteral("cli3.kdbx"));
    QFile::remove(v3);
    // The password is answered twice, as the tool asks for a repetition when it creates a
    // database.
    run({"db-create", "-q", "-p", v3}, pw(2));
    // The first input line opens the database and the second becomes the entry's password.
    run({"add", "-q", "-p", "-u", "alice", "--url", "https://bank.example", "--notes", "PIN is in the safe", v3,
         "Bank"},
        pw() + "first-pass\n");
    // The edit moves the entry's earlier state into its history, where the tests look for
    // "first-pass".
    run({"edit", "-q", "-p", v3, "Bank"}, pw() + "second-pass\n");
    // The outer group comes first, because the next command makes a group inside it.
    run({"mkdir", "-q", v3, "Internet"}, pw());
    run({"mkdir", "-q", v3, "Internet/Mail"}, pw());
    run({"add", "-q", "-p", "-u", "alice@example.org", "--url", "https://mail.example.org", v3,
         "Internet/Mail/Webmail"},
        pw() + "mail-pass\n");
    run({"add", "-q", "-p", "-u", "ünï", v3, "Café ✓"}, pw() + QString::fromUtf8("пароль🔑\n").toUtf8());

    // The bin from rm, and an attachment: both make the peer write KDBX 4.1.
    const QString v4 = at(QStringLiteral("cli4.kdbx"));
    QFile::remove(v4);
    // Starts from the version 3 file, so the entries and the history made above are also in the
    // version 4 one.
    QVERIFY(QFile::copy(v3, v4));
    run({"add", "-q", "-p", v4, "Old forum"}, pw() + "forum-pass\n");
    // Removing an entry moves it to the recycle bin and does not erase it. That leaves four
    // entries: the three copied ones and this one in the bin.
    run({"rm", "-q", v4, "Old forum"}, pw());
    write_file(at(QStringLiteral("attachment.txt")), "attached\n");
    run({"attachment-import", "-q", v4, "Internet/Mail/Webmail", "notes.txt", at(QStringLiteral("attachment.txt"))},
        pw());
    // initTestCase may copy all files of this folder into the committed set, so the helper file
    // must not stay behind.
    QFile::remove(at(QStringLiteral("attachment.txt")));
    // The export is the unencrypted XML of the same database, which is why the XML test expects
    // the entries of cli4.kdbx.
    write_file(at(QStringLiteral("cli4.xml")), run({"export", "-q", v4}, pw()));

    // One-time codes and custom fields come in through the peer's XML import; custom data in
    // the source makes it a KDBX 4 file.
    const QString otp = at(QStringLiteral("cli_otp.kdbx"));
    QFile::remove(otp);
    // The new database's password is asked twice here as well.
    run({"import", "-q", "-p", fixtures() + "/otp_source.xml", otp}, pw(2));

    // Key files of every kind, with and without a password.
    struct Keyed {
        // One database with its key file and whether a password is part of its key.
        // peer_key_files_data lists the same combinations and has to stay in step.
        const char* database;
        const char* key_file;
        bool password;
    };
    for (const Keyed& k :
         {Keyed{"cli_key_v1.kdbx", "key_v1.keyx", true}, Keyed{"cli_key_v2.kdbx", "key_v2.keyx", false},
          Keyed{"cli_key_raw.kdbx", "key_raw.key", true}, Keyed{"cli_key_hex.kdbx", "key_hex.key", false},
          Keyed{"cli_key_any.kdbx", "key_any.key", true}}) {
        const QString db = at(QLatin1String(k.database));
        // The key file comes from the committed fixtures even for a fresh database, so the test
        // can open both with the same one.
        const QString key_file = fixtures() + QLatin1Char('/') + QLatin1String(k.key_file);
        QFile::remove(db);
        QStringList create{"db-create", "-q", "--set-key-file", key_file, db};
        QStringList add{"add", "-q", "-p", "-k", key_file, db, "Keyed"};
        if (k.password) {
            // Index 2 lies just behind the command and -q, which keeps the options ahead of the
            // database's name.
            create.insert(2, "-p");
        } else {
            // Tells the tool not to ask for a database password. Otherwise it would take the
            // entry's password line for it.
            add.insert(2, "--no-password");
        }
        run(create, k.password ? pw(2) : QByteArray());
        // The entry's own password is asked for in either case and is the last line of input.
        run(add, (k.password ? pw() : QByteArray()) + "keyed-pass\n");
    }

    // Argon2 and ChaCha20: a file of the test's writer that the peer opens and saves again with
    // its own writer, keeping the key derivation and cipher.
    struct Resaved {
        // What the writer is told to use, and the two lines that db-info must then print to show
        // that the peer kept it.
        const char* database;
        KdbxWriter::Kdf kdf;
        bool chacha20;
        const char* kdf_line;
        const char* cipher_line;
    };
    for (const Resaved& r :
         {Resaved{"peer_argon2id_chacha20.kdbx", KdbxWriter::Kdf::Argon2id, true, "KDF: Argon2id", "Cipher: ChaCha20"},
          Resaved{"peer_argon2d_aes.kdbx", KdbxWriter::Kdf::Argon2d, false, "KDF: Argon2d", "Cipher: AES"}}) {
        KdbxWriter::Options options;
        options.kdf = r.kdf;
        options.chacha20 = r.chacha20;
        // One mebibyte and two passes keep the key derivation cheap, as it runs again for each
        // command and each read of the file.
        options.argon2_memory_kib = 1024;
        options.argon2_iterations = 2;
        const QString db = at(QLatin1String(r.database));
        write_file(db, KdbxWriter::write(MINIMAL_XML, KdbxWriter::composite_key(PASSWORD.toUtf8()), options));
        // Adding an entry makes the peer decrypt the file and write all of it anew, so what
        // remains is its own output. The database then holds three entries: the two of MINIMAL_XML
        // and this one.
        run({"add", "-q", "-p", "-u", "peer", db, "Added by the peer"}, pw() + "peer-pass\n");
        const QByteArray info = run({"db-info", "-q", db}, pw());
        // If the peer had chosen another key derivation or cipher while saving, the fixture would
        // no longer cover what its name says.
        QVERIFY2(info.contains(r.kdf_line), info.constData());
        QVERIFY2(info.contains(r.cipher_line), info.constData());
    }
}

void TestKdbx::initTestCase() {
    QVERIFY(scratch_.isValid());
    // Looks on the PATH. The tool is optional, and without it the tests still run on the committed
    // files.
    if (QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli")).isEmpty()) {
        qInfo("keepassxc-cli is not installed: only the committed fixtures are read");
    } else {
        // Set here and nowhere else. The other tests take a non-empty path as the sign that the
        // peer is installed.
        fresh_ = scratch_.filePath(QStringLiteral("fresh"));
        QVERIFY(QDir().mkpath(fresh_));
        // A command that fails in here marks this slot as failed, and Qt Test then runs none of
        // the tests.
        make_peer_fixtures(fresh_);
    }
    // Set to a folder to write a new set of committed fixtures there.
    const QString out = qEnvironmentVariable("CORVANE_WRITE_KDBX_FIXTURES");
    // New fixtures come from the peer, so the variable has no effect when the tool is not
    // installed.
    if (!out.isEmpty() && !fresh_.isEmpty()) {
        for (const QString& name : QDir(fresh_).entryList(QDir::Files)) {
            // QFile::copy refuses to overwrite. Files of other names in the target folder, such as
            // key files, stay as they are.
            QFile::remove(out + QLatin1Char('/') + name);
            QVERIFY(QFile::copy(fresh_ + QLatin1Char('/') + name, out + QLatin1Char('/') + name));
        }
    }
}

void TestKdbx::for_each_source(const QString& name, const std::function<void(const QString&)>& check) {
    check(fixtures() + QLatin1Char('/') + name);
    // A failed check inside the callback returns from the callback alone, so the failure has to be
    // asked for here. Stopping keeps the fresh file from adding a second report that hides which
    // source failed.
    if (QTest::currentTestFailed() || fresh_.isEmpty())
        return;
    check(fresh_ + QLatin1Char('/') + name);
}

void TestKdbx::peer_kdbx3() {
    for_each_source(QStringLiteral("cli3.kdbx"), [](const QString& path) {
        // Bytes 8 to 11 hold the minor and then the major version, each as 16 bits in
        // little-endian order: 01 00 is 1 and 03 00 is 3. This makes sure that the fixture is of
        // the version the test is about.
        QCOMPARE(read_all(path).mid(8, 4), QByteArray::fromHex("01000300")); // KDBX 3.1
        const Entries db = read_kdbx(path, KdbxKey(PASSWORD));
        QCOMPARE(db.size(), std::size_t(3));
        const KeePassEntry* bank = find(db, QStringLiteral("Bank"));
        QVERIFY(bank);
        QCOMPARE(bank->username, QStringLiteral("alice"));
        // The current password is the one from the edit; the one it replaced is checked in the
        // history below.
        QCOMPARE(text(bank->password), QStringLiteral("second-pass"));
        QCOMPARE(bank->url, QStringLiteral("https://bank.example"));
        QCOMPARE(text(bank->notes), QStringLiteral("PIN is in the safe"));
        QCOMPARE(bank->group_path, QString());
        QVERIFY(!bank->in_recycle_bin && !bank->expired);
        QVERIFY(bank->created.isValid() && bank->modified >= bank->created);
        // A rough window of 20 years, or 630,720,000 seconds, around now. It is wide enough for
        // the committed file and narrow enough to catch a wrong epoch or unit.
        QVERIFY(qAbs(bank->created.secsTo(QDateTime::currentDateTimeUtc())) < 20LL * 365 * 86400);
        QCOMPARE(bank->history.size(), std::size_t(1));
        QCOMPARE(text(bank->history[0].password), QStringLiteral("first-pass"));
        // The history state was saved before the edit, so it cannot be newer than the entry.
        QVERIFY(bank->history[0].modified <= bank->modified);

        const KeePassEntry* mail = find(db, QStringLiteral("Webmail"));
        QVERIFY(mail);
        QCOMPARE(mail->group_path, QStringLiteral("Internet/Mail"));
        QCOMPARE(text(mail->password), QStringLiteral("mail-pass"));

        const KeePassEntry* cafe = find(db, QStringLiteral("Café ✓"));
        // Finding the entry at all shows that a title with accents and symbols came through
        // intact.
        QVERIFY(cafe);
        QCOMPARE(cafe->username, QStringLiteral("ünï"));
        QCOMPARE(text(cafe->password), QStringLiteral("пароль🔑"));
        // Nothing was deleted when this file was made, so no entry may be marked.
        for (const KeePassEntry& entry : db)
            QVERIFY(!entry.in_recycle_bin);
    });
}

void TestKdbx::peer_kdbx4_with_attachment() {
    for_each_source(QStringLiteral("cli4.kdbx"), [](const QString& path) {
        // Minor version 1 and major version 4, in the same layout as for 3.1.
        QCOMPARE(read_all(path).mid(8, 4), QByteArray::fromHex("01000400")); // KDBX 4.1
        const Entries db = read_kdbx(path, KdbxKey(PASSWORD));
        // The three entries of the 3.1 file and the deleted one.
        QCOMPARE(db.size(), std::size_t(4));
        const KeePassEntry* mail = find(db, QStringLiteral("Webmail"));
        QVERIFY(mail);
        QCOMPARE(mail->attachments, std::vector<QString>{QStringLiteral("notes.txt")});
        QCOMPARE(mail->username, QStringLiteral("alice@example.org"));
        QCOMPARE(text(mail->password), QStringLiteral("mail-pass"));
        QCOMPARE(mail->url, QStringLiteral("https://mail.example.org"));
        // Attaching saved the entry's previous state.
        QVERIFY(!mail->history.empty());
        // The last history state is the one from just before the attachment was added, so it must
        // not list it.
        QVERIFY(mail->history.back().attachments.empty());
        const KeePassEntry* bank = find(db, QStringLiteral("Bank"));
        QVERIFY(bank);
        // at() throws when the history is empty, where the plain index would read past the end.
        QCOMPARE(text(bank->history.at(0).password), QStringLiteral("first-pass"));
        // KDBX 4 times are seconds since year one; they must land near the 3.1 file's.
        QVERIFY(bank->created.date().year() >= 2020 && bank->created.date().year() < 2200);
        const KeePassEntry* forum = find(db, QStringLiteral("Old forum"));
        QVERIFY(forum);
        // An entry in the bin is still delivered, with a mark, and it is left to the caller what
        // to do with it.
        QVERIFY(forum->in_recycle_bin);
        QCOMPARE(forum->group_path, QStringLiteral("Recycle Bin"));
        QCOMPARE(text(forum->password), QStringLiteral("forum-pass"));
        QVERIFY(!mail->in_recycle_bin && !bank->in_recycle_bin);
    });
}

void TestKdbx::peer_xml_export() {
    for_each_source(QStringLiteral("cli4.xml"), [](const QString& path) {
        const Entries db = read_xml(path);
        // The same four entries as in the encrypted file, here straight from the XML reader.
        QCOMPARE(db.size(), std::size_t(4));
        const KeePassEntry* bank = find(db, QStringLiteral("Bank"));
        QVERIFY(bank);
        QCOMPARE(text(bank->password), QStringLiteral("second-pass"));
        QCOMPARE(text(bank->history.at(0).password), QStringLiteral("first-pass"));
        QCOMPARE(text(find(db, QStringLiteral("Café ✓"))->password), QStringLiteral("пароль🔑"));
        QCOMPARE(find(db, QStringLiteral("Webmail"))->attachments, std::vector<QString>{QStringLiteral("notes.txt")});
        QCOMPARE(find(db, QStringLiteral("Webmail"))->group_path, QStringLiteral("Internet/Mail"));
        // The XML export has to carry the bin's identity as well, or a deleted entry would look
        // like a live one.
        QVERIFY(find(db, QStringLiteral("Old forum"))->in_recycle_bin);
        QVERIFY(bank->created.isValid());
    });
}

void TestKdbx::peer_one_time_codes() {
    for_each_source(QStringLiteral("cli_otp.kdbx"), [](const QString& path) {
        // Version 4.0, where cli4.kdbx is 4.1, so both minor versions of KDBX 4 are read from the
        // peer's files.
        QCOMPARE(read_all(path).mid(8, 4), QByteArray::fromHex("00000400")); // KDBX 4.0
        const Entries db = read_kdbx(path, KdbxKey(PASSWORD));
        const KeePassEntry* github = find(db, QStringLiteral("GitHub"));
        QVERIFY(github);
        QCOMPARE(text(github->otp),
                 QStringLiteral("otpauth://totp/GitHub:octo?secret=JBFHX9CSUMMI2IFV&period=30&digits=6&issuer=GitHub"));
        bool is_protected = false;
        // The flag starts as false and is overwritten by each lookup that finds its label. The
        // protected field comes first and the open one second, so both values are seen to change.
        QCOMPARE(attribute(*github, QStringLiteral("Recovery code"), &is_protected), QStringLiteral("1234-5678"));
        QVERIFY(is_protected);
        QCOMPARE(attribute(*github, QStringLiteral("Security question"), &is_protected),
                 QStringLiteral("First pet: Rex"));
        QVERIFY(!is_protected);
        // The two custom fields and nothing more: the one-time code is delivered in otp and must
        // not show up a second time among the attributes.
        QCOMPARE(github->attributes.size(), std::size_t(2)); // otp is no attribute of its own
        QCOMPARE(github->created, QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));

        const KeePassEntry* legacy = find(db, QStringLiteral("Legacy"));
        QVERIFY(legacy);
        // The peer may add its own otp field for the legacy pair; either way the code survives.
        const QString uri = text(legacy->otp);
        // Looks for the parts of the URI one by one, since the order of its parameters depends on
        // whether the peer or the reader composed it.
        QVERIFY2(uri.startsWith(QLatin1String("otpauth://totp/")), qPrintable(uri));
        QVERIFY2(uri.contains(QLatin1String("secret=GEZDGNBVGY3TQOJQ")), qPrintable(uri));
        QVERIFY2(uri.contains(QLatin1String("period=60")) && uri.contains(QLatin1String("digits=8")), qPrintable(uri));
        const QString steam = text(find(db, QStringLiteral("Steam"))->otp);
        // A Steam code is recognised by the word alone, because the way it is written may differ
        // in the same way.
        QVERIFY2(steam.contains(QLatin1String("secret=STEAMSECRET234")) && steam.contains(QLatin1String("steam")),
                 qPrintable(steam));

        QVERIFY(find(db, QStringLiteral("Expired"))->expired);
        QVERIFY(!find(db, QStringLiteral("Expires later"))->expired);
        // This entry has an expiry date but is not expired, which shows that the mark depends on
        // the date and not on its mere presence.
        QVERIFY(find(db, QStringLiteral("Expires later"))->expires_at.has_value());
        QVERIFY(!find(db, QStringLiteral("GitHub"))->expired);
    });
}

void TestKdbx::peer_key_files_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("key_file");
    // Whether the password belongs to the key together with the key file.
    QTest::addColumn<bool>("password");
    QTest::newRow("XML 1.0 and password") << "cli_key_v1.kdbx"
                                          << "key_v1.keyx" << true;
    QTest::newRow("XML 2.0 alone") << "cli_key_v2.kdbx"
                                   << "key_v2.keyx" << false;
    QTest::newRow("32 raw bytes and password") << "cli_key_raw.kdbx"
                                               << "key_raw.key" << true;
    QTest::newRow("64 hex digits alone") << "cli_key_hex.kdbx"
                                         << "key_hex.key" << false;
    QTest::newRow("any other file, hashed, and password") << "cli_key_any.kdbx"
                                                          << "key_any.key" << true;
}

void TestKdbx::peer_key_files() {
    QFETCH(QString, database);
    QFETCH(QString, key_file);
    QFETCH(bool, password);
    // Always the committed key file: make_peer_fixtures created the fresh databases with the same
    // ones.
    const QString key_path = fixtures() + QLatin1Char('/') + key_file;
    for_each_source(database, [&](const QString& path) {
        // No password is not the same as an empty one: the key is made from the parts that are
        // present, and an empty password would still add its hash.
        const std::optional<QString> secret = password ? std::optional<QString>(PASSWORD) : std::nullopt;
        const Entries db = read_kdbx(path, KdbxKey(secret, key_path));
        QCOMPARE(text(find(db, QStringLiteral("Keyed"))->password), QStringLiteral("keyed-pass"));
        // The key file alone, or the password alone, is not the key.
        if (password)
            expect_failure(path, KdbxKey(std::nullopt, key_path), Expect::WrongKey);
        // Covers both cases: with a password the key file is left out, and without one a password
        // takes the place of the key file.
        expect_failure(path, KdbxKey(PASSWORD), Expect::WrongKey);
        // Picks a key file that differs from the row's own: key_raw.key for the row that uses
        // key_any.key, and key_any.key for the others.
        const QString other_key = fixtures() + (key_file == "key_any.key" ? "/key_raw.key" : "/key_any.key");
        expect_failure(path, KdbxKey(secret, other_key), Expect::WrongKey);
    });
}

void TestKdbx::peer_resaved_argon2_data() {
    QTest::addColumn<QString>("database");
    QTest::newRow("Argon2id, ChaCha20") << "peer_argon2id_chacha20.kdbx";
    QTest::newRow("Argon2d, AES-256") << "peer_argon2d_aes.kdbx";
}

void TestKdbx::peer_resaved_argon2() {
    QFETCH(QString, database);
    for_each_source(database, [](const QString& path) {
        const Entries db = read_kdbx(path, KdbxKey(PASSWORD));
        // The two entries of MINIMAL_XML and the one that the peer added.
        QCOMPARE(db.size(), std::size_t(3));
        QCOMPARE(text(find(db, QStringLiteral("Added by the peer"))->password), QStringLiteral("peer-pass"));
        // This entry was written by the test's writer and then encrypted again by the peer, so its
        // value has been through both.
        QCOMPARE(text(find(db, QStringLiteral("Mail"))->password), QStringLiteral("pässwörd 🔑"));
        QVERIFY(find(db, QStringLiteral("Gone"))->in_recycle_bin);
    });
}

void TestKdbx::written_formats_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("kdf");
    QTest::addColumn<bool>("chacha20");
    QTest::addColumn<bool>("gzip");
    // How many bytes the writer puts into one payload block.
    QTest::addColumn<int>("block_size");
    using K = KdbxWriter::Kdf;
    // A block of one mebibyte takes in the whole payload, since MINIMAL_XML is just a few
    // kilobytes long. The rows with small blocks make the reader join many of them.
    QTest::newRow("4, Argon2id, AES, gzip") << 4 << int(K::Argon2id) << false << true << 1024 * 1024;
    QTest::newRow("4, Argon2d, ChaCha20, gzip") << 4 << int(K::Argon2d) << true << true << 1024 * 1024;
    QTest::newRow("4, AES-KDF, ChaCha20, plain") << 4 << int(K::AesKdf) << true << false << 1024 * 1024;
    // 97 is not a multiple of the 16 bytes of a cipher block (6 times 16 plus 1), so block borders
    // fall inside cipher blocks.
    QTest::newRow("4, Argon2id, small blocks") << 4 << int(K::Argon2id) << false << true << 97;
    // Without gzip the AES padding must be cut exactly, or the XML would end in stray bytes.
    QTest::newRow("4, AES-KDF, AES, plain, small blocks") << 4 << int(K::AesKdf) << false << false << 33;
    // Version 3 rows use AES-KDF throughout, because Argon2 came with KDBX 4.
    QTest::newRow("3.1, AES-KDF, AES, gzip") << 3 << int(K::AesKdf) << false << true << 1024 * 1024;
    QTest::newRow("3.1, AES-KDF, ChaCha20, plain, small blocks") << 3 << int(K::AesKdf) << true << false << 61;
    QTest::newRow("3.1, AES-KDF, AES, plain, small blocks") << 3 << int(K::AesKdf) << false << false << 50;
}

void TestKdbx::written_formats() {
    QFETCH(int, version);
    QFETCH(int, kdf);
    QFETCH(bool, chacha20);
    QFETCH(bool, gzip);
    QFETCH(int, block_size);
    // Settings that are not named here, such as the cost of the key derivation, keep the writer's
    // defaults.
    KdbxWriter::Options options;
    options.major_version = version;
    options.kdf = KdbxWriter::Kdf(kdf);
    options.chacha20 = chacha20;
    options.gzip = gzip;
    options.block_size = block_size;
    const QString path = scratch_.filePath(QStringLiteral("written.kdbx"));
    write_file(path, KdbxWriter::write(MINIMAL_XML, KdbxWriter::composite_key(PASSWORD.toUtf8()), options));
    // The expected content is the same for all rows: version, cipher, compression and block size
    // must not show in what is read.
    check_minimal(read_kdbx(path, KdbxKey(PASSWORD)));
    if (!fresh_.isEmpty()) {
        // The peer agrees that the writer wrote the format.
        bool ok = false;
        // The -s option makes the tool print the protected password in clear. Reader and writer
        // could share a mistake and still agree, so a third program is asked.
        const QByteArray shown = peer({"show", "-q", "-s", path, "Mail"}, pw(), &ok);
        QVERIFY(ok);
        QVERIFY2(QString::fromUtf8(shown).contains(QStringLiteral("pässwörd 🔑")), shown.constData());
    }
}

void TestKdbx::every_split_of_the_payload_reads_whole() {
    // Where the inflated pieces end against the inner header depends on the random keys: written
    // often enough, a piece ends one to three bytes into the XML, which a reader that takes a
    // short read for the end once refused as a document that ends early.
    KdbxWriter::Options options;
    // Many small blocks give many places where a piece of the inflated data may end.
    options.block_size = 97;
    const QString path = scratch_.filePath(QStringLiteral("split.kdbx"));
    // The keys are random, so a single round proves little. With 300 rounds the unlucky lengths
    // are very likely to occur.
    for (int round = 0; round < 300; ++round) {
        write_file(path, KdbxWriter::write(MINIMAL_XML, KdbxWriter::composite_key(PASSWORD.toUtf8()), options));
        check_minimal(read_kdbx(path, KdbxKey(PASSWORD)));
        // A failed check in check_minimal returns just from there. Without this the loop would go
        // on and repeat the failure.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestKdbx::wrong_key_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    // One blank too many at the end: the password must not be trimmed.
    QTest::newRow("KDBX 3.1") << "cli3.kdbx"
                              << "correct horse battery ";
    // Differs from the right password in the case of one letter.
    QTest::newRow("KDBX 4.1") << "cli4.kdbx"
                              << "Correct horse battery";
    // An empty password must be reported as wrong, not as a missing key or a damaged file.
    QTest::newRow("KDBX 4, Argon2id") << "peer_argon2id_chacha20.kdbx"
                                      << "";
}

void TestKdbx::wrong_key() {
    QFETCH(QString, database);
    QFETCH(QString, password);
    expect_failure(fixtures() + QLatin1Char('/') + database, KdbxKey(password), Expect::WrongKey);
    // A key file where none belongs is as wrong.
    expect_failure(fixtures() + QLatin1Char('/') + database, KdbxKey(PASSWORD, fixtures() + "/key_raw.key"),
                   Expect::WrongKey);
}

void TestKdbx::truncated_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("keep"); // bytes kept; negative counts back from the end
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("words");
    // Both versions go through the same cuts, although their fields differ in layout.
    for (const char* db : {"cli3.kdbx", "cli4.kdbx"}) {
        QTest::addRow("%s, empty", db) << db << 0 << int(Expect::NotKdbx) << "not a KeePass database";
        // The two signatures fill the first eight bytes, so six are too few to recognise the file.
        QTest::addRow("%s, in the signature", db) << db << 6 << int(Expect::NotKdbx) << "not a KeePass database";
        // Ten bytes end inside the version, which takes bytes 8 to 11.
        QTest::addRow("%s, in the version", db) << db << 10 << int(Expect::Damaged) << "version";
        // The first field starts at byte 12. Its data begins at 15 in version 3 and at 17 in
        // version 4, so a cut at 20 falls into the 16 bytes of the cipher's id in both.
        QTest::addRow("%s, in the cipher field", db) << db << 20 << int(Expect::Damaged) << "header field CipherID";
        // The cipher field ends at byte 31 in version 3 and at 33 in version 4, so this cut lies
        // beyond it among the later fields.
        QTest::addRow("%s, in the header fields", db) << db << 40 << int(Expect::Damaged) << "the header";
        // -100000 is a marker and not a count: truncated() works out the real position from the
        // file.
        QTest::addRow("%s, at the end of the header", db) << db << -100000 << int(Expect::Damaged) << "";
        QTest::addRow("%s, one byte short", db) << db << -1 << int(Expect::Damaged) << "payload";
        QTest::addRow("%s, in the middle of the payload", db) << db << -300 << int(Expect::Damaged) << "payload";
    }
}

void TestKdbx::truncated() {
    QFETCH(QString, database);
    QFETCH(int, keep);
    QFETCH(int, expected);
    QFETCH(QString, words);
    const QByteArray whole = read_all(fixtures() + QLatin1Char('/') + database);
    // A fixture that could not be read is empty and stops here. The size also leaves more than 100
    // bytes when 300 are cut off.
    QVERIFY(whole.size() > 400);
    qsizetype length = keep;
    // For version 4 the 64 bytes of hash and HMAC are kept as well, so the cut falls ten bytes
    // into the first block. In version 3 it falls ten bytes into the encrypted data.
    if (keep == -100000) // the first byte after the header fields, and for 4 also after its checks
        length = database == "cli4.kdbx" ? v4_header_end(whole) + 64 + 10 : v3_header_end(whole) + 10;
    else if (keep < 0)
        length = whole.size() + keep;
    const QString path = scratch_.filePath(QStringLiteral("truncated.kdbx"));
    // For a count from the end, the length is the file's size plus the negative number: -1 keeps
    // all but the last byte.
    write_file(path, whole.left(length));
    expect_failure(path, KdbxKey(PASSWORD), Expect(expected), words);
}

void TestKdbx::flipped_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("words");
    // The hash over the header needs no key, so this damage is told apart from a wrong password.
    QTest::newRow("4: a header field") << "cli4.kdbx"
                                       << "field" << int(Expect::Damaged) << "does not match its hash";
    QTest::newRow("4: the header's hash") << "cli4.kdbx"
                                          << "hash" << int(Expect::Damaged) << "does not match its hash";
    // A wrong key would fail this HMAC too. The password is right here, so the reader has to
    // report damage and not blame the password.
    QTest::newRow("4: the header's HMAC") << "cli4.kdbx"
                                          << "hmac" << int(Expect::Damaged) << "the header's HMAC";
    QTest::newRow("4: a block's HMAC") << "cli4.kdbx"
                                       << "block hmac" << int(Expect::Damaged) << "block 1 of the payload";
    // The length is covered by the block's HMAC, but an absurd one has to be refused as well
    // before that many bytes are read.
    QTest::newRow("4: a block's length") << "cli4.kdbx"
                                         << "block size" << int(Expect::Damaged) << "block 1 of the payload";
    QTest::newRow("4: the payload") << "cli4.kdbx"
                                    << "payload" << int(Expect::Damaged) << "block 1 of the payload";
    // The payload of this fixture fits into block 1. Block 2 is the empty one that marks the end,
    // and a fault in it counts as damage too.
    QTest::newRow("4: the last block") << "cli4.kdbx"
                                       << "last block" << int(Expect::Damaged) << "block 2 of the payload";
    // Version 3 has no header check before the key: a flip in what derives the key reads as a
    // wrong key, one elsewhere as damage.
    QTest::newRow("3.1: the master seed") << "cli3.kdbx"
                                          << "seed" << int(Expect::WrongKey) << "";
    // Does not touch the key, so the reader can name the field that makes no sense.
    QTest::newRow("3.1: the compression flags") << "cli3.kdbx"
                                                << "compression" << int(Expect::Damaged) << "CompressionFlags";
    // The payload of version 3 begins with bytes that the header also holds. If they do not match
    // after decryption, the key is taken to be wrong.
    QTest::newRow("3.1: the start bytes") << "cli3.kdbx"
                                          << "start" << int(Expect::WrongKey) << "";
    QTest::newRow("3.1: a hashed block") << "cli3.kdbx"
                                         << "payload" << int(Expect::Damaged) << "block 1 of the payload";
    QTest::newRow("3.1: the last cipher block") << "cli3.kdbx"
                                                << "last" << int(Expect::Damaged) << "payload";
    // This key does not enter the file's main key, so the payload still decrypts. The change shows
    // through the header's hash, which version 3 keeps inside the encrypted XML.
    QTest::newRow("3.1: the protected stream key")
        << "cli3.kdbx"
        << "protected key" << int(Expect::Damaged) << "hash that the payload keeps";
}

void TestKdbx::flipped() {
    QFETCH(QString, database);
    QFETCH(QString, where);
    QFETCH(int, expected);
    QFETCH(QString, words);
    QByteArray file = read_all(fixtures() + QLatin1Char('/') + database);
    const bool v4 = database == "cli4.kdbx";
    // Measured on the intact file, before a flipped size could lead the walk astray.
    const qsizetype header_end = v4 ? v4_header_end(file) : v3_header_end(file);
    qsizetype at = 0;
    // Offsets count from header_end. In version 4 the hash is at +0, the HMAC at +32 and the first
    // block at +64, made of 32 bytes of HMAC, 4 bytes of length and its data; +64 + 36 + 100 is
    // thus the data's byte 100. In version 3 the fields are found by their id and two-byte size,
    // for instance 04 20 00 for id 4 with 32 bytes, and the 3 skips those bytes.
    if (where == "field")
        at = 40;
    else if (where == "hash")
        at = header_end + 5;
    else if (where == "hmac")
        at = header_end + 32 + 5;
    else if (where == "block hmac")
        at = header_end + 64 + 3;
    else if (where == "block size")
        at = header_end + 64 + 32;
    else if (where == "payload")
        at = header_end + (v4 ? 64 + 36 + 100 : 100);
    else if (where == "last block")
        at = file.size() - 3 - 4; // inside the HMAC of the closing empty block
    else if (where == "seed")
        at = file.indexOf(QByteArray::fromHex("042000"), 12) + 3 + 5;
    else if (where == "compression")
        at = file.indexOf(QByteArray::fromHex("030400"), 12) + 3 + 1;
    else if (where == "start")
        at = header_end + 5;
    else if (where == "last")
        at = file.size() - 5;
    else if (where == "protected key")
        at = file.indexOf(QByteArray::fromHex("082000"), 12) + 3 + 1;
    QVERIFY(at > 0 && at < file.size());
    // The length is little-endian, so bit 0x40 of its third byte is worth 4,194,304 bytes, far
    // more than the fixture holds. The other cases flip the lowest bit of one byte.
    if (where == "block size")
        file[at + 2] = char(file[at + 2] ^ 0x40); // a length past the end of the file
    else
        file[at] = char(file[at] ^ 0x01);
    const QString path = scratch_.filePath(QStringLiteral("flipped.kdbx"));
    write_file(path, file);
    expect_failure(path, KdbxKey(PASSWORD), Expect(expected), words);
}

void TestKdbx::zip_bomb() {
    // Ten million spaces compress to some ten kilobytes: far more than 64 times the file.
    QByteArray xml(MINIMAL_XML);
    // The spaces go into the notes of the Mail entry, so the document stays valid and nothing but
    // its size is at fault.
    xml.replace("line one", "line one" + QByteArray(10'000'000, ' '));
    KdbxWriter::Options options;
    options.kdf = KdbxWriter::Kdf::AesKdf;
    const QString path = scratch_.filePath(QStringLiteral("bomb.kdbx"));
    const QByteArray file = KdbxWriter::write(xml, KdbxWriter::composite_key(PASSWORD.toUtf8()), options);
    // Makes sure that the file is what the test needs: 64 times its size must be less than the
    // spaces alone, which means a file under 156,250 bytes.
    QVERIFY(file.size() * 64 < 10'000'000);
    write_file(path, file);
    // The password is right, so the refusal comes from the limit on inflating and not from the
    // key.
    expect_failure(path, KdbxKey(PASSWORD), Expect::Damaged, QStringLiteral("inflates to more than"));
}

void TestKdbx::refused_header_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("kdf");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("words");
    using K = KdbxWriter::Kdf;
    // The ids under which the header names the cipher and the key derivation. The rows replace
    // them with others of the same 16 bytes, so the field sizes stay true.
    const QByteArray aes = QByteArray::fromHex("31c1f2e6bf714350be5805216afc5aff");
    const QByteArray argon2id = QByteArray::fromHex("9e298b1956db4773b23dfc3ec6f0a1e6");
    // The item that holds Argon2's number of passes as the writer stores it, with the value 2. The
    // length 18 is given because the bytes contain zeros, at which a plain literal would end.
    const QByteArray passes = QByteArray("\x05\x01\x00\x00\x00I\x08\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00", 18);
    QTest::newRow("Twofish") << 4 << int(K::Argon2id) << aes << QByteArray::fromHex("ad68f29f576f4bb9a36ad47af965346c")
                             << int(Expect::Unsupported) << "Twofish";
    // The message prints the id in hex, so sixteen times the byte 42 starts with "4242".
    QTest::newRow("unknown cipher") << 3 << int(K::AesKdf) << aes << QByteArray(16, '\x42') << int(Expect::Unsupported)
                                    << "unknown cipher (4242";
    QTest::newRow("unknown key derivation") << 4 << int(K::Argon2id) << argon2id << QByteArray(16, '\x11')
                                            << int(Expect::Unsupported) << "key derivation this reader does not know";
    // Changes the major version from 4 to 5. These bytes are found first at offset 8, where the
    // version is stored.
    QTest::newRow("KDBX 5") << 4 << int(K::Argon2id) << QByteArray::fromHex("00000400")
                            << QByteArray::fromHex("00000500") << int(Expect::Unsupported) << "KDBX 5.0";
    // Swaps the second signature, the part by which a KeePass 1 file differs from a KDBX one.
    QTest::newRow("KeePass 1") << 4 << int(K::Argon2id) << QByteArray::fromHex("67fb4bb5")
                               << QByteArray::fromHex("65fb4bb5") << int(Expect::Unsupported) << "KeePass 1";
    // The new value has the bytes 00 10, which is 0x1000 or 4096 in little-endian order. It has to
    // be refused before the derivation starts.
    QTest::newRow("Argon2 passes beyond the bound")
        << 4 << int(K::Argon2id) << passes
        << QByteArray("\x05\x01\x00\x00\x00I\x08\x00\x00\x00\x00\x10\x00\x00\x00\x00\x00\x00", 18)
        << int(Expect::TooCostly) << "key derivation asks for 4096 passes";
    // The rounds go from 1000 (e8 03) to a value whose sixth byte is 1, which is 2 to the power of
    // 40. A reader that began to count them would not finish in a test's time.
    QTest::newRow("AES-KDF rounds beyond the bound")
        << 3 << int(K::AesKdf) << QByteArray::fromHex("060800e803000000000000")
        << QByteArray::fromHex("0608000000000000010000") << int(Expect::TooCostly) << "rounds of AES-KDF";
}

void TestKdbx::refused_header() {
    QFETCH(int, version);
    QFETCH(int, kdf);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, expected);
    QFETCH(QString, words);
    KdbxWriter::Options options;
    options.major_version = version;
    options.kdf = KdbxWriter::Kdf(kdf);
    QByteArray file = KdbxWriter::write(MINIMAL_XML, KdbxWriter::composite_key(PASSWORD.toUtf8()), options);
    const qsizetype at = file.indexOf(from);
    // Fails when the writer's defaults no longer produce the bytes that the row wants to replace,
    // so a row cannot pass without having changed anything.
    QVERIFY(at >= 0);
    file.replace(at, from.size(), to);
    // The wrong version and the KeePass 1 signature are refused from the first 12 bytes, before a
    // hash is looked at. Version 3 has no header hash to set right.
    if (version == 4 && words != "KDBX 5.0" && words != "KeePass 1")
        file = rehash_v4(file);
    const QString path = scratch_.filePath(QStringLiteral("refused.kdbx"));
    write_file(path, file);
    // The password matches the file, so the refusal must come from the header alone.
    expect_failure(path, KdbxKey(PASSWORD), Expect(expected), words);
}

void TestKdbx::hostile_xml_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("words");
    // The root element stands on the second line, and the message has to say so.
    QTest::newRow("not KeePass") << QByteArray("<?xml version=\"1.0\"?>\n<html><body/></html>")
                                 << "at line 2: its root element is <html>";
    // A document type can define entities that expand without limit, so its presence alone is
    // enough to refuse the file.
    QTest::newRow("a DTD") << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [<!ENTITY a \"aaaa\">]>\n"
                                         "<KeePassFile/>")
                           << "declares a document type";
    // Two lines that stop inside an entry; the line reported is the one where the text ends.
    QTest::newRow("cut short") << QByteArray("<KeePassFile><Root><Group><Name>x</Name>\n<Entry>")
                               << "at line 2: the document ends early";
    // The closing tag of Root meets a Group that is still open, on the third line.
    QTest::newRow("unclosed tag") << QByteArray("<KeePassFile><Root>\n\n<Group></Root></KeePassFile>") << "at line 3";
    // Protected="True" means that the value is encrypted with the key stream of a KDBX file. Plain
    // XML has no such stream, so the value must not be taken as it stands.
    QTest::newRow("protected value without a stream")
        << QByteArray("<KeePassFile><Root><Group><Entry><String><Key>Password</Key>\n<Value Protected=\"True\">"
                      "c2VjcmV0</Value></String></Entry></Group></Root></KeePassFile>")
        << "at line 2: a value is marked protected";
    QByteArray deep = "<KeePassFile><Root>";
    // 5000 groups against a limit of 200: the reader must stop at the limit and not follow the
    // nesting to its end.
    for (int i = 0; i < 5000; ++i)
        deep += "<Group>";
    QTest::newRow("groups nested without end") << deep << "groups nest deeper than 200 levels";
    // These elements mean nothing to the reader, so they are skipped, and the limit on groups does
    // not apply. Skipping has to cope with a depth of 100,000 and then report the end of the text.
    QTest::newRow("elements nested without end")
        << QByteArray("<KeePassFile><Meta>") + QByteArray("<a>").repeated(100000) << "the document ends early";
}

void TestKdbx::hostile_xml() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, words);
    const QString path = scratch_.filePath(QStringLiteral("hostile.xml"));
    write_file(path, xml);
    try {
        read_xml(path);
        QFAIL("hostile XML was read");
    } catch (const KdbxDamagedError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(words), e.what());
        // Whatever the cause, the message begins by saying that it is the XML file that is
        // damaged.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("The KeePass XML file is damaged")), e.what());
    }
}

void TestKdbx::key_file_kinds_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("key"); // hex; empty when the file must be refused
    // 32 bytes from 00 to 1f, the key that all the structured forms below must lead to.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QString hex = QString::fromLatin1(key.toHex());
    // Version 2.0 key files carry the first four bytes of the key's SHA-256, as eight hex digits,
    // to reveal typing errors.
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).left(4).toHex();
    // Version 1.00 stores the key in base64.
    QTest::newRow("XML 1.0") << ("<KeyFile><Meta><Version>1.00</Version></Meta><Key><Data>" + key.toBase64() +
                                 "</Data></Key></KeyFile>")
                             << key.toHex();
    // Version 2.0 stores it in hex. The capitals and the line breaks around it must not matter.
    QTest::newRow("XML 2.0")
        << ("<?xml version=\"1.0\"?><KeyFile><Meta><Version>2.0</Version></Meta><Key><Data Hash=\"" + hash + "\">\n " +
            key.toHex().toUpper() + "\n</Data></Key></KeyFile>")
        << key.toHex();
    // The key itself is well formed, so it is the check value alone that causes the refusal.
    QTest::newRow("XML 2.0 with a wrong hash")
        << ("<KeyFile><Meta><Version>2.0</Version></Meta><Key><Data Hash=\"00000000\">" + key.toHex() +
            "</Data></Key></KeyFile>")
        << QByteArray();
    // "0011" is two bytes where 32 are needed. Such a file must be refused and not hashed like any
    // other file, which would hide the fault.
    QTest::newRow("XML 2.0 with a short key")
        << QByteArray("<KeyFile><Meta><Version>2.0</Version></Meta><Key><Data>0011</Data></Key></KeyFile>")
        << QByteArray();
    QTest::newRow("XML of version 3") << QByteArray("<KeyFile><Meta><Version>3.0</Version></Meta><Key><Data>00</Data>"
                                                    "</Key></KeyFile>")
                                      << QByteArray();
    QTest::newRow("32 raw bytes") << key << key.toHex();
    // The same key as text: 64 digits are decoded to 32 bytes and not hashed.
    QTest::newRow("64 hex digits") << hex.toLatin1() << key.toHex();
    const QByteArray other = "<note>XML, but no key file</note>";
    // Being XML does not make a key file. Without the KeyFile root the content is hashed as it
    // stands.
    QTest::newRow("other XML, hashed") << other << QCryptographicHash::hash(other, QCryptographicHash::Sha256).toHex();
    // 204,800 bytes, to show that the hash covers the whole of a longer file.
    const QByteArray big(200 * 1024, 'k');
    QTest::newRow("a large file, hashed") << big << QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex();
    // Has the length of a hex key, but its last character is no hex digit, so the file must be
    // hashed.
    const QByteArray almost_hex = QByteArray(63, 'a') + 'g';
    QTest::newRow("64 characters, not all hex")
        << almost_hex << QCryptographicHash::hash(almost_hex, QCryptographicHash::Sha256).toHex();
}

void TestKdbx::key_file_kinds() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, key);
    const QString path = scratch_.filePath(QStringLiteral("key file"));
    write_file(path, content);
    if (key.isEmpty()) {
        // An empty expectation means refusal. Any kind of KdbxError will do here.
        QVERIFY_THROWS_EXCEPTION(KdbxError, KdbxKey::key_file_key(path));
        return;
    }
    const SecureBytes got = KdbxKey::key_file_key(path);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.data()), qsizetype(got.size())).toHex(), key);
    // The composite key hashes the password's hash and the file's key together.
    const KdbxKey composite(PASSWORD, path);
    // SHA-256 over the password's own SHA-256 followed by the key file's 32 bytes, in that order.
    // Swapped parts would give another key.
    const QByteArray expected = QCryptographicHash::hash(
        QCryptographicHash::hash(PASSWORD.toUtf8(), QCryptographicHash::Sha256) + QByteArray::fromHex(key),
        QCryptographicHash::Sha256);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(composite.composite().data()), 32), expected);
}

// The peer's usual form of a time is read from its digits; every other form, and every one that
// only looks like it, must come out as the toolkit's ISO 8601 reading does.
void TestKdbx::times_read_as_the_toolkit_reads_them_data() {
    QTest::addColumn<QString>("time");
    QTest::newRow("the peer's form") << "2021-05-06T07:08:09Z";
    // XML may carry white space around a value, and the time must still be read.
    QTest::newRow("blanks around it") << " 2021-05-06T07:08:09Z\n";
    QTest::newRow("leap day") << "2024-02-29T23:59:59Z";
    // Right in form but not a date, since 2023 is no leap year. Reading the digits must not skip
    // the check of the calendar.
    QTest::newRow("no such day") << "2023-02-29T00:00:00Z";
    QTest::newRow("month 13") << "2021-13-06T07:08:09Z";
    QTest::newRow("midnight as 24:00") << "2021-05-06T24:00:00Z";
    QTest::newRow("a leap second") << "2016-12-31T23:59:60Z";
    QTest::newRow("a letter for a digit") << "2021-0x-06T07:08:09Z";
    // A number parser would accept "+6" as 6, so the digits themselves have to be checked.
    QTest::newRow("a sign for a digit") << "2021-05-+6T07:08:09Z";
    // Two hours ahead of UTC, so the time to be stored is 05:08:09.
    QTest::newRow("with an offset") << "2021-05-06T07:08:09+02:00";
    QTest::newRow("with milliseconds") << "2021-05-06T07:08:09.250Z";
    // Qt takes a time without a zone as local time, so the expected instant follows the time zone
    // of the machine that runs the test.
    QTest::newRow("without a zone") << "2021-05-06T07:08:09";
    QTest::newRow("year one") << "0001-01-01T00:00:00Z";
}

void TestKdbx::times_read_as_the_toolkit_reads_them() {
    QFETCH(QString, time);
    const QString path = scratch_.filePath(QStringLiteral("times.xml"));
    write_file(path, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><KeePassFile><Root><Group>"
                                    "<UUID>AQEBAQEBAQEBAQEBAQEBAQ==</UUID><Name>Root</Name><Entry><Times>"
                                    "<LastModificationTime>%1</LastModificationTime></Times><String><Key>Title</Key>"
                                    "<Value>Timed</Value></String></Entry></Group></Root></KeePassFile>")
                         .arg(time)
                         .toUtf8());
    const Entries db = read_xml(path);
    QCOMPARE(db.size(), std::size_t(1));
    // The expectation is computed by Qt during the run and not written down, so the test holds the
    // reader to Qt's behaviour. The blanks are cut off first because the reader has to ignore
    // them.
    const QDateTime expected = QDateTime::fromString(time.trimmed(), Qt::ISODate);
    // Both must agree on whether this is a time at all. The invalid ones need no further
    // comparison.
    QCOMPARE(db[0].modified.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(db[0].modified, expected.toUTC());
        // Two QDateTime values are equal when they mean the same instant, even in different zones,
        // so that the time is kept in UTC is checked on its own.
        QCOMPARE(db[0].modified.timeSpec(), Qt::UTC);
        QCOMPARE(db[0].modified.toString(Qt::ISODate), expected.toUTC().toString(Qt::ISODate));
    }
}

void TestKdbx::one_time_code_settings_data() {
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("uri");
    // The title contains an ampersand and blanks and the name an at sign, so each expected URI
    // also checks the percent-encoding: "Bank & Co" becomes Bank%20%26%20Co.
    const QString entry = QStringLiteral("<String><Key>Title</Key><Value>Bank &amp; Co</Value></String>"
                                         "<String><Key>UserName</Key><Value>me@x.org</Value></String>");
    // The seed is written in small letters with a blank and must come out as ABCDEFGH. Without
    // settings the code has a period of 30 seconds and 6 digits.
    QTest::newRow("defaults") << entry + "<String><Key>TOTP Seed</Key><Value>abcd efgh</Value></String>"
                              << "otpauth://totp/Bank%20%26%20Co:me%40x.org?secret=ABCDEFGH&period=30&digits=6"
                                 "&issuer=Bank%20%26%20Co";
    QTest::newRow("30;6") << entry + "<String><Key>TOTP Seed</Key><Value>ABCDEFGH</Value></String>"
                                     "<String><Key>TOTP Settings</Key><Value>30;6</Value></String>"
                          << "otpauth://totp/Bank%20%26%20Co:me%40x.org?secret=ABCDEFGH&period=30&digits=6"
                             "&issuer=Bank%20%26%20Co";
    // "S" in place of a number of digits means a Steam code, which has 5 digits and its own
    // encoder.
    QTest::newRow("Steam") << entry + "<String><Key>TOTP Seed</Key><Value>ABCDEFGH</Value></String>"
                                      "<String><Key>TOTP Settings</Key><Value>30;S</Value></String>"
                           << "otpauth://totp/Bank%20%26%20Co:me%40x.org?secret=ABCDEFGH&period=30&digits=5"
                              "&issuer=Bank%20%26%20Co&encoder=steam";
    // The third part, a time server, has no place in the URI and is left out.
    QTest::newRow("with a time server")
        << entry + "<String><Key>TOTP Seed</Key><Value>ABCDEFGH</Value></String>"
                   "<String><Key>TOTP Settings</Key><Value>45;7;https://t.example"
                   "</Value></String>"
        << "otpauth://totp/Bank%20%26%20Co:me%40x.org?secret=ABCDEFGH&period=45&digits=7"
           "&issuer=Bank%20%26%20Co";
    // A ready URI is passed on as it is, and the seed beside it is not used.
    QTest::newRow("otp field wins") << entry + "<String><Key>otp</Key><Value>otpauth://totp/x?secret=AAAA</Value>"
                                               "</String><String><Key>TOTP Seed</Key><Value>BBBB</Value></String>"
                                    << "otpauth://totp/x?secret=AAAA";
    // KeePass 2 names the algorithm HMAC-SHA-256 where the URI says SHA256. The number of digits
    // is not given, so it is 6.
    QTest::newRow("KeePass 2 fields") << entry + "<String><Key>TimeOtp-Secret-Base32</Key><Value>CCCC</Value></String>"
                                                 "<String><Key>TimeOtp-Algorithm</Key><Value>HMAC-SHA-256</Value>"
                                                 "</String><String><Key>TimeOtp-Period</Key><Value>60</Value></String>"
                                      << "otpauth://totp/Bank%20%26%20Co:me%40x.org?secret=CCCC&period=60&digits=6"
                                         "&issuer=Bank%20%26%20Co&algorithm=SHA256";
    // An entry without any of these fields must have an empty code, not a URI without a secret.
    QTest::newRow("none") << entry << "";
}

void TestKdbx::one_time_code_settings() {
    QFETCH(QString, fields);
    QFETCH(QString, uri);
    const QString path = scratch_.filePath(QStringLiteral("otp.xml"));
    write_file(path, ("<KeePassFile><Root><Group><Name>R</Name><Entry>" + fields +
                      "</Entry></Group></Root>"
                      "</KeePassFile>")
                         .toUtf8());
    const Entries db = read_xml(path);
    QCOMPARE(db.size(), std::size_t(1));
    QCOMPARE(text(db[0].otp), uri);
    // The fields that went into the URI must not be delivered a second time as attributes, where
    // the secret would stand beside the code made from it.
    for (const KeePassAttribute& a : db[0].attributes)
        QVERIFY2(uri.isEmpty() || !a.label.contains(QLatin1String("TOTP")), qPrintable(a.label));
}

void TestKdbx::recognize_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");
    using K = FileRecognizer::Kind;
    // The size is given because the text contains a zero byte: 15 characters, the zero and 4 more
    // make 20.
    QTest::newRow("vault") << QByteArray("SQLite format 3\0rest", 20) << int(K::Vault) << "a vault file";
    QTest::newRow("KDBX 4.1") << read_all(fixtures() + "/cli4.kdbx") << int(K::Kdbx) << "KDBX 4.1";
    QTest::newRow("KDBX 3.1") << read_all(fixtures() + "/cli3.kdbx") << int(K::Kdbx) << "KDBX 3.1";
    QTest::newRow("KeePass XML") << read_all(fixtures() + "/cli4.xml") << int(K::KeePassXml) << "KeePass XML";
    // The three bytes of the mark come before the first angle bracket and must be passed over.
    QTest::newRow("KeePass XML with BOM") << QByteArray("\xEF\xBB\xBF<KeePassFile/>") << int(K::KeePassXml) << "XML";
    // CSV has no signature of its own, so readable UTF-8 text that is none of the other kinds is
    // taken for it.
    QTest::newRow("CSV") << QByteArray("title,username\nMail,ana\n") << int(K::Csv) << "UTF-8 text";
    QTest::newRow("CSV in UTF-8 with accents") << QByteArray("\"Café\",\"ü\"\n") << int(K::Csv) << "CSV";
    QTest::newRow("other XML") << QByteArray("<?xml version=\"1.0\"?><svg/>") << int(K::Other) << "<svg>";
    // In Latin-1 the byte E9 is an accented letter. In UTF-8 it would have to be followed by
    // continuation bytes, and a comma is none.
    QTest::newRow("Latin-1 text") << QByteArray("Caf\xE9,na\xEFve\n") << int(K::Other) << "not UTF-8";
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFEt\0i\0", 6) << int(K::Other) << "UTF-16";
    QTest::newRow("ZIP") << QByteArray("PK\x03\x04\x14\0\0\0", 8) << int(K::Other) << "ZIP archive";
    QTest::newRow("PDF") << QByteArray("%PDF-1.7\n") << int(K::Other) << "PDF document";
    // Differs from a KDBX signature in one byte, so the description can name the older format
    // instead of just calling the file binary.
    QTest::newRow("KeePass 1") << QByteArray::fromHex("03d9a29a65fb4bb501000300") << int(K::Other) << "KeePass 1";
    QTest::newRow("empty") << QByteArray() << int(K::Other) << "an empty file";
    QTest::newRow("binary") << QByteArray("\x01\x02\x00\x05\x07", 5) << int(K::Other) << "binary data";
}

void TestKdbx::recognize() {
    QFETCH(QByteArray, content);
    QFETCH(int, kind);
    QFETCH(QString, description);
    const QString path = scratch_.filePath(QStringLiteral("probe"));
    write_file(path, content);
    const FileRecognizer::Recognition r = FileRecognizer::recognize(path);
    QCOMPARE(int(r.kind), kind);
    // The rows give a part of the description, so the rest of its wording may change freely.
    QVERIFY2(r.description.contains(description), qPrintable(r.description));
    // A file that cannot be imported also needs a message for the person, and it ends with the
    // list of kinds that are accepted.
    if (r.kind == FileRecognizer::Kind::Other)
        QVERIFY(FileRecognizer::refusal(path, r).endsWith(QLatin1String(": not a vault, KDBX, XML or CSV file.")));
    // A folder has no content to probe and must be recognised as such. This does not depend on the
    // row and is simply repeated for each.
    QCOMPARE(FileRecognizer::recognize(scratch_.path()).description, QStringLiteral("a folder"));
}

// Creates a QCoreApplication instead of a graphical one, so these tests need no display.
QTEST_GUILESS_MAIN(TestKdbx)
#include "test_kdbx.moc"

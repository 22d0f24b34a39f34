// An address and a one-time code that come in through the URL and TOTP columns of another
// manager's CSV export live in the notes as labelled lines, and an export writes them back into
// the URL and TOTP columns of its own layout: import, export and import again keep every value.
#include "core/transfer/csv.h"
#include "core/vault.h"
#include "support/unlocked_vault.h"

#include <QTest>

namespace {

const QByteArray KEEPASS_HEADER = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
                                  "\"Icon\",\"Last Modified\",\"Created\"\n";
const QByteArray BITWARDEN_HEADER =
    "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n";

// The exported record of the only credential, by column name.
QMap<QString, QString> exported(UnlockedVault& vault) {
    const QString path = vault.dir_path(QStringLiteral("out.csv"));
    vault.vault().export_csv(path);
    const std::vector<CsvRecord> records = Csv::parse(Csv::decode(read_file(path)));
    QMap<QString, QString> columns;
    if (records.size() != 2)
        return columns;
    for (qsizetype i = 0; i < records[0].fields.size(); ++i)
        columns.insert(records[0].fields[i], records[1].fields.value(i));
    return columns;
}

} // namespace

class TestSignInRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void columns_come_back_data();
    void columns_come_back();
};

void TestSignInRoundTrip::columns_come_back_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("totp");
    QTest::addColumn<QString>("notes");
    const QString uri = QStringLiteral("otpauth://totp/Shop:bob?secret=JBSWY3DPEHPK3PXP&issuer=Shop&digits=8");
    QTest::newRow("KeePassXC") << KEEPASS_HEADER +
                                      "\"\",\"Shop\",\"bob\",\"pw\",\"https://shop.example/login\",\"two\nlines\",\"" +
                                      uri.toUtf8() + "\",\"0\",\"\",\"\"\n"
                               << "https://shop.example/login" << uri << "two\nlines";
    QTest::newRow("Bitwarden") << BITWARDEN_HEADER +
                                      ",,login,Shop,kept,,0,https://shop.example/,bob,pw,JBSWY3DPEHPK3PXP\n"
                               << "https://shop.example/"
                               << "JBSWY3DPEHPK3PXP"
                               << "kept";
    QTest::newRow("no address, no code") << KEEPASS_HEADER +
                                                "\"\",\"Shop\",\"bob\",\"pw\",\"\",\"plain\",\"\",\"\",\"\",\"\"\n"
                                         << ""
                                         << ""
                                         << "plain";
}

void TestSignInRoundTrip::columns_come_back() {
    QFETCH(QByteArray, file);
    QFETCH(QString, url);
    QFETCH(QString, totp);
    QFETCH(QString, notes);
    UnlockedVault first;
    first.vault().import_csv(first.write_file(QStringLiteral("in.csv"), file));
    const QMap<QString, QString> once = exported(first);
    QCOMPARE(once.value(QStringLiteral("URL")), url);
    QCOMPARE(once.value(QStringLiteral("TOTP")), totp);
    QCOMPARE(once.value(QStringLiteral("Notes")), notes);
    QCOMPARE(once.value(QStringLiteral("Password")), QStringLiteral("pw"));

    // In again through this program's own export, and out again: the same values.
    UnlockedVault second;
    second.vault().import_csv(
        second.write_file(QStringLiteral("again.csv"), read_file(first.dir_path(QStringLiteral("out.csv")))));
    QCOMPARE(describe(second.credentials()), describe(first.credentials()));
    const QMap<QString, QString> twice = exported(second);
    for (const char* column : {"Title", "Username", "Password", "URL", "Notes", "TOTP"})
        QCOMPARE(twice.value(QLatin1String(column)), once.value(QLatin1String(column)));
}

QTEST_GUILESS_MAIN(TestSignInRoundTrip)
#include "test_sign_in_round_trip.moc"

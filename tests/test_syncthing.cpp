/*
 * Runs two real Syncthing instances on loopback and checks that a vault shared between them
 * survives edits on both sides and a kill in mid-transfer. A test first calls _start_pair, which
 * makes two Peer objects, gives each an identity and a configuration, and starts the processes; it
 * then edits vaults through the program's own classes while _rest steers and polls Syncthing.
 * Waits end when both sides report idle and the vault files match byte for byte. Both machines
 * live in one test process, so Peer::use must switch the configuration folder before the work
 * moves to the other machine's vault.
 */
#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "support/cheap_owner.h"
#include "support/unlocked_vault.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <array>
#include <memory>
#include <optional>

namespace {

// One password serves both machines, because the desktop opens the very file that the laptop
// created.
const QString MASTER = QStringLiteral("synced master");
// Goes unescaped into both the XML and the REST addresses, so it must stay free of characters that
// are special in either.
const QString FOLDER_ID = QStringLiteral("vault-folder");
const QString API_KEY = QStringLiteral("corvane-test-api-key");
// An upper limit, not a delay: the QTRY checks go on as soon as their condition holds.
constexpr int WAIT_MS = 90000;

// Port 0 lets the system pick an unused port. The probe closes when the function returns, which
// frees the number for Syncthing to bind.
quint16 free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One machine: a Syncthing instance on loopback with its own home, the shared folder and the
// machine's configuration folder for its id.
struct Peer {
    QString name;
    QTemporaryDir home;
    QTemporaryDir folder;
    QTemporaryDir config;
    // Read from the output of "syncthing generate"; both configurations need it, since each names
    // both devices.
    QString device_id;
    quint16 listen_port = 0;
    quint16 gui_port = 0;
    // Declared last, so it is destroyed before the temporary directories that the instance works
    // in.
    std::unique_ptr<QProcess> process;

    // The file name also shapes the conflict-copy pattern, the name of Syncthing's temporary file
    // and the .stignore entry that the tests look for; change them together.
    QString vault_path() const { return folder.filePath("vault.db"); }
    // Changes the environment of the whole test process, so it holds until the other peer's use()
    // is called.
    void use() const { qputenv("XDG_CONFIG_HOME", config.path().toUtf8()); }
};

// The whole configuration, written before the first serve: nothing but 127.0.0.1 is ever
// contacted (no announcement, relays, NAT traversal, STUN, usage or crash reports, upgrades).
QString config_of(const Peer& self, const Peer& other, bool limit_receiving) {
    const QString device = QStringLiteral(
        R"(<device id="%1" name="%2" compression="metadata" introducer="false" skipIntroductionRemovals="false" introducedBy="">
        <address>%3</address><paused>false</paused><autoAcceptFolders>false</autoAcceptFolders>
        <maxSendKbps>0</maxSendKbps><maxRecvKbps>0</maxRecvKbps><maxRequestKiB>0</maxRequestKiB>
        <untrusted>false</untrusted><remoteGUIPort>0</remoteGUIPort></device>)");
    // The first arg() call takes six strings and fills %1 to %6 in one pass; each later call fills
    // the lowest number left, from %7 to %11, so the order of the calls matters. The lone % in
    // unit="%" has no digit after it and is left as it is. With limit_receiving, %10 becomes 2000
    // (KiB/s) and %11 true, because Syncthing exempts local connections from rate limits unless
    // told otherwise.
    return QStringLiteral(R"(<configuration version="36">
    <folder id="%1" label="vault" path="%2" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        <device id="%3" introducedBy=""><encryptionPassword></encryptionPassword></device>
        <device id="%4" introducedBy=""><encryptionPassword></encryptionPassword></device>
        <minDiskFree unit="%">0</minDiskFree>
        <versioning><cleanupIntervalS>3600</cleanupIntervalS><fsPath></fsPath><fsType>basic</fsType></versioning>
        <copiers>0</copiers><pullerMaxPendingKiB>0</pullerMaxPendingKiB><hashers>0</hashers><order>random</order>
        <ignoreDelete>false</ignoreDelete><scanProgressIntervalS>0</scanProgressIntervalS><pullerPauseS>0</pullerPauseS>
        <maxConflicts>10</maxConflicts><disableSparseFiles>false</disableSparseFiles><disableTempIndexes>false</disableTempIndexes>
        <paused>false</paused><weakHashThresholdPct>25</weakHashThresholdPct><markerName>.stfolder</markerName>
        <copyOwnershipFromParent>false</copyOwnershipFromParent><modTimeWindowS>0</modTimeWindowS>
        <maxConcurrentWrites>2</maxConcurrentWrites><disableFsync>false</disableFsync><blockPullOrder>standard</blockPullOrder>
        <copyRangeMethod>standard</copyRangeMethod><caseSensitiveFS>false</caseSensitiveFS><junctionsAsDirs>false</junctionsAsDirs>
    </folder>
    %5
    %6
    <gui enabled="true" tls="false" debugging="false"><address>127.0.0.1:%7</address><apikey>%8</apikey><theme>default</theme></gui>
    <ldap></ldap>
    <options>
        <listenAddress>tcp://127.0.0.1:%9</listenAddress>
        <globalAnnounceServer></globalAnnounceServer>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <localAnnouncePort>0</localAnnouncePort>
        <localAnnounceMCAddr></localAnnounceMCAddr>
        <maxSendKbps>0</maxSendKbps>
        <maxRecvKbps>%10</maxRecvKbps>
        <reconnectionIntervalS>1</reconnectionIntervalS>
        <relaysEnabled>false</relaysEnabled>
        <relayReconnectIntervalM>10</relayReconnectIntervalM>
        <startBrowser>false</startBrowser>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <urSeen>3</urSeen>
        <urUniqueID></urUniqueID>
        <urURL></urURL>
        <urPostInsecurely>false</urPostInsecurely>
        <urInitialDelayS>1800</urInitialDelayS>
        <restartOnWakeup>false</restartOnWakeup>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <upgradeToPreReleases>false</upgradeToPreReleases>
        <keepTemporariesH>24</keepTemporariesH>
        <limitBandwidthInLan>%11</limitBandwidthInLan>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
        <releasesURL></releasesURL>
        <crashReportingURL></crashReportingURL>
        <crashReportingEnabled>false</crashReportingEnabled>
        <stunKeepaliveStartS>0</stunKeepaliveStartS>
        <stunKeepaliveMinS>0</stunKeepaliveMinS>
        <stunServer></stunServer>
        <announceLANAddresses>false</announceLANAddresses>
        <setLowPriority>false</setLowPriority>
    </options>
</configuration>
)")
        .arg(FOLDER_ID, self.folder.path(), self.device_id, other.device_id,
             device.arg(self.device_id, self.name, QStringLiteral("dynamic")),
             device.arg(other.device_id, other.name, QStringLiteral("tcp://127.0.0.1:%1").arg(other.listen_port)))
        .arg(self.gui_port)
        .arg(API_KEY)
        .arg(self.listen_port)
        .arg(limit_receiving ? 2000 : 0)
        .arg(limit_receiving ? QStringLiteral("true") : QStringLiteral("false"));
}

// The order of the members matters: they are destroyed in reverse, so the vault and the
// AuthService go before the DatabaseService that the AuthService was built on.
struct Opened {
    std::unique_ptr<DatabaseService> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<Vault> vault;
};

// Gives null when unlock yields no vault, so that a caller can check a single pointer. The peer's
// use() should come first.
std::unique_ptr<Opened> open_vault(const QString& path) {
    auto opened = std::make_unique<Opened>();
    opened->db = std::make_unique<DatabaseService>(path);
    opened->auth = std::make_unique<AuthService>(*opened->db);
    opened->vault = opened->auth->unlock(MASTER);
    return opened->vault ? std::move(opened) : nullptr;
}

// Takes its own copy to sort, so that comparisons do not depend on the order in which credentials
// are listed.
QStringList sorted(QStringList rows) {
    rows.sort();
    return rows;
}

} // namespace

// The helpers use QVERIFY and the QTRY macros, which is why they are members that return void;
// _rest, _idle and the listing helpers return values and leave the checking to the caller.
class TestSyncthing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void edits_on_both_machines_meet_through_a_conflict_copy();
    void killed_mid_transfer_leaves_the_old_vault_whole();

private:
    void _start(Peer& peer);
    void _stop(Peer& peer, bool kill = false);
    void _start_pair(bool limit_second);
    QJsonValue _rest(const Peer& peer, const QByteArray& verb, const QString& path, const QByteArray& body = {});
    bool _idle(const Peer& peer);
    void _rescan(const Peer& peer);
    void _set_paused(const Peer& peer, bool paused);
    // The sockets of both instances that reach beyond 127.0.0.1; seen counts all of theirs.
    QStringList _foreign_sockets(int* seen = nullptr) const;
    QStringList _conflict_copies(const Peer& peer) const;

    QString syncthing_;
    QNetworkAccessManager network_;
    QTemporaryDir state_;
    // Index 0 is the laptop and 1 the desktop. They are held by pointer because a Peer cannot be
    // copied, and references to them stay valid until cleanup() resets the array.
    std::array<std::unique_ptr<Peer>, 2> peers_;
};

// A skip here skips every test of the class, so a machine without the tools reports no failure.
void TestSyncthing::initTestCase() {
    syncthing_ = QStandardPaths::findExecutable("syncthing");
    if (syncthing_.isEmpty())
        QSKIP("syncthing is not installed (tools/install.sh --test installs it)");
    if (QStandardPaths::findExecutable("ss").isEmpty())
        QSKIP("ss (iproute2) is not installed");
    // Keeps state written by this process, or by children that inherit its environment, out of the
    // user's own state folder.
    qputenv("XDG_STATE_HOME", state_.path().toUtf8());
}

void TestSyncthing::cleanup() {
    // Whatever a failed check left running is stopped: the instances are this test's alone.
    for (auto& peer : peers_)
        if (peer)
            _stop(*peer, true);
    // Comes after the processes have been stopped, since destroying a Peer deletes the directories
    // they were using. Vaults opened by a test are its locals and are closed by then.
    peers_ = {};
}

// Works in three passes, because a configuration names both device ids and the other side's port:
// both identities must exist before either file is written, and both files before a start.
void TestSyncthing::_start_pair(bool limit_second) {
    for (int i = 0; i < 2; ++i) {
        peers_[i] = std::make_unique<Peer>();
        Peer& peer = *peers_[i];
        peer.name = i == 0 ? QStringLiteral("laptop") : QStringLiteral("desktop");
        QProcess generate;
        generate.start(syncthing_,
                       {"generate", "--home=" + peer.home.path(), "--no-default-folder", "--skip-port-probing"});
        QVERIFY(generate.waitForFinished(60000));
        const QString said = QString::fromUtf8(generate.readAllStandardOutput() + generate.readAllStandardError());
        // An id is 56 characters in eight groups of seven, joined by seven dashes: 56 + 7 = 63.
        const QRegularExpressionMatch id = QRegularExpression("Device ID: ([A-Z0-9-]{63})").match(said);
        QVERIFY2(id.hasMatch(), qPrintable(said));
        peer.device_id = id.captured(1);
        peer.listen_port = free_port();
        peer.gui_port = free_port();
        // Syncthing takes a folder without its marker for an unmounted one and refuses to sync it;
        // the name matches markerName in the configuration.
        QVERIFY(QDir().mkpath(peer.folder.filePath(".stfolder")));
    }
    for (int i = 0; i < 2; ++i) {
        // Replaces the configuration that generate wrote and leaves the certificate beside it,
        // from which the device id derives. The file is closed at the end of each round, before
        // any instance reads it.
        QFile config(peers_[i]->home.filePath("config.xml"));
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // With limit_second, only the desktop (i == 1) receives slowly; the laptop is never
        // limited.
        config.write(config_of(*peers_[i], *peers_[1 - i], limit_second && i == 1).toUtf8());
    }
    for (auto& peer : peers_)
        _start(*peer);
}

// Also used to bring back a killed peer: the home directory still holds its identity,
// configuration and index, so it resumes on the same ports.
void TestSyncthing::_start(Peer& peer) {
    peer.process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STNOUPGRADE", "1");
    environment.insert("STNORESTART", "1");
    // One process, no monitor that starts another: the test's kill reaches the instance that
    // transfers, and ss sees every socket under this pid.
    environment.insert("STMONITORED", "yes");
    environment.insert("HOME", peer.home.path());
    peer.process->setProcessEnvironment(environment);
    peer.process->setProcessChannelMode(QProcess::MergedChannels);
    peer.process->setStandardOutputFile(peer.home.filePath("log.txt"));
    peer.process->start(syncthing_,
                        {"serve", "--home=" + peer.home.path(), "--no-browser", "--no-restart", "--no-upgrade"});
    QVERIFY(peer.process->waitForStarted(10000));
    // A running process does not yet answer requests. Until its REST interface is up, _rest gives
    // null, which reads as an empty object and so not as "pong".
    QTRY_VERIFY_WITH_TIMEOUT(_rest(peer, "GET", "/rest/system/ping").toObject().value("ping") == "pong", WAIT_MS);
}

// Does nothing for a peer that was never started or has already ended, so cleanup() may call it
// after a test has killed the peer itself. With kill the process gets no chance to finish or tidy
// up its writes.
void TestSyncthing::_stop(Peer& peer, bool kill) {
    if (!peer.process || peer.process->state() == QProcess::NotRunning)
        return;
    if (kill)
        peer.process->kill();
    else
        peer.process->terminate();
    peer.process->waitForFinished(30000);
}

// Makes the request synchronous by running a local event loop until the reply finishes. A failed
// request gives a null value, so a polling caller sees missing fields and tries again.
QJsonValue TestSyncthing::_rest(const Peer& peer, const QByteArray& verb, const QString& path, const QByteArray& body) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(peer.gui_port).arg(path)));
    request.setRawHeader("X-API-Key", API_KEY.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network_.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Deletion waits for a return to an outer event loop, so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return QJsonValue();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Idle does not mean up to date: a peer that has not yet heard of a change looks idle too. That is
// why the tests pair this with a comparison of the files.
bool TestSyncthing::_idle(const Peer& peer) {
    const QJsonObject status = _rest(peer, "GET", "/rest/db/status?folder=" + FOLDER_ID).toObject();
    const QJsonObject completion = _rest(peer, "GET", "/rest/db/completion?folder=" + FOLDER_ID).toObject();
    // The default of -1 keeps a missing count from passing as zero.
    return status.value("state") == "idle" && status.value("needTotalItems").toInt(-1) == 0 &&
           completion.value("completion").toDouble() == 100.0;
}

// The configured rescan interval is an hour, so the tests ask for a scan instead of depending on
// the file watcher.
void TestSyncthing::_rescan(const Peer& peer) {
    _rest(peer, "POST", "/rest/db/scan?folder=" + FOLDER_ID);
}

// PATCH changes the named field alone, so the rest of the folder's configuration stands.
void TestSyncthing::_set_paused(const Peer& peer, bool paused) {
    _rest(peer, "PATCH", "/rest/config/folders/" + FOLDER_ID,
          QJsonDocument(QJsonObject{{"paused", paused}}).toJson(QJsonDocument::Compact));
}

// Lists sockets with ss and keeps the lines that belong to a running peer. It returns whole lines,
// so a failed comparison shows the connection in question. The counter is added to, not reset, so
// the caller sets it to zero.
QStringList TestSyncthing::_foreign_sockets(int* seen) const {
    QStringList foreign;
    QProcess ss;
    ss.start("ss", {"-tunapH"});
    ss.waitForFinished(10000);
    const QStringList lines = QString::fromUtf8(ss.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const auto& peer : peers_) {
        if (!peer || !peer->process || peer->process->state() != QProcess::Running)
            continue;
        // The comma ends the number: "pid=412," does not match a line that holds "pid=4123,".
        const QString marker = QStringLiteral("pid=%1,").arg(peer->process->processId());
        for (const QString& line : lines) {
            if (!line.contains(marker))
                continue;
            if (seen)
                ++*seen;
            // Columns: netid state recv-q send-q local peer process. Listening and unconnected
            // sockets have no peer.
            const QStringList columns = line.simplified().split(u' ');
            const QString local = columns.value(4);
            const QString remote = columns.value(5);
            const bool loopback_peer = remote.startsWith("127.0.0.1:") || remote == "0.0.0.0:*" || remote == "*:*";
            if (!local.startsWith("127.0.0.1:") || !loopback_peer)
                foreign << line;
        }
    }
    return foreign;
}

// Gives bare file names in QDir's name order, so the lists of two peers can be compared directly.
QStringList TestSyncthing::_conflict_copies(const Peer& peer) const {
    return QDir(peer.folder.path()).entryList({"vault.sync-conflict-*.db"}, QDir::Files);
}

// The laptop creates the vault and the desktop receives it; both then edit while apart, and the
// laptop merges the conflict copy. Each side makes an edit the other lacks, and both change
// "Mail", so the merge has to combine them rather than pick one file.
void TestSyncthing::edits_on_both_machines_meet_through_a_conflict_copy() {
    _start_pair(false);
    Peer& laptop = *peers_[0];
    Peer& desktop = *peers_[1];
    laptop.use();
    {
        DatabaseService db(laptop.vault_path());
        CheapOwner::create(db, MASTER);
    }
    std::unique_ptr<Opened> on_laptop = open_vault(laptop.vault_path());
    QVERIFY(on_laptop);
    // Done before the first requested scan. Syncthing does not sync .stignore itself, so the
    // desktop makes the same call once its vault has arrived.
    QVERIFY(on_laptop->vault->keep_companions_out_of_sync());
    for (const char* title : {"Mail", "Bank", "Shop"})
        on_laptop->vault->add(plain(title, "me", QStringLiteral("%1 0").arg(title)));
    _rescan(laptop);
    // The existence check comes first, so the desktop's file is not read before it has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(desktop.vault_path()) && _idle(laptop) && _idle(desktop) &&
                                 read_file(desktop.vault_path()) == read_file(laptop.vault_path()),
                             WAIT_MS);
    desktop.use();
    std::unique_ptr<Opened> on_desktop = open_vault(desktop.vault_path());
    QVERIFY(on_desktop);
    QVERIFY(on_desktop->vault->keep_companions_out_of_sync());

    // Apart: the desktop's folder is paused while both machines edit.
    _set_paused(desktop, true);
    // Either answer will do: the folder's status, or its configuration. Edits made before the
    // pause took hold could sync at once and leave no conflict.
    QTRY_VERIFY_WITH_TIMEOUT(
        _rest(desktop, "GET", "/rest/db/status?folder=" + FOLDER_ID).toObject().value("state") == "paused" ||
            _rest(desktop, "GET", "/rest/config/folders/" + FOLDER_ID).toObject().value("paused").toBool(),
        WAIT_MS);
    laptop.use();
    Vault& a = *on_laptop->vault;
    a.update(a.records_titled("Mail").front(), plain("Mail", "me", "Mail on laptop"));
    a.remove(a.records_titled("Shop").front());
    a.add(plain("Laptop only", "me", "from laptop"));
    desktop.use();
    Vault& b = *on_desktop->vault;
    b.update(b.records_titled("Mail").front(), plain("Mail", "me", "Mail on desktop"));
    b.update(b.records_titled("Bank").front(), plain("Bank", "me", "Bank on desktop"));
    b.add(plain("Desktop only", "me", "from desktop"));
    // Kept as the open window's view from before the sync; changed_since and reread work against
    // it below.
    VaultRows desktop_rows = b.list();
    // The laptop's edits are scanned before the desktop is let back in, so both sides hold a
    // change made without knowledge of the other, which is what Syncthing treats as a conflict.
    _rescan(laptop);
    _set_paused(desktop, false);
    _rescan(desktop);

    // Syncthing keeps one file and leaves the other beside it, on both machines in the end.
    QTRY_VERIFY_WITH_TIMEOUT(!_conflict_copies(laptop).isEmpty() && _idle(laptop) && _idle(desktop) &&
                                 _conflict_copies(desktop) == _conflict_copies(laptop),
                             WAIT_MS);
    // The laptop's window merges what it finds and removes the copies.
    laptop.use();
    for (const ConflictCopy& copy : a.conflict_copies()) {
        // The copy descends from the same vault, so merging it must not ask for a password.
        QVERIFY(!a.copy_needs_password(copy.path));
        a.merge_conflict_copy(copy);
    }
    QVERIFY(_conflict_copies(laptop).isEmpty());
    // Announces both the merged vault and the removal of the copies, so the desktop loses its
    // copies by syncing, not by a merge of its own.
    _rescan(laptop);
    QTRY_VERIFY_WITH_TIMEOUT(_idle(laptop) && _idle(desktop) && _conflict_copies(desktop).isEmpty() &&
                                 read_file(desktop.vault_path()) == read_file(laptop.vault_path()),
                             WAIT_MS);

    // The desktop's open window sees the file Syncthing renamed into place at its next read.
    desktop.use();
    QVERIFY(b.changed_since(desktop_rows));
    b.reread(desktop_rows);
    // "Bank" was edited on the desktop alone, each side's new entry survives, and "Mail" carries
    // the desktop's password, whose update ran after the laptop's. "Shop", removed on the laptop,
    // is absent although the desktop's file still had it.
    const QStringList expected{"Bank|me|Bank on desktop|", "Desktop only|me|from desktop|",
                               "Laptop only|me|from laptop|", "Mail|me|Mail on desktop|"};
    QCOMPARE(sorted(describe(UnlockedVault::credentials_of(b))), expected);
    QCOMPARE(sorted(describe(UnlockedVault::credentials_of(a))), expected);
    // The laptop's edit of the same credential is in its history; the removal stayed.
    const std::vector<CredentialVersion> mail = b.history(b.records_titled("Mail").front());
    QStringList earlier;
    for (const CredentialVersion& version : mail)
        earlier << b.password_of(version)->text();
    // "Mail 0" is the password from before the machines parted, so the history reaches back past
    // the conflict.
    QVERIFY2(earlier.contains("Mail on laptop") && earlier.contains("Mail 0"), qPrintable(earlier.join(", ")));
    QVERIFY(b.records_titled("Shop").empty());
    // Never a journal in the folder's index: .stignore kept them out on both machines.
    for (const Peer* peer : {&laptop, &desktop}) {
        const QString stignore = QString::fromUtf8(read_file(peer->folder.filePath(".stignore")));
        QVERIFY(stignore.contains("/vault.db-journal"));
    }
    // An empty list would also come from ss printing nothing; the count shows that the instances'
    // sockets were really looked at.
    int seen = 0;
    QCOMPARE(_foreign_sockets(&seen), QStringList());
    // Each listens and they are connected: at least two sockets each.
    QVERIFY2(seen >= 4, qPrintable(QString::number(seen)));
}

// Kills the receiving instance while its temporary file exists, checks that the old vault is
// untouched, then restarts it and expects the transfer to complete.
void TestSyncthing::killed_mid_transfer_leaves_the_old_vault_whole() {
    _start_pair(true);
    Peer& laptop = *peers_[0];
    Peer& desktop = *peers_[1];
    laptop.use();
    {
        DatabaseService db(laptop.vault_path());
        CheapOwner::create(db, MASTER);
    }
    std::unique_ptr<Opened> on_laptop = open_vault(laptop.vault_path());
    on_laptop->vault->keep_companions_out_of_sync();
    on_laptop->vault->add(plain("Before", "me", "before"));
    _rescan(laptop);
    QTRY_VERIFY_WITH_TIMEOUT(
        _idle(laptop) && _idle(desktop) && read_file(desktop.vault_path()) == read_file(laptop.vault_path()), WAIT_MS);
    // Taken once both sides match, so it is the exact file that must still be there after the
    // kill.
    const QByteArray old_bytes = read_file(desktop.vault_path());

    // A change large enough that the desktop, receiving at 2 MB/s, is seen in the middle of it.
    std::vector<PlainCredential> many;
    // The long texts come to 1500 × 4000 = 6,000,000 characters. At 2000 KiB/s, about two million
    // bytes a second, that many bytes take some three seconds, which leaves time for the socket
    // check between seeing the temporary file and the kill.
    for (int i = 0; i < 1500; ++i)
        many.push_back(plain(QStringLiteral("Bulk %1").arg(i), "me", QStringLiteral("pw %1").arg(i),
                             QString(4000, QChar(u'a' + i % 26))));
    on_laptop->vault->add(many);
    _rescan(laptop);
    // Syncthing collects the blocks of vault.db under this name and renames it over the vault when
    // complete, so its presence means the transfer has begun but not ended.
    const QString partial = desktop.folder.filePath(".syncthing.vault.db.tmp");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(partial), WAIT_MS);
    QCOMPARE(_foreign_sockets(), QStringList());
    // Killed rather than asked to stop, so that Syncthing cannot finish the file or tidy up on the
    // way out.
    _stop(desktop, true);

    // The desktop's vault is the old file, whole: it opens and holds what it held.
    QCOMPARE(read_file(desktop.vault_path()), old_bytes);
    desktop.use();
    {
        // The block closes the vault and the raw connection before the desktop starts again and
        // replaces the file beneath them.
        std::unique_ptr<Opened> on_desktop = open_vault(desktop.vault_path());
        QVERIFY(on_desktop);
        QCOMPARE(describe(UnlockedVault::credentials_of(*on_desktop->vault)), QStringList{"Before|me|before|"});
        // Opened without the vault's classes and read-only, so this tests the structure of the
        // SQLite file itself and cannot change it.
        SQLite::Database raw(desktop.vault_path().toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(QString::fromUtf8(raw.execAndGet("PRAGMA integrity_check").getText()), QStringLiteral("ok"));
    }
    // Started again, it finishes the transfer.
    _start(desktop);
    // The receive limit is still in the desktop's configuration, so the wait is twice the usual
    // one, up to 180 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(_idle(laptop) && _idle(desktop) &&
                                 read_file(desktop.vault_path()).size() == read_file(laptop.vault_path()).size() &&
                                 read_file(desktop.vault_path()) == read_file(laptop.vault_path()),
                             WAIT_MS * 2);
    // The restarted desktop has a new process id, so its sockets need a check of their own.
    QCOMPARE(_foreign_sockets(), QStringList());
}

// Provides a QCoreApplication, which the network requests and event loops need, without requiring
// a display.
QTEST_GUILESS_MAIN(TestSyncthing)
#include "test_syncthing.moc"

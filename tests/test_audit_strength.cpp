// The audit's notion of a weak password: one strength model, of two views, either of which calls a
// password weak (the guessing-attack estimate and the rule-based rating), and the report saying
// which for each credential, in the window and on the command line; the same model behind the
// checks of a new master password. Each distinct password is judged once a session, kept under
// its sealed field's public tag, and judged ahead after the unlock; the window counts beside its
// event loop. Real vault files; the command line as a process of its own.

#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/quality/estimator_service.h"
#include "core/quality/generator_service.h"
#include "core/quality/strength_cache.h"
#include "core/quality/strength_model.h"
#include "core/quality/vault_audit.h"
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlocked_vault.h"
#include "ui/audit_findings_model.h"
#include "ui/login_view.h"
#include "ui/vault_actions.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <thread>

namespace {

const QString MASTER = QStringLiteral("audit strength master");

// The passwords attackers try first, which the rule-based rating alone calls excellent.
const QStringList FIRST_GUESSES{QStringLiteral("Password123!"), QStringLiteral("Summer2024!!"),
                                QStringLiteral("Qwerty12345!")};

struct Run {
    int exit_code = -1;
    QString out;
    QString err;
};

Run run_cli(const QString& dir, const QStringList& arguments, const QByteArray& input) {
    QProcess cli;
    cli.setWorkingDirectory(dir);
    cli.start(QStringLiteral(CORVANE_CLI_PATH),
              QStringList{QStringLiteral("--vault"), QStringLiteral("vault.db"), QStringLiteral("--pw-stdin")} +
                  arguments);
    cli.write(input);
    cli.closeWriteChannel();
    Run run;
    if (!cli.waitForFinished(120000) || cli.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = cli.exitCode();
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// One credential of each kind the model tells apart, in this order.
void add_each_kind(const UnlockedVault& vault) {
    for (const QString& password : FIRST_GUESSES)
        vault.add(password.left(6), QStringLiteral("u"), password);
    // Random letters of one case: hard to guess, but of one kind only.
    vault.add(QStringLiteral("Letters"), QStringLiteral("u"), QStringLiteral("xkqmpzvltqwe"));
    vault.add(QStringLiteral("Strong"), QStringLiteral("u"), QStringLiteral("Xk9#mP2$vL7q"));
}

// The tag under which the session keeps the verdict of a stored field: its last 16 bytes.
StrengthCache::Tag tag_of_field(const QString& sealed) {
    return StrengthCache::tag_of(Base64::decode(sealed).value_or(QByteArray()).right(16));
}

} // namespace

class TestAuditStrength : public QObject {
    Q_OBJECT

private slots:
    void the_model_calls_weak_what_either_view_does_data();
    void the_model_calls_weak_what_either_view_does();
    void the_audit_counts_and_names_each_reason();
    void each_distinct_password_is_judged_once_a_session();
    void verdicts_are_kept_under_the_sealed_fields_tag();
    void the_verdicts_are_made_ahead_and_stop_with_the_lock();
    void a_locked_vault_stops_an_audit_on_another_thread();
    void the_command_line_says_the_reasons();
    void new_master_passwords_are_checked_by_the_same_model();
    void the_window_counts_beside_its_event_loop_and_names_reasons();
};

void TestAuditStrength::the_model_calls_weak_what_either_view_does_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("guessable");
    QTest::addColumn<bool>("few_kinds");
    // Twelve characters of all four kinds: the rating's 6, yet among the first guesses.
    for (const QString& password : FIRST_GUESSES)
        QTest::newRow(qPrintable(password)) << password << true << false;
    QTest::newRow("a keyboard sequence of one kind") << "abcdefghijkl" << true << true;
    QTest::newRow("random letters of one case") << "xkqmpzvltqwe" << false << true;
    // Four words: far from guessable, yet of one kind of character, and so called weak.
    QTest::newRow("a passphrase of lower-case words") << "correct horse battery staple" << false << true;
    QTest::newRow("random, three kinds") << "xK9mP2vL7qTz" << false << false;
    QTest::newRow("random, four kinds") << "Xk9#mP2$vL7q" << false << false;
}

void TestAuditStrength::the_model_calls_weak_what_either_view_does() {
    QFETCH(QString, password);
    QFETCH(bool, guessable);
    QFETCH(bool, few_kinds);
    const StrengthVerdict verdict = StrengthModel::judge(password);
    QCOMPARE(verdict.guessable(), guessable);
    QCOMPARE(verdict.few_kinds(), few_kinds);
    QCOMPARE(verdict.weak(), guessable || few_kinds);
    // The two views as their own services give them.
    QCOMPARE(verdict.guessable(),
             StrengthModel::guessable(EstimatorService::estimate(password, EstimatorService::Attack::VaultFile)));
    QCOMPARE(verdict.few_kinds(), GeneratorService::check_strength(password).score < 4);
}

void TestAuditStrength::the_audit_counts_and_names_each_reason() {
    UnlockedVault vault(MASTER);
    add_each_kind(vault);
    const AuditReport report = vault.vault().audit();
    QCOMPARE(report.credentials, 5);
    QCOMPARE(report.weak, 4);
    QCOMPARE(report.guessable, 3);
    QCOMPARE(report.few_kinds, 1);
    QCOMPARE(report.reused, 0);
    QStringList lines;
    for (const AuditFinding& finding : report.findings)
        lines << AuditFindingsModel::line(finding);
    QCOMPARE(lines, (QStringList{"Passwo — u   ·   weak: easy to guess", "Summer — u   ·   weak: easy to guess",
                                 "Qwerty — u   ·   weak: easy to guess",
                                 "Letters — u   ·   weak: too short or too few kinds of characters"}));
    // Both reasons, and reuse beside them.
    vault.add(QStringLiteral("Short"), QStringLiteral("v"), QStringLiteral("abc"));
    vault.add(QStringLiteral("Short again"), QStringLiteral("w"), QStringLiteral("abc"));
    const AuditReport again = vault.vault().audit();
    QCOMPARE(again.findings.front().title, QStringLiteral("Short"));
    QCOMPARE(VaultAudit::reasons(again.findings.front()),
             QStringLiteral("weak: easy to guess; too short or too few kinds of characters · reused: set 1 of 2 "
                            "records"));
}

void TestAuditStrength::each_distinct_password_is_judged_once_a_session() {
    UnlockedVault vault(MASTER);
    add_each_kind(vault);
    // A reused password is one password to judge.
    vault.add(QStringLiteral("Strong too"), QStringLiteral("v"), QStringLiteral("Xk9#mP2$vL7q"));
    QCOMPARE(vault.vault().audit().judged, 5);
    QCOMPARE(vault.vault().audit().judged, 0);

    // A changed password is judged anew; the others stay known.
    const std::optional<VaultItem> letters = vault.vault().record(4);
    QVERIFY(letters);
    QCOMPARE(vault.vault().update(
                 *letters, plain(QStringLiteral("Letters"), QStringLiteral("u"), QStringLiteral("Tr0ub4dor&3x"))),
             WriteOutcome::Written);
    QCOMPARE(vault.vault().audit().judged, 1);
    // A new record with a password already known: a new field, yet nothing to judge.
    vault.add(QStringLiteral("Copy"), QStringLiteral("c"), QStringLiteral("Password123!"));
    const AuditReport after_copy = vault.vault().audit();
    QCOMPARE(after_copy.judged, 0);
    QCOMPARE(after_copy.reused, 2);

    // Another session judges afresh: the verdicts are the session's own.
    DatabaseService db(vault.path(), DatabaseService::EXISTING);
    AuthService auth(db);
    QCOMPARE(auth.unlock(MASTER)->audit().judged, 5);
    // A new master password seals every field anew: every verdict goes.
    vault.vault().change_master_password(MASTER, QStringLiteral("Another master 71!"));
    QCOMPARE(vault.vault().strength_cache().size(), std::size_t(0));
    QCOMPARE(vault.vault().audit().judged, 5);
}

void TestAuditStrength::verdicts_are_kept_under_the_sealed_fields_tag() {
    UnlockedVault vault(MASTER);
    add_each_kind(vault);
    vault.vault().audit();
    const StrengthCache& cache = vault.vault().strength_cache();
    QCOMPARE(cache.size(), std::size_t(5));
    for (const VaultItem& item : vault.vault().records()) {
        const std::optional<StrengthCache::Known> known = cache.find(tag_of_field(*item.password_encrypted));
        QVERIFY2(known, qPrintable(item.title));
        QCOMPARE(known->verdict.weak(), item.title != QLatin1String("Strong"));
    }
    // Planted by another program: the very field of a weak password copied into a strong one's
    // row. It opens as that weak password, and is known as such.
    {
        SQLite::Database file(vault.path().toStdString(), SQLite::OPEN_READWRITE);
        file.exec("UPDATE vault_items SET password_encrypted = (SELECT password_encrypted FROM vault_items WHERE "
                  "id = 1) WHERE title = 'Strong'");
    }
    const AuditReport report = vault.vault().audit();
    QCOMPARE(report.judged, 0);
    QCOMPARE(report.weak, 5);
    QCOMPARE(report.reused, 1);
}

void TestAuditStrength::the_verdicts_are_made_ahead_and_stop_with_the_lock() {
    UnlockedVault vault(MASTER);
    std::vector<PlainCredential> rows;
    for (int i = 0; i < 500; ++i)
        rows.push_back(plain(QStringLiteral("Site %1").arg(i), QStringLiteral("u"), QStringLiteral("pw-%1-x").arg(i)));
    vault.vault().add(rows);
    vault.vault().prepare_audit();
    QTRY_VERIFY_WITH_TIMEOUT(!vault.vault().preparing_audit(), 120000);
    QCOMPARE(vault.vault().strength_cache().size(), std::size_t(500));
    // The first audit of the session finds every verdict made.
    QCOMPARE(vault.vault().audit().judged, 0);

    // Started again in another session, then locked: the work stops, and nothing is kept.
    DatabaseService db(vault.path(), DatabaseService::EXISTING);
    AuthService auth(db);
    const std::unique_ptr<Vault> other = auth.unlock(MASTER);
    other->prepare_audit();
    other->lock();
    QVERIFY(!other->preparing_audit());
    QCOMPARE(other->strength_cache().size(), std::size_t(0));
    QVERIFY(other->strength_cache().retired());
}

void TestAuditStrength::a_locked_vault_stops_an_audit_on_another_thread() {
    UnlockedVault vault(MASTER);
    add_each_kind(vault);
    // Taken while unlocked, run once the vault has locked: as a lock during the window's audit.
    const std::function<std::optional<AuditReport>()> task = vault.vault().audit_task();
    vault.vault().lock();
    std::optional<AuditReport> report{AuditReport{}};
    std::thread beside([&] { report = task(); });
    beside.join();
    QVERIFY(!report);
    QCOMPARE(vault.vault().strength_cache().size(), std::size_t(0));
    QVERIFY_THROWS_EXCEPTION(VaultLockedError, vault.vault().audit());
}

void TestAuditStrength::the_command_line_says_the_reasons() {
    UnlockedVault vault(MASTER);
    add_each_kind(vault);
    const Run text = run_cli(vault.dir_path(QString()), {QStringLiteral("audit")}, MASTER.toUtf8() + '\n');
    QVERIFY2(text.exit_code == 0, qPrintable(text.err));
    QVERIFY2(text.out.contains(QStringLiteral("Weak passwords: 4 (3 easy to guess, 1 too short or of too few kinds of "
                                              "characters)")),
             qPrintable(text.out));
    QVERIFY2(text.out.contains(QStringLiteral("1  Passwo  u  weak: easy to guess\n")), qPrintable(text.out));
    QVERIFY2(text.out.contains(QStringLiteral("4  Letters  u  weak: too short or too few kinds of characters\n")),
             qPrintable(text.out));
    QVERIFY(!text.out.contains(QStringLiteral("Strong")));
    for (const QString& password : FIRST_GUESSES)
        QVERIFY(!text.out.contains(password) && !text.err.contains(password));

    const Run json =
        run_cli(vault.dir_path(QString()), {QStringLiteral("audit"), QStringLiteral("--json")}, MASTER.toUtf8() + '\n');
    const QJsonObject report = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(report[QStringLiteral("weak")].toInt(), 4);
    QCOMPARE(report[QStringLiteral("guessable")].toInt(), 3);
    const QJsonArray findings = report[QStringLiteral("findings")].toArray();
    QCOMPARE(findings.size(), 4);
    QCOMPARE(findings[1].toObject()[QStringLiteral("service")].toString(), QStringLiteral("Summer"));
    QVERIFY(findings[1].toObject()[QStringLiteral("guessable")].toBool());
    QVERIFY(!findings[1].toObject()[QStringLiteral("few_kinds")].toBool());
    QVERIFY(findings[3].toObject()[QStringLiteral("few_kinds")].toBool());
}

void TestAuditStrength::new_master_passwords_are_checked_by_the_same_model() {
    // passwd: a guessable new master password is refused without --force, whatever its kinds.
    UnlockedVault vault(MASTER);
    for (const QString& weak : FIRST_GUESSES) {
        const Run run = run_cli(vault.dir_path(QString()), {QStringLiteral("passwd")},
                                (QStringList{MASTER, weak, weak}.join(u'\n') + u'\n').toUtf8());
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("nothing was changed")), qPrintable(run.err));
    }
    DatabaseService db(vault.path(), DatabaseService::EXISTING);
    AuthService auth(db);
    QVERIFY(auth.unlock(MASTER));

    // The first start asks before taking one.
    QTemporaryDir dir;
    DatabaseService fresh(dir.filePath(QStringLiteral("vault.db")));
    AuthService fresh_auth(fresh);
    LoginView login(fresh_auth);
    login.show();
    Modal::BoxSeen asked;
    Modal::answer_box(&asked, QMessageBox::No);
    Person::type(login.pass_input(), FIRST_GUESSES.front());
    Person::type(login.confirm_input(), FIRST_GUESSES.front());
    login.handle_action();
    QTRY_VERIFY(asked.seen);
    QCOMPARE(asked.title, QStringLiteral("Weak Master Password"));
    QVERIFY(!fresh_auth.has_owner());
}

void TestAuditStrength::the_window_counts_beside_its_event_loop_and_names_reasons() {
    UnlockedVault vault(MASTER);
    // Distinct long runs of one digit, the estimator's slowest case: judging them all takes far
    // longer than a frame on any machine (under AddressSanitizer a tenth of them does).
#ifdef __SANITIZE_ADDRESS__
    constexpr int RUNS = 300;
#else
    constexpr int RUNS = 3000;
#endif
    std::vector<PlainCredential> rows;
    for (int i = 0; i < RUNS; ++i)
        rows.push_back(plain(QStringLiteral("Site %1").arg(i), QStringLiteral("u"),
                             QString(47, QChar(u'0' + i % 10)) + QString::number(i)));
    vault.vault().add(rows);
    add_each_kind(vault);
    DatabaseService db(vault.path(), DatabaseService::EXISTING);
    AuthService auth(db);
    const std::shared_ptr<Vault> session = auth.unlock(MASTER);
    VaultView view(session);
    view.resize(860, 750);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Ticks of the window's own event loop while the busy bar is up, that is while the audit runs.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(window) && window->isVisible())
                ++ticks;
    });
    tick.start(5);
    QElapsedTimer clock;
    clock.start();
    int ticks_at_report = -1;
    QStringList lines;
    QString why;
    Person::answer_next_dialog(QStringLiteral("Got it"), [&](QDialog* report) {
        ticks_at_report = ticks;
        auto* list = report->findChild<QListView*>(QStringLiteral("audit_list"));
        for (int row = 0; list && row < list->model()->rowCount(); ++row)
            lines << list->model()->index(row, 0).data().toString();
        for (QLabel* label : report->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Weak means")))
                why = label->text();
    });
    Person::click(Person::button_with_text(&view, QStringLiteral("🛡️ Audit")));
    qInfo("the audit took %lld ms; the window's loop ran %d times meanwhile", clock.elapsed(), ticks_at_report);
    QVERIFY2(ticks_at_report > 0, "the event loop stood still while the audit ran");
    QCOMPARE(lines.size(), RUNS + 4);
    QVERIFY2(lines.contains(QStringLiteral("Passwo — u   ·   weak: easy to guess")), qPrintable(lines.join(u'\n')));
    QVERIFY2(why.contains(QStringLiteral("easy to guess (%1").arg(RUNS + 3)), qPrintable(why));
}

int main(int argc, char** argv) {
    const std::unique_ptr<QApplication> app = CorvaneApp::create_application(argc, argv);
    TestAuditStrength test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_audit_strength.moc"

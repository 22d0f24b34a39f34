// The window's side of signing in: the credential dialog's address and one-time-code fields, the
// table's host and code, opening the address, copying the code, the search and QR codes.
#include "core/signin/one_time_code.h"
#include "core/vault.h"
#include "platform/clipboard_service.h"
#include "support/modal.h"
#include "support/unlocked_vault.h"
#include "ui/copy_notice.h"
#include "ui/item_dialog.h"
#include "ui/one_time_code_field.h"
#include "ui/sign_in_fields.h"
#include "ui/vault_table_model.h"
#include "ui/vault_view.h"
#include "ui/visible_codes.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrl>

#include <memory>

namespace {

// RFC 6238's SHA-1 key, "12345678901234567890", in Base32.
const QString RFC_KEY = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// States no digits and no period, so it must give the same codes as the bare RFC_KEY. The table
// test relies on this when it checks a row of each kind against the codes of RFC_KEY.
const QString KEY_URI =
    QStringLiteral("otpauth://totp/Example:alice@example.com?secret=") + RFC_KEY + QStringLiteral("&issuer=Example");

// The codes of this second and the next: a check that reads the clock twice may straddle a change.
QStringList codes_around_now(const QString& key) {
    const OneTimeCode code = OneTimeCode::parse(key);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Inside one period both entries are equal. With a period of 30 seconds and the clock at 59,
    // the list holds the codes of step 1 (59 / 30) and step 2 (60 / 30).
    return {code.code_at(now), code.code_at(now + 1)};
}

// Receives the addresses the program hands to the desktop, in place of a browser.
class Browser : public QObject {
    Q_OBJECT

public:
    // In order of arrival. The object lives for the whole run, so init() empties the list before
    // each test.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls the handler by the name "open" through the meta-object system, so
    // this must stay a slot that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// Tests of the dialog build an ItemDialog directly. Tests of the table fill file_ first, then call
// _show() for a whole VaultView on the same vault, and call _select() before they press a
// shortcut.
class TestSignInView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: initTestCase() runs once, init() and cleanup() run around
    // each test and around each row of a data-driven one.
    void initTestCase();
    void init();
    void cleanup();

    void dialog_shows_the_fields_and_only_the_rest_as_notes();
    void dialog_writes_the_fields_back_into_the_notes_data();
    void dialog_writes_the_fields_back_into_the_notes();
    void key_is_masked_until_revealed_and_shows_the_live_code();
    void a_key_that_gives_no_code_says_why();
    void reads_the_key_from_a_qr_code_picture();
    void a_picture_without_a_code_is_refused_clearly();

    void table_shows_host_and_code_but_never_the_key();
    void codes_are_opened_and_ticked_only_for_rows_in_view();
    void search_matches_the_address();
    void opens_only_web_addresses_data();
    void opens_only_web_addresses();
    void copies_the_code_through_the_clipboard_service();
    void a_credential_without_a_code_copies_nothing();

private:
    VaultView* _show();
    void _select(int row);

    // Owns the vault that the tests fill. vault_ and view_ only refer to it, so it has to outlive
    // both.
    std::unique_ptr<UnlockedVault> file_;
    std::shared_ptr<Vault> vault_;
    std::unique_ptr<VaultView> view_;
    QTemporaryDir dir_;
    // Registered with QDesktopServices by address, so it is a member that lasts as long as the
    // test object.
    Browser browser_;
};

void TestSignInView::initTestCase() {
    QVERIFY(dir_.isValid());
    // The handlers hold for the whole process. Both schemes go to the same receiver, so no test
    // starts a real browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser_, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
}

void TestSignInView::init() {
    file_ = std::make_unique<UnlockedVault>();
    // VaultView wants a shared_ptr, but the vault is only borrowed from file_. The empty deleter
    // keeps the last shared_ptr from deleting an object it doesn't own.
    vault_ = std::shared_ptr<Vault>(&file_->vault(), [](Vault*) {});
    browser_.opened.clear();
}

void TestSignInView::cleanup() {
    // Users go before what they use: the window, then the borrowed pointer, then the vault. Since
    // vault_ keeps nothing alive, resetting file_ first would leave the window with a dangling
    // pointer.
    view_.reset();
    vault_.reset();
    file_.reset();
}

// The result belongs to view_ and is gone after cleanup() or the next call.
VaultView* TestSignInView::_show() {
    view_ = std::make_unique<VaultView>(vault_);
    // The vault screen's part of the main window at the size it opens with.
    view_->resize(860, 750);
    view_->show();
    // Row positions and focus depend on a window that is really on screen. QVERIFY can't be used
    // here, because on failure it returns without a value and this function returns a pointer, so
    // a warning has to do.
    if (!QTest::qWaitForWindowExposed(view_.get()))
        qWarning("vault screen not exposed");
    return view_.get();
}

void TestSignInView::_select(int row) {
    // The shortcuts answer in the active window only: a box that just closed may have left none.
    view_->activateWindow();
    // Activation is up to the window system and comes some time after the request, so the test
    // waits for it before it sets the focus.
    QTRY_VERIFY(view_->isActiveWindow());
    view_->table()->setFocus();
    view_->table()->selectRow(row);
}

void TestSignInView::dialog_shows_the_fields_and_only_the_rest_as_notes() {
    // The two labelled lines stand between other lines, so taking them out has to join the
    // neighbours without leaving an empty line.
    ItemDialog dialog(nullptr, "Example", "alice", "pw",
                      "first line\nURL: https://example.com/login\nTOTP: " + KEY_URI +
                          "\nAuto-Type: {PASSWORD}{ENTER}");
    QCOMPARE(dialog.sign_in().url_in()->text(), QStringLiteral("https://example.com/login"));
    // The field holds the whole otpauth address, not just the secret inside it, so the issuer and
    // any digits setting survive an edit.
    QCOMPARE(dialog.sign_in().code_field()->key(), KEY_URI);
    // The Auto-Type line is written by hand, so it stays where it was written.
    QCOMPARE(dialog.n_in()->toPlainText(), QStringLiteral("first line\nAuto-Type: {PASSWORD}{ENTER}"));
    // Filling the fields from the notes must not count as an edit, or closing an untouched dialog
    // would ask about changes.
    QVERIFY(!dialog.has_changes());
    // Unchanged, the notes come back as they were.
    QCOMPARE(dialog.get_data().notes.text(), QStringLiteral("first line\nURL: https://example.com/login\nTOTP: ") +
                                                 KEY_URI + QStringLiteral("\nAuto-Type: {PASSWORD}{ENTER}"));
}

void TestSignInView::dialog_writes_the_fields_back_into_the_notes_data() {
    // The dialog opens with "notes", then "url" and "key" are put into its fields, and "stored" is
    // the notes text it must hand back.
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("fields added to plain notes")
        << "my notes"
        << "https://a.example" << RFC_KEY << "my notes\nURL: https://a.example\nTOTP: " + RFC_KEY;
    // No line break comes before the first labelled line when there is no other text, and an empty
    // key writes no TOTP line at all.
    QTest::newRow("fields without notes") << ""
                                          << "https://a.example"
                                          << ""
                                          << "URL: https://a.example";
    // Emptying the field removes the whole line with its line break, so just "x" is left and no
    // bare "URL:" label.
    QTest::newRow("address emptied") << "x\nURL: https://old.example"
                                     << ""
                                     << ""
                                     << "x";
    // A changed address moves behind the free text: the old first line goes and the new one is
    // added at the end. Unchanged notes keep their order, as the test above checks.
    QTest::newRow("address changed") << "URL: https://old.example\nx"
                                     << "https://new.example"
                                     << ""
                                     << "x\nURL: https://new.example";
    // A labelled value is one line of the notes. A line break kept inside it would end the value
    // early and turn the rest into free text.
    QTest::newRow("pasted line breaks dropped") << ""
                                                << "https://a.example/\n"
                                                << RFC_KEY + "\r\n"
                                                << "URL: https://a.example/\nTOTP: " + RFC_KEY;
}

void TestSignInView::dialog_writes_the_fields_back_into_the_notes() {
    QFETCH(QString, notes);
    QFETCH(QString, url);
    QFETCH(QString, key);
    ItemDialog dialog(nullptr, "Example", "alice", "pw", notes);
    dialog.sign_in().url_in()->setText(url);
    // QLineEdit::setText() clears the modified flag, so the flag is set afterwards to make the
    // text count as typed by hand.
    dialog.sign_in().url_in()->setModified(true);
    dialog.sign_in().code_field()->set_key(key);
    QVERIFY(dialog.has_changes());
    QTEST(dialog.get_data().notes.text(), "stored");

    // Through the vault and back into a new dialog: the same fields.
    const qint64 id = file_->vault().add(dialog.get_data());
    const std::optional<SecretString> stored = file_->vault().notes_of(*file_->vault().record(id));
    ItemDialog again(nullptr, "Example", "alice", "pw", stored->text());
    QCOMPARE(again.sign_in().url_in()->text(), QString(url).remove(u'\n'));
    QCOMPARE(again.sign_in().code_field()->key(), QString(key).remove(u'\r').remove(u'\n'));
}

void TestSignInView::key_is_masked_until_revealed_and_shows_the_live_code() {
    ItemDialog dialog(nullptr, "Example", "alice", "pw", "TOTP: " + KEY_URI);
    OneTimeCodeField* field = dialog.sign_in().code_field();
    // The key starts masked, the first click on the button reveals it and the second masks it
    // again.
    QCOMPARE(field->key_in()->echoMode(), QLineEdit::Password);
    field->show_btn()->click();
    QCOMPARE(field->key_in()->echoMode(), QLineEdit::Normal);
    field->show_btn()->click();
    QCOMPARE(field->key_in()->echoMode(), QLineEdit::Password);

    // "Code 123 456 · 17 s left", counting down every second.
    const QString first = field->code_label()->text();
    // Groups 1 and 2 are the halves of the code and group 3 the seconds left. "Code 123 456 · 17 s
    // left" gives "123", "456" and "17", and the joined halves "123456" are compared with the
    // codes, which have no space.
    const QRegularExpression shape(QStringLiteral("^Code (\\d{3}) (\\d{3}) · (\\d+) s left$"));
    QRegularExpressionMatch match = shape.match(first);
    QVERIFY2(match.hasMatch(), qPrintable(first));
    QVERIFY(codes_around_now(KEY_URI).contains(match.captured(1) + match.captured(2)));
    QVERIFY(!first.contains(RFC_KEY));
    // The seconds alone change the text, so this needs no new code. Five seconds leave room for a
    // slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(field->code_label()->text() != first, 5000);
    match = shape.match(field->code_label()->text());
    QVERIFY(match.hasMatch());
    const int left = match.captured(3).toInt();
    // The key names no period, so the default of 30 seconds holds. The count runs from 30 down to
    // 1, and 0 is not shown because the next code has begun by then.
    QVERIFY(left >= 1 && left <= 30);

    // Eight digits in two fours.
    field->set_key("otpauth://totp/x?secret=" + RFC_KEY + "&digits=8");
    // The pattern stops at the dot because the seconds were checked above; just the grouping
    // differs here.
    QVERIFY2(QRegularExpression(QStringLiteral("^Code \\d{4} \\d{4} · ")).match(field->code_label()->text()).hasMatch(),
             qPrintable(field->code_label()->text()));
}

void TestSignInView::a_key_that_gives_no_code_says_why() {
    ItemDialog dialog(nullptr, "Example", "alice", "pw", "TOTP: otpauth://hotp/x?secret=" + RFC_KEY);
    OneTimeCodeField* field = dialog.sign_in().code_field();
    // The dialog is never shown, so isVisible() would be false for all its children. isHidden()
    // tells whether the label itself was hidden.
    QVERIFY(!field->code_label()->isHidden());
    QVERIFY2(field->code_label()->text().contains(QStringLiteral("Counter-based")),
             qPrintable(field->code_label()->text()));
    // An emptied field has nothing to explain, so the message goes away with the key.
    field->set_key(QString());
    QVERIFY(field->code_label()->isHidden());
}

void TestSignInView::reads_the_key_from_a_qr_code_picture() {
    const QString path = dir_.filePath(QStringLiteral("key.png"));
    QProcess qrencode;
    qrencode.start(QStringLiteral("qrencode"), {QStringLiteral("-o"), path, KEY_URI});
    // The qrencode program must be installed. If it can't start, waitForFinished() returns false,
    // and the test fails here instead of later at a missing picture.
    QVERIFY2(qrencode.waitForFinished(30000) && qrencode.exitCode() == 0, "qrencode did not run");
    ItemDialog dialog(nullptr, "Example", "alice", "pw", "notes");
    // Created before the picture is read, so that a box raised during the read is counted.
    Modal::BoxLog boxes;
    dialog.sign_in().code_field()->read_qr_file(path);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(dialog.sign_in().code_field()->key(), KEY_URI);
    // A change like a typed one: closing asks before it is lost.
    QVERIFY(dialog.has_changes());
    QVERIFY(dialog.get_data().notes.text().endsWith("\nTOTP: " + KEY_URI));
}

void TestSignInView::a_picture_without_a_code_is_refused_clearly() {
    // Two different failures: a picture with no QR code in it, and below one whose QR code is
    // readable but holds a web address instead of a key.
    const QString blank = dir_.filePath(QStringLiteral("blank.png"));
    QImage white(200, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    QVERIFY(white.save(blank));
    const QString address = dir_.filePath(QStringLiteral("address.png"));
    QProcess qrencode;
    qrencode.start(QStringLiteral("qrencode"), {QStringLiteral("-o"), address, QStringLiteral("https://example.com")});
    QVERIFY(qrencode.waitForFinished(30000) && qrencode.exitCode() == 0);

    ItemDialog dialog(nullptr, "Example", "alice", "pw", "TOTP: " + RFC_KEY);
    for (const QString& path : {blank, address}) {
        // A new log for each picture starts its count at 0, so exactly one box is expected each
        // time.
        Modal::BoxLog boxes;
        dialog.sign_in().code_field()->read_qr_file(path);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("No One-Time Code"));
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("Reading the picture gave no one-time-code key: ")),
                 qPrintable(boxes.last().text));
        // The key there before stays.
        QCOMPARE(dialog.sign_in().code_field()->key(), RFC_KEY);
    }
    Modal::BoxLog boxes;
    dialog.sign_in().code_field()->read_qr_file(blank);
    QVERIFY(boxes.last().text.contains(QStringLiteral("No QR code was found")));
}

void TestSignInView::table_shows_host_and_code_but_never_the_key() {
    // The capitals in the host test that HOST_ROLE gives it in lower case, without the scheme and
    // the path.
    file_->add("Mail", "ana", "pw1", "URL: https://Mail.Example.org/login\nTOTP: " + KEY_URI);
    file_->add("Notes only", "bo", "pw2", "just notes");
    file_->add("Bare key", "cy", "pw3", "TOTP: " + RFC_KEY);
    VaultView* view = _show();
    const QAbstractItemModel* model = view->table()->model();
    // Rows stand in the order they were added: sorted by title, "Bare key" would come first. The
    // fixed row numbers below depend on this.
    QCOMPARE(model->index(0, VaultTableModel::SERVICE).data().toString(), QStringLiteral("Mail"));
    QCOMPARE(model->index(0, VaultTableModel::SERVICE).data(VaultTableModel::HOST_ROLE).toString(),
             QStringLiteral("mail.example.org"));
    QCOMPARE(model->index(1, VaultTableModel::SERVICE).data(VaultTableModel::HOST_ROLE).toString(), QString());
    // The table's form is shorter than the dialog's: "123 456 · 17s", with no "Code" in front and
    // no "left" behind.
    const QRegularExpression shape(QStringLiteral("^(\\d{3}) (\\d{3}) · (\\d+)s$"));
    for (int row : {0, 2}) {
        const QString shown = model->index(row, VaultTableModel::CODE).data().toString();
        const QRegularExpressionMatch match = shape.match(shown);
        QVERIFY2(match.hasMatch(), qPrintable(shown));
        QVERIFY(codes_around_now(RFC_KEY).contains(match.captured(1) + match.captured(2)));
    }
    QCOMPARE(model->index(1, VaultTableModel::CODE).data().toString(), QString());
    // Looks at each cell in each of the four roles. KEY_URI contains RFC_KEY, so this one search
    // finds the key in either form.
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            for (int role :
                 {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole), VaultTableModel::HOST_ROLE})
                QVERIFY(!model->index(row, column).data(role).toString().contains(RFC_KEY));
}

void TestSignInView::codes_are_opened_and_ticked_only_for_rows_in_view() {
    std::vector<PlainCredential> many;
    // The number is padded to three digits, as in "Site 007", so sorting by title gives the same
    // order as adding.
    for (int i = 0; i < 300; ++i)
        many.push_back(plain(QStringLiteral("Site %1").arg(i, 3, 10, QChar(u'0')), "u", "p",
                             QStringLiteral("URL: https://site%1.example\nTOTP: ").arg(i) + RFC_KEY));
    file_->vault().add(many);
    VaultView* view = _show();
    QTableView* table = view->table();
    // Counts the rows from the top pixel to the bottom one, including a row that is cut off: with
    // rows 0 and 19 at the edges it gives 20. The 300 rows more than fill the view, so rowAt()
    // doesn't return -1 at the bottom.
    const int in_view = table->rowAt(table->viewport()->height() - 1) - table->rowAt(0) + 1;
    // Makes sure that the view shows far fewer rows than the 300 in the vault; otherwise the
    // checks below would prove nothing.
    QVERIFY(in_view > 3 && in_view < 30);
    VisibleCodes* ticker = table->findChild<VisibleCodes*>();
    QVERIFY(ticker);
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    QCOMPARE(ticker->tick(), in_view);
    // One signal for each row in view. A single signal over the whole column would make the table
    // repaint and open codes that nobody sees.
    QCOMPARE(changed.count(), in_view);
    for (const QList<QVariant>& signal : changed) {
        const QModelIndex cell = signal.at(0).toModelIndex();
        // Top left and bottom right are the same cell, so each signal covers one code and nothing
        // else in its row.
        QCOMPARE(cell, signal.at(1).toModelIndex());
        QCOMPARE(cell.column(), int(VaultTableModel::CODE));
        QVERIFY(cell.row() < in_view);
    }
    // Scrolled to the end, the last rows tick.
    table->scrollToBottom();
    changed.clear();
    QCOMPARE(ticker->tick(), in_view);
    // Signals come from top to bottom, so the last one names the last of the 300 rows.
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 299);
    // Once a second, without being asked.
    changed.clear();
    QVERIFY(changed.wait(3000));
    // Hidden, the table is left alone.
    view->hide();
    changed.clear();
    // Waits for longer than two ticks would take and expects the wait to run out without a signal.
    QVERIFY(!changed.wait(2500));
}

void TestSignInView::search_matches_the_address() {
    file_->add("Mail", "ana", "pw1", "URL: https://post.example.org");
    file_->add("Shop", "bo", "pw2", "URL: https://store.example.com");
    VaultView* view = _show();
    // Set up before the text is typed, so that an early finish is not missed.
    QSignalSpy finished(view, &VaultView::search_finished);
    view->search_bar()->setText(QStringLiteral("store.example"));
    // Both conditions are needed: nothing may be waiting, and a search must really have finished
    // since the text was set.
    QTRY_VERIFY(!view->search_pending() && finished.count() > 0);
    QCOMPARE(view->table()->model()->rowCount(), 1);
    // The title "Shop" doesn't contain the search text, so the match can only come from the
    // address.
    QCOMPARE(view->table()->model()->index(0, 0).data().toString(), QStringLiteral("Shop"));
}

void TestSignInView::opens_only_web_addresses_data() {
    // "box" is the start of the expected message and is used just in the rows where "opened" is
    // false.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("box");
    QTest::newRow("https") << "https://example.com/login?next=/a" << true << "";
    QTest::newRow("http, upper-case scheme") << "HTTP://example.com/" << true << "";
    QTest::newRow("file") << "file:///etc/passwd" << false << "Only http and https addresses are opened";
    QTest::newRow("javascript") << "javascript:alert(1)" << false << "Only http and https addresses are opened";
    QTest::newRow("no scheme") << "example.com" << false << "Only http and https addresses are opened";
    QTest::newRow("none") << "" << false << "This credential has no address (URL) to open.";
}

void TestSignInView::opens_only_web_addresses() {
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QFETCH(QString, box);
    // With an empty url the credential gets no notes at all, rather than a URL line without a
    // value.
    file_->add("Site", "ana", "pw", url.isEmpty() ? QString() : "URL: " + url);
    VaultView* view = _show();
    _select(0);
    Modal::BoxLog boxes;
    QTest::keyClick(view->table(), Qt::Key_U, Qt::ControlModifier);
    if (opened) {
        QTRY_COMPARE(browser_.opened.size(), 1);
        QCOMPARE(browser_.opened.first(), QUrl(url));
        QCOMPARE(boxes.count(), 0);
    } else {
        QTRY_COMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.startsWith(box), qPrintable(boxes.last().text));
        QVERIFY(browser_.opened.isEmpty());
    }
}

void TestSignInView::copies_the_code_through_the_clipboard_service() {
    file_->add("Mail", "ana", "pw1", "TOTP: " + KEY_URI);
    VaultView* view = _show();
    _select(0);
    // Known text put there first, so the code found afterwards must have come from this copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    Modal::BoxLog boxes;
    QTest::keyClick(view->table(), Qt::Key_T, Qt::ControlModifier);
    // Said under the table, as a copied password is; no box waits for an answer.
    QTRY_VERIFY(view->copy_notice()->text().startsWith(QStringLiteral("One-time code of Mail copied — clears in ")));
    QCOMPARE(boxes.count(), 0);
    // The clipboard gets the bare digits, without the space that the table shows between the
    // halves.
    QVERIFY(codes_around_now(KEY_URI).contains(QGuiApplication::clipboard()->text()));
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(ClipboardService::PASSWORD_MANAGER_HINT));
    QVERIFY(ClipboardService::clear_if_ours());
}

void TestSignInView::a_credential_without_a_code_copies_nothing() {
    file_->add("Mail", "ana", "pw1", "notes");
    // The key is there but asks for 12 digits and gives no code. That must be told apart from
    // having no key, which is the row above.
    file_->add("Broken", "bo", "pw2", "TOTP: otpauth://totp/x?secret=" + RFC_KEY + "&digits=12");
    VaultView* view = _show();
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    const QStringList expected = {QStringLiteral("This credential has no one-time code."),
                                  QStringLiteral("The one-time-code key of this credential gives no code: ")};
    // The row number also picks the expected message: row 0 has no key and row 1 an unusable one.
    for (int row : {0, 1}) {
        _select(row);
        Modal::BoxLog boxes;
        QTest::keyClick(view->table(), Qt::Key_T, Qt::ControlModifier);
        QTRY_COMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.startsWith(expected[row]), qPrintable(boxes.last().text));
    }
    // Neither attempt may touch the clipboard, so what the person had copied before is still
    // there.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
}

QTEST_MAIN(TestSignInView)
#include "test_sign_in_view.moc"

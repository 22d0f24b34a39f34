/*
 * Drives the settings screen with clicks and keys against real vault files, and checks what it
 * shows, saves, signals and wipes. VaultFile supplies an unlocked vault, and BoxAnswers must be
 * set up before a click, because the click does not return until the modal boxes it opens are
 * closed. record_exits puts a recorder in place of the program's exit, so a confirmed reset can be
 * tested in this process. One test needs the real exit: it starts this program again with an
 * environment variable set, and main then runs the reset child instead of the tests.
 */
#include "core/auth_service.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "support/cheap_owner.h"
#include "support/modal.h"
#include "support/refusing_table.h"
#include "support/write_barrier.h"
#include "ui/generator_view.h"
#include "ui/settings_view.h"
#include "ui/style_res.h"
#include "ui/wipe_confirm_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace {

// Shared by both processes: the child started by the event loop test unlocks the file that the
// parent created with this password.
const QString MASTER = QStringLiteral("settings screen master");

// A vault file with one user and its settings row, unlocked, as a settings screen is given it.
struct VaultFile {
    // First member, so it is destroyed last and the directory outlives the database and the vault.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<DatabaseService> db;
    std::shared_ptr<Vault> unlocked;
    qint64 user_id = 0;

    // With a subdir the file lies one level down, as in vault_dir/vault.db, so a test can lock the
    // vault's own directory while the temporary one around it stays as it is.
    explicit VaultFile(const QString& subdir = {}) {
        QDir(dir.path()).mkpath(subdir.isEmpty() ? QStringLiteral(".") : subdir);
        path = dir.filePath(subdir.isEmpty() ? QStringLiteral("vault.db") : subdir + QStringLiteral("/vault.db"));
        db = std::make_unique<DatabaseService>(path);
        CheapOwner::create(*db, MASTER);
        unlocked = AuthService(*db).unlock(MASTER);
        // A QVERIFY would merely return from the constructor and let the test go on with a null
        // vault; the exception stops it.
        if (!unlocked)
            throw std::runtime_error("the test vault did not unlock");
        user_id = unlocked->user_id();
    }

    // Changes the file by other means than the program, as another tool would.
    void execute(const QString& sql) const {
        // Separate from db and closed on return, so the change is in the file before the caller
        // goes on.
        SQLite::Database conn(path.toStdString(), SQLite::OPEN_READWRITE);
        conn.exec(sql.toStdString());
    }

    // Asks the database and not the SettingsService under test, so a check on the row does not
    // depend on the fields that service keeps.
    SettingsRecord row() const { return db->get_settings(user_id).value(); }

    // Comparing the whole file catches changes that no single column would show.
    QByteArray bytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Answer kinds beyond the standard buttons.
constexpr int PRESS_ESCAPE = -1;
// The five special answers are negative, while the standard buttons are positive flags. Both kinds
// therefore fit one list of int, and the sign tells them apart.
constexpr int CLOSE_BOX = -2;
// Return to the box, Space to the button that has the focus in it.
constexpr int PRESS_RETURN = -3;
constexpr int PRESS_SPACE = -4;
// At the last question before the wipe, which asks for a word: a word near it, then Return.
constexpr int MISTYPE_THEN_RETURN = -5;

// A copy of what a dialog showed, taken before it is answered, so it can still be checked once the
// dialog is gone.
struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // The application's style sheet at the moment the box opened, which tells whether a new theme
    // was applied before or after that.
    QString app_sheet;
    // The last question's destructive button, before anything was typed; always true for a box.
    bool destroys_untyped = true;
};

// Answers the message boxes that open from now on, in turn, with the given answers, and records
// each one. Boxes beyond the list are recorded and escaped, so a surplus box fails the test's
// count instead of hanging it.
class BoxAnswers {
public:
    // Arms at once, so the object has to exist before the click that opens the first box.
    explicit BoxAnswers(QList<int> answers) : state_(std::make_shared<State>()) {
        state_->answers = std::move(answers);
        arm(state_);
    }
    // A handler may still be waiting and holds its own share of the state. Clearing the flag makes
    // it return without touching a dialog that belongs to a later BoxAnswers.
    ~BoxAnswers() { state_->live = false; }

    // References to its elements, as the tests take them, stay valid as long as no further box is
    // recorded.
    const QList<Box>& seen() const { return state_->seen; }
    QStringList titles() const {
        QStringList titles;
        for (const Box& box : state_->seen)
            titles << box.title;
        return titles;
    }

private:
    struct State {
        QList<int> answers;
        QList<Box> seen;
        bool live = true;
    };

    // Each call sets up the answer to one modal. The handler calls arm again before it answers,
    // which forms a chain through the boxes. The state is passed along by shared pointer, so the
    // chain does not depend on the BoxAnswers object being alive.
    static void arm(std::shared_ptr<State> state) {
        Modal::answer(
            [state](QWidget* modal) {
                if (!state->live)
                    return;
                // Handles the answers that are not buttons. MISTYPE_THEN_RETURN has no branch
                // here, since it makes sense only for the dialog with the word field.
                const auto keys = [](QWidget* window, int answer) {
                    if (answer == PRESS_ESCAPE)
                        QTest::keyClick(window, Qt::Key_Escape);
                    else if (answer == CLOSE_BOX)
                        window->close();
                    else if (answer == PRESS_RETURN)
                        QTest::keyClick(window, Qt::Key_Return);
                    else if (answer == PRESS_SPACE)
                        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Space);
                };
                // Must be called after the box is recorded, because the count of recorded boxes
                // gives the position. With the single answer Yes, the first box gives index 0 and
                // Yes; a second gives index 1, past the list, and is escaped.
                const auto next_answer = [&state] {
                    const qsizetype index = state->seen.size() - 1;
                    return index < state->answers.size() ? state->answers[index] : PRESS_ESCAPE;
                };
                // The last question is a dialog class of its own with a text field, so it is
                // sorted out before the message boxes.
                if (auto* last = qobject_cast<WipeConfirmDialog*>(modal)) {
                    auto* text = last->findChild<QLabel*>(QStringLiteral("section_title_danger"));
                    // Recorded before any typing, so the last value tells whether the wipe button
                    // was enabled while the field was still empty.
                    state->seen.append({last->windowTitle(),
                                        text ? text->text() : QString(),
                                        QMessageBox::NoIcon,
                                        {},
                                        qApp->styleSheet(),
                                        last->wipe_button()->isEnabled()});
                    const int answer = next_answer();
                    // Armed before the dialog is answered, so the box that reports the result
                    // finds a handler waiting.
                    arm(state);
                    // Ok types the word and presses the destructive button, Cancel the other.
                    if (answer == QMessageBox::Ok) {
                        // The word goes in as key presses, so the dialog's own check of the text
                        // has to enable the button.
                        QTest::keyClicks(last->field(), WipeConfirmDialog::WORD);
                        // click does nothing on a disabled button. If the word was not accepted,
                        // the dialog stays open here and the cancel below closes it.
                        last->wipe_button()->click();
                    } else if (answer == QMessageBox::Cancel) {
                        last->cancel_button()->click();
                    } else if (answer == MISTYPE_THEN_RETURN) {
                        // The same letters in the wrong case, followed by Return, must not count
                        // as a confirmation.
                        QTest::keyClicks(last->field(), WipeConfirmDialog::WORD.toLower());
                        QTest::keyClick(last->field(), Qt::Key_Return);
                    } else {
                        keys(last, answer);
                    }
                    // Space lands in the field; whatever stays open without the word is left.
                    if (last->isVisible() && !last->wipe_button()->isEnabled())
                        last->cancel_button()->click();
                    return;
                }
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box) {
                    // A modal of another kind is closed without being recorded and without using
                    // up an answer.
                    modal->close();
                    return;
                }
                // The last field is left out and keeps its default of true, so only the wipe
                // dialog can report false.
                state->seen.append(
                    {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), qApp->styleSheet()});
                const int answer = next_answer();
                // Armed while this box is still the active one, so it waits for the next.
                arm(state);
                // A positive answer must be a button that the box really has, since button returns
                // null for others.
                if (answer < 0)
                    keys(box, answer);
                else
                    box->button(static_cast<QMessageBox::StandardButton>(answer))->click();
            },
            20000);
    }

    // Shared with the waiting handler, which may outlive this object.
    std::shared_ptr<State> state_;
};

// Returns the first button in the tree with exactly this text, or null. The tests find buttons by
// their caption, so a changed caption has to be changed in the two helpers below as well.
QPushButton* button_with_text(QWidget* root, const QString& text) {
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

QPushButton* apply_button(QWidget* root) {
    return button_with_text(root, QStringLiteral("Apply Configuration Changes"));
}
QPushButton* reset_button(QWidget* root) {
    return button_with_text(root, QStringLiteral("Factory Reset (Wipe All Data)"));
}

// Takes the system's own wording for an error number, so the tests need not spell out a text that
// may differ between systems.
QString os_error(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

const QString WARNING_TEXT = QStringLiteral("This will PERMANENTLY delete all your stored passwords and your account.\n"
                                            "Are you absolutely sure you want to proceed?");
const QString FINAL_TEXT = QStringLiteral("Type DELETE to confirm destruction.");
const QString WIPED_TEXT = QStringLiteral("System reset complete. The application will now close.");

// codes is a list so that a second exit would show up as well as a missing one.
struct ExitRecord {
    QList<int> codes;
    // Stays -1 when no exit was asked for, which no real count of boxes can be.
    qsizetype boxes_before_exit = -1;
    bool box_open_at_exit = false;
};

} // namespace

// Needed for the Theme column in the test data.
Q_DECLARE_METATYPE(Theme)

class TestSettingsView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void builds_the_cards_from_the_saved_settings();
    void stored_values_are_shown_and_applied_within_range_data();
    void stored_values_are_shown_and_applied_within_range();
    void apply_saves_then_signals_then_confirms_data();
    void apply_saves_then_signals_then_confirms();
    void failed_save_shows_the_error_and_does_not_signal();
    void light_theme_recolours_the_screens_at_once();
    void refused_confirmation_keeps_the_vault_data();
    void refused_confirmation_keeps_the_vault();
    void confirmed_reset_removes_the_vault_and_exits_with_0_data();
    void confirmed_reset_removes_the_vault_and_exits_with_0();
    void confirmed_reset_ends_the_event_loop_of_a_real_program();
    void failed_removal_is_reported_and_does_not_exit_data();
    void failed_removal_is_reported_and_does_not_exit();

private:
    ExitRecord* record_exits(const BoxAnswers& answers);
    std::unique_ptr<ExitRecord> exits_;
};

void TestSettingsView::initTestCase() {
    // The sheet belongs to the whole application, so the first test needs a known theme to start
    // from.
    StyleRes::apply(*qApp, Theme::Dark);
}

void TestSettingsView::cleanup() {
    // The handler comes off first: it points into the record freed on the next line and refers to
    // a BoxAnswers that ended with the test.
    SettingsView::set_exit_handler({});
    exits_.reset();
    // Runs after every test and data row, also after a failed one, so a light theme does not leak
    // into the next.
    StyleRes::apply(*qApp, Theme::Dark);
}

// Installs a handler that notes each exit instead of ending the test program. The caller's answers
// are held by reference and must live until the last possible exit. The returned record belongs to
// exits_ and is valid until cleanup or the next call.
ExitRecord* TestSettingsView::record_exits(const BoxAnswers& answers) {
    exits_ = std::make_unique<ExitRecord>();
    ExitRecord* record = exits_.get();
    SettingsView::set_exit_handler([record, &answers](int code) {
        record->codes << code;
        record->boxes_before_exit = answers.seen().size();
        // The count above includes a box that is still open, so this flag is needed to tell
        // whether the last one had been closed.
        record->box_open_at_exit = QApplication::activeModalWidget() != nullptr;
    });
    return record;
}

void TestSettingsView::builds_the_cards_from_the_saved_settings() {
    VaultFile vault;
    SettingsService settings(*vault.db, vault.user_id);
    SettingsView view(vault.unlocked, settings);

    // The view is only a frame without margins around one scroll area; the visible margins of 60
    // belong to the content inside it.
    QCOMPARE(view.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(view.layout()->spacing(), 0);
    QCOMPARE(view.layout()->count(), 1);
    QCOMPARE(view.layout()->itemAt(0)->widget(), view.scroll());
    QVERIFY(view.scroll()->widgetResizable());
    QCOMPARE(view.scroll()->frameShape(), QFrame::NoFrame);
    QCOMPARE(view.scroll()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.scroll()->verticalScrollBar()->singleStep(), 15);
    QCOMPARE(view.scroll()->widget(), view.content_widget());
    QCOMPARE(view.content_widget()->layout(), view.content_layout());
    QCOMPARE(view.content_layout()->contentsMargins(), QMargins(60, 60, 60, 60));
    QCOMPARE(view.content_layout()->spacing(), 40);

    // Takes only direct items of the content layout that are frames named "card", in layout order.
    // The checks below rely on that order: protection, personalization, account, data.
    QList<QFrame*> cards;
    for (int i = 0; i < view.content_layout()->count(); ++i)
        if (auto* frame = qobject_cast<QFrame*>(view.content_layout()->itemAt(i)->widget());
            frame && frame->objectName() == QLatin1String("card"))
            cards << frame;
    QCOMPARE(cards.size(), 4);

    // Joins object name and text, as in "heading|Security Control Center", so one comparison
    // covers both the words and the name that the style sheet goes by. A label without a name
    // gives "|Interface Theme".
    auto label_lines = [](QWidget* root) {
        QStringList lines;
        for (auto* label : root->findChildren<QLabel*>())
            lines << label->objectName() + QLatin1Char('|') + label->text();
        return lines;
    };
    // findChildren goes down through all levels, so this list holds the labels of the cards as
    // well as the header's.
    const QStringList header = label_lines(view.content_widget());
    QVERIFY(header.contains(QStringLiteral("heading|Security Control Center")));
    QVERIFY(header.contains(
        QStringLiteral("detail_text|Manage your vault's security protocols and interface preferences.")));

    // The emoji carry their variation selectors where the titles have them.
    const QStringList protection = label_lines(cards[0]);
    QVERIFY(protection.contains(QStringLiteral("section_title|") +
                                QString::fromUcs4(U"\U0001F6E1\U0000FE0F Vault Protection")));
    QVERIFY(protection.contains(QStringLiteral("|Auto-Lock Inactivity Limit")));
    QVERIFY(protection.contains(
        QStringLiteral("detail_text|Locks the vault and wipes memory keys after a set period of idle time.")));
    QVERIFY(protection.contains(QStringLiteral("|Clipboard Clearing Delay")));
    QVERIFY(protection.contains(
        QStringLiteral("detail_text|Removes copied passwords from your clipboard to prevent accidental leakage.")));
    QCOMPARE(cards[0]->layout()->spacing(), 15);
    // The two explanations differ on purpose in this check: the first one wraps and the second
    // stays on one line.
    for (auto* label : cards[0]->findChildren<QLabel*>()) {
        if (label->text().startsWith(QLatin1String("Locks the vault")))
            QVERIFY(label->wordWrap());
        if (label->text().startsWith(QLatin1String("Removes copied")))
            QVERIFY(!label->wordWrap());
    }

    const QStringList personalization = label_lines(cards[1]);
    QVERIFY(
        personalization.contains(QStringLiteral("section_title|") + QString::fromUcs4(U"\U0001F3A8 Personalization")));
    QVERIFY(personalization.contains(QStringLiteral("|Interface Theme")));

    const QStringList account = label_lines(cards[2]);
    QVERIFY(account.contains(QStringLiteral("section_title|") + QString::fromUcs4(U"\U0001F511 Account Security")));
    QVERIFY(
        account.contains(QStringLiteral("detail_text|Modify your master credentials or update your login protocols.")));
    QPushButton* password = button_with_text(cards[2], QStringLiteral("Change Master Password"));
    QVERIFY(password);
    QCOMPARE(password->objectName(), QStringLiteral("secondary"));
    // Equal minimum and maximum make the height fixed, so the layout cannot stretch or squeeze the
    // button.
    QCOMPARE(password->maximumHeight(), 45);
    QCOMPARE(password->minimumHeight(), 45);

    const QStringList data = label_lines(cards[3]);
    QVERIFY(data.contains(QStringLiteral("section_title_danger|") + QString::fromUcs4(U"\U0001F4BE Data Management")));
    // The card shows the real path of the open file, which here is a new temporary one in each
    // run.
    QVERIFY(data.contains(QStringLiteral("detail_text|Database Location: ") + vault.path));
    QPushButton* reset = reset_button(cards[3]);
    QVERIFY(reset);
    // Coloured DANGER by the application sheet's rule for this name.
    QCOMPARE(reset->objectName(), QStringLiteral("danger_btn"));
    QVERIFY(reset->styleSheet().isEmpty());
    QCOMPARE(reset->maximumHeight(), 45);
    QCOMPARE(reset->minimumHeight(), 45);

    QPushButton* apply = apply_button(view.content_widget());
    QVERIFY(apply);
    // The apply button acts on all the cards, so it must stand outside the last one, next to it in
    // the content.
    QVERIFY(!cards[3]->isAncestorOf(apply));
    QCOMPARE(apply->objectName(), QStringLiteral("accent_btn"));
    QCOMPARE(apply->maximumHeight(), 60);
    QCOMPARE(apply->minimumHeight(), 60);

    // The ranges checked here, 1 to 60 minutes and 5 to 300 seconds, are the ones that the stored
    // values of the next test are limited to.
    QVERIFY(cards[0]->isAncestorOf(view.sb_lock()));
    QCOMPARE(view.sb_lock()->minimum(), 1);
    QCOMPARE(view.sb_lock()->maximum(), 60);
    QCOMPARE(view.sb_lock()->suffix(), QStringLiteral(" min"));
    QCOMPARE(view.sb_lock()->value(), 10);

    QVERIFY(cards[0]->isAncestorOf(view.sb_clip()));
    QCOMPARE(view.sb_clip()->minimum(), 5);
    QCOMPARE(view.sb_clip()->maximum(), 300);
    QCOMPARE(view.sb_clip()->suffix(), QStringLiteral(" sec"));
    QCOMPARE(view.sb_clip()->value(), 30);

    QVERIFY(cards[1]->isAncestorOf(view.combo_theme()));
    QCOMPARE(view.combo_theme()->count(), 2);
    QCOMPARE(view.combo_theme()->itemText(0), QStringLiteral("Dark (Pro)"));
    QCOMPARE(view.combo_theme()->itemText(1), QStringLiteral("Light (Standard)"));
    // Index 0 is dark and index 1 light. Other tests choose the theme by these numbers, so the
    // order of the entries matters.
    QCOMPARE(view.combo_theme()->currentIndex(), 0);
    // Fixed widths of 100 and 150, grown where the text with its arrows needs more.
    const std::pair<QWidget*, int> widths[] = {{view.sb_lock(), 100}, {view.sb_clip(), 100}, {view.combo_theme(), 150}};
    for (const auto& [input, width] : widths) {
        // Equal limits mean a fixed width, while the width itself is only checked from below,
        // since it depends on the font.
        QCOMPARE(input->minimumWidth(), input->maximumWidth());
        QVERIFY(input->maximumWidth() >= width);
        QVERIFY(input->maximumWidth() >= input->minimumSizeHint().width());
    }

    // Each input stands at the right of its caption.
    view.resize(1000, 900);
    // Positions mean something only after the layout has run, so the view is shown first. At a
    // width of 1000 with margins of 60 the content ends at 940 at most, so a right edge beyond 800
    // lies clearly on the right.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (QWidget* input : {static_cast<QWidget*>(view.sb_lock()), static_cast<QWidget*>(view.sb_clip()),
                           static_cast<QWidget*>(view.combo_theme())})
        QVERIFY(input->mapTo(&view, QPoint(input->width(), 0)).x() > 800);

    // Editing alone saves nothing.
    QSignalSpy updated(&view, &SettingsView::settings_updated);
    // All three values are in range and differ from the saved ones, so a save made by editing
    // would show in the row.
    view.sb_lock()->setValue(42);
    view.sb_clip()->setValue(99);
    view.combo_theme()->setCurrentIndex(1);
    // Gives work that was queued by the edits a chance to run before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(updated.count(), 0);
    QCOMPARE(vault.row().auto_lock_minutes, 10);
    QCOMPARE(vault.row().clipboard_clear_seconds, 30);
    QCOMPARE(vault.row().theme, QStringLiteral("dark"));
}

// Each row gives what is in the file, then what the inputs show, then the theme text that applying
// writes back. The numbers written back are the ones shown.
void TestSettingsView::stored_values_are_shown_and_applied_within_range_data() {
    QTest::addColumn<qint64>("stored_lock");
    QTest::addColumn<qint64>("stored_clip");
    QTest::addColumn<QString>("stored_theme");
    QTest::addColumn<int>("shown_lock");
    QTest::addColumn<int>("shown_clip");
    QTest::addColumn<int>("theme_index");
    QTest::addColumn<QString>("applied_theme");

    // Still fits a 32-bit int, whose maximum is 2,147,483,647, so this row tests the limits alone.
    const qint64 two_billion = 2'000'000'000;
    // Too large for 32 bits, but cut down it would be 705,032,704 and still end at 60 and 300.
    // Among these rows, only 2^32 + 1 can tell a cut value from a limited one.
    const qint64 past_int = 5'000'000'000;
    QTest::newRow("defaults") << qint64(10) << qint64(30) << "dark" << 10 << 30 << 0 << "dark";
    QTest::newRow("bounds") << qint64(60) << qint64(5) << "light" << 60 << 5 << 1 << "light";
    // The lower limits are not zero: a stored 0 is shown as 1 minute and 5 seconds.
    QTest::newRow("zero") << qint64(0) << qint64(0) << "dark" << 1 << 5 << 0 << "dark";
    QTest::newRow("negative") << qint64(-7) << qint64(-1) << "dark" << 1 << 5 << 0 << "dark";
    // One step beyond on either side: 61 comes down to 60, and 4 goes up to 5.
    QTest::newRow("just outside") << qint64(61) << qint64(4) << "dark" << 60 << 5 << 0 << "dark";
    QTest::newRow("600 seconds") << qint64(10) << qint64(600) << "dark" << 10 << 300 << 0 << "dark";
    QTest::newRow("two billion") << two_billion << two_billion << "dark" << 60 << 300 << 0 << "dark";
    QTest::newRow("past int") << past_int << past_int << "dark" << 60 << 300 << 0 << "dark";
    QTest::newRow("far negative") << -past_int << -past_int << "dark" << 1 << 5 << 0 << "dark";
    // Wraps to 1 when cut to 32 bits.
    QTest::newRow("2^32 + 1") << qint64(4'294'967'297) << qint64(4'294'967'297) << "dark" << 60 << 300 << 0 << "dark";
    // Only exactly "light" is light; the combo shows dark for anything else, as the window paints
    // it, and applying stores what it shows.
    QTest::newRow("LIGHT") << qint64(10) << qint64(30) << "LIGHT" << 10 << 30 << 0 << "dark";
    QTest::newRow("Light") << qint64(10) << qint64(30) << "Light" << 10 << 30 << 0 << "dark";
    QTest::newRow("Dark") << qint64(10) << qint64(30) << "Dark" << 10 << 30 << 0 << "dark";
    QTest::newRow("empty theme") << qint64(10) << qint64(30) << "" << 10 << 30 << 0 << "dark";
    QTest::newRow("unknown theme") << qint64(10) << qint64(30) << "neon" << 10 << 30 << 0 << "dark";
}

void TestSettingsView::stored_values_are_shown_and_applied_within_range() {
    QFETCH(qint64, stored_lock);
    QFETCH(qint64, stored_clip);
    QFETCH(QString, stored_theme);
    QFETCH(int, shown_lock);
    QFETCH(int, shown_clip);
    QFETCH(int, theme_index);
    QFETCH(QString, applied_theme);

    VaultFile vault;
    // Has to run before the service is built, which reads the row in its constructor. The file has
    // one user, so no WHERE is needed.
    vault.execute(QStringLiteral("UPDATE settings SET auto_lock_minutes = %1, clipboard_clear_seconds = %2, "
                                 "theme = '%3'")
                      .arg(stored_lock)
                      .arg(stored_clip)
                      .arg(stored_theme));
    SettingsService settings(*vault.db, vault.user_id);
    // The service keeps the raw number, even 5,000,000,000. The limit is applied in the view,
    // which is why both are checked.
    QCOMPARE(settings.auto_lock_minutes(), stored_lock);
    SettingsView view(vault.unlocked, settings);

    QCOMPARE(view.sb_lock()->value(), shown_lock);
    QCOMPARE(view.sb_lock()->text(), QString::number(shown_lock) + QStringLiteral(" min"));
    QCOMPARE(view.sb_clip()->value(), shown_clip);
    QCOMPARE(view.sb_clip()->text(), QString::number(shown_clip) + QStringLiteral(" sec"));
    QCOMPARE(view.combo_theme()->currentIndex(), theme_index);

    // One answer for the one box expected. A second box would be recorded too and make the list of
    // titles differ.
    BoxAnswers answers({QMessageBox::Ok});
    apply_button(&view)->click();
    QCOMPARE(answers.titles(), QStringList{QStringLiteral("Safe")});
    // Applying writes what is shown, without any edit: a stored 600 seconds is shown as 300, and
    // 300 is then in the file.
    const SettingsRecord row = vault.row();
    QCOMPARE(row.auto_lock_minutes, qint64(shown_lock));
    QCOMPARE(row.clipboard_clear_seconds, qint64(shown_clip));
    QCOMPARE(row.theme, applied_theme);
    // The service must follow the file, as other users of the same object read its fields and not
    // the row.
    QCOMPARE(settings.auto_lock_minutes(), qint64(shown_lock));
    QCOMPARE(settings.clipboard_clear_seconds(), qint64(shown_clip));
    QCOMPARE(SettingsService::theme_text(settings.theme()), applied_theme);
}

void TestSettingsView::apply_saves_then_signals_then_confirms_data() {
    QTest::addColumn<int>("lock");
    QTest::addColumn<int>("clip");
    QTest::addColumn<int>("theme_index");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<Theme>("painted");
    // Applying without an edit still saves, signals and confirms, just as with edited values.
    QTest::newRow("unchanged") << 10 << 30 << 0 << "dark" << Theme::Dark;
    QTest::newRow("edited") << 15 << 60 << 1 << "light" << Theme::Light;
}

void TestSettingsView::apply_saves_then_signals_then_confirms() {
    QFETCH(int, lock);
    QFETCH(int, clip);
    QFETCH(int, theme_index);
    QFETCH(QString, theme);
    QFETCH(Theme, painted);

    VaultFile vault;
    SettingsService settings(*vault.db, vault.user_id);
    SettingsView view(vault.unlocked, settings);
    view.sb_lock()->setValue(lock);
    view.sb_clip()->setValue(clip);
    view.combo_theme()->setCurrentIndex(theme_index);

    // What the controller's handler does: re-style the application for the saved theme.
    BoxAnswers answers({QMessageBox::Ok});
    // One entry for each signal, holding the number of boxes opened by then. This records both how
    // often the signal came and when.
    QList<qsizetype> boxes_at_signal;
    std::optional<SettingsRecord> row_at_signal;
    connect(&view, &SettingsView::settings_updated, &view, [&] {
        boxes_at_signal << answers.seen().size();
        // Read inside the slot, so it shows whether the save was already in the file when the
        // signal was sent.
        row_at_signal = vault.row();
        StyleRes::apply(*qApp, settings.theme());
    });
    apply_button(&view)->click();

    // A single 0 means one signal, sent before any box. This check also guards the lines below,
    // since the optional is filled only by the signal.
    QCOMPARE(boxes_at_signal, QList<qsizetype>{0});
    QCOMPARE(row_at_signal->auto_lock_minutes, qint64(lock));
    QCOMPARE(row_at_signal->clipboard_clear_seconds, qint64(clip));
    QCOMPARE(row_at_signal->theme, theme);

    QCOMPARE(answers.seen().size(), 1);
    const Box& safe = answers.seen()[0];
    QCOMPARE(safe.title, QStringLiteral("Safe"));
    QCOMPARE(safe.text, QStringLiteral("Your preferences have been saved successfully."));
    QCOMPARE(safe.icon, QMessageBox::Information);
    // The sheet in force when the box opened is already that of the new theme, so the confirmation
    // does not appear in the old colours.
    QCOMPARE(safe.app_sheet, StyleRes::style_sheet(painted));
}

void TestSettingsView::failed_save_shows_the_error_and_does_not_signal() {
    VaultFile vault;
    SettingsService settings(*vault.db, vault.user_id);
    SettingsView view(vault.unlocked, settings);
    QSignalSpy updated(&view, &SettingsView::settings_updated);

    // Differs from the saved 10, so both a wrongly changed row and a wrongly changed field can be
    // seen.
    view.sb_lock()->setValue(20);
    {
        // The refusal lasts until the end of this block, and the answers end there too, so the
        // second attempt starts with a fresh list.
        const RefusingTable refusing(vault.path, QStringLiteral("settings"), QStringLiteral("settings_read_only_here"));
        BoxAnswers answers({QMessageBox::Ok});
        apply_button(&view)->click();

        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen()[0].title, QStringLiteral("Vault Error"));
        QCOMPARE(answers.seen()[0].icon, QMessageBox::Critical);
        // The text from SQLite has to reach the user. It carries the constraint name given above,
        // which proves that this refusal caused the error.
        QVERIFY2(answers.seen()[0].text.contains(QLatin1String("CHECK constraint failed: settings_read_only_here")),
                 qPrintable(answers.seen()[0].text));
    }
    // The signal would make listeners act on settings that were not saved, so it must not be sent
    // after a failure.
    QCOMPARE(updated.count(), 0);
    QCOMPARE(vault.row().auto_lock_minutes, 10);
    QCOMPARE(settings.auto_lock_minutes(), 10);

    // The screen stays usable: once the file accepts writes again, applying works.
    BoxAnswers again({QMessageBox::Ok});
    // The spin box was not touched again and still holds 20, so the user's edit survived the
    // failed attempt.
    apply_button(&view)->click();
    QCOMPARE(again.titles(), QStringList{QStringLiteral("Safe")});
    QCOMPARE(updated.count(), 1);
    QCOMPARE(vault.row().auto_lock_minutes, 20);
}

void TestSettingsView::light_theme_recolours_the_screens_at_once() {
    VaultFile vault;
    SettingsService settings(*vault.db, vault.user_id);
    // A screen with no link to the settings view. It can change colour only through the style
    // sheet of the whole application.
    GeneratorView generator;
    SettingsView view(vault.unlocked, settings);
    connect(&view, &SettingsView::settings_updated, &view, [&] { StyleRes::apply(*qApp, settings.theme()); });
    // Track, length and reset button as the polished widgets paint them.
    const auto colours = [](GeneratorView& screen, SettingsView& settings_screen) {
        // Colours are read from the palettes, where the style sheet's values arrive once a widget
        // is polished. The widgets are not shown here, so ensurePolished has to do it. QColor
        // writes its hex digits in lower case, hence toUpper.
        QWidget* track = screen.strength_container();
        QWidget* length = screen.length_label();
        QWidget* reset = reset_button(&settings_screen);
        for (QWidget* widget : {track, length, reset})
            widget->ensurePolished();
        return QStringList{track->palette().color(track->backgroundRole()).name(QColor::HexRgb).toUpper(),
                           length->palette().color(length->foregroundRole()).name(QColor::HexRgb).toUpper(),
                           reset->palette().color(reset->backgroundRole()).name(QColor::HexRgb).toUpper()};
    };
    // This check also polishes the widgets under the dark sheet. Without it they would meet the
    // light sheet first, and the later check would not test a change of colours.
    QCOMPARE(colours(generator, view), (QStringList{"#252525", "#00A8FF", "#FF5252"}));

    view.combo_theme()->setCurrentIndex(1);
    QCOMPARE(view.combo_theme()->currentText(), QStringLiteral("Light (Standard)"));
    BoxAnswers answers({QMessageBox::Ok});
    apply_button(&view)->click();
    QCOMPARE(answers.titles(), QStringList{QStringLiteral("Safe")});
    // Followed through each stage: the saved row, the theme that StyleRes reports, and the sheet
    // set on the application.
    QCOMPARE(vault.row().theme, QStringLiteral("light"));
    QCOMPARE(StyleRes::theme_in_force(), Theme::Light);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(Theme::Light));

    // Built under the dark sheet, they take the light colours at once: the light page behind
    // them would leave their dark-theme colours unreadable.
    const QStringList light{"#DADCE0", "#0061E0", "#D93025"};
    QCOMPARE(colours(generator, view), light);

    // Screens built from now on are light from the start.
    GeneratorView later_generator;
    SettingsView later_view(vault.unlocked, settings);
    QCOMPARE(colours(later_generator, later_view), light);
    // The new view takes the theme from the settings, so its combo already stands at light.
    QCOMPARE(later_view.combo_theme()->currentIndex(), 1);
}

// The length of each list is also the number of boxes expected, since the last answer in it is the
// one that refuses.
void TestSettingsView::refused_confirmation_keeps_the_vault_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::newRow("No") << QList<int>{QMessageBox::No};
    QTest::newRow("Escape at the warning") << QList<int>{PRESS_ESCAPE};
    QTest::newRow("warning closed") << QList<int>{CLOSE_BOX};
    // Yes passes the first warning, so this row and those that also start with Yes test a refusal
    // at the second question.
    QTest::newRow("Cancel") << QList<int>{QMessageBox::Yes, QMessageBox::Cancel};
    QTest::newRow("Escape at the final warning") << QList<int>{QMessageBox::Yes, PRESS_ESCAPE};
    QTest::newRow("final warning closed") << QList<int>{QMessageBox::Yes, CLOSE_BOX};
    // Neither box lets a key alone wipe: both default to the safe answer.
    QTest::newRow("Return at the warning") << QList<int>{PRESS_RETURN};
    QTest::newRow("Space at the warning") << QList<int>{PRESS_SPACE};
    QTest::newRow("Return at the final warning") << QList<int>{QMessageBox::Yes, PRESS_RETURN};
    QTest::newRow("Space at the final warning") << QList<int>{QMessageBox::Yes, PRESS_SPACE};
    // Only the word itself, exactly, enables the wipe.
    QTest::newRow("lower-case word, Return") << QList<int>{QMessageBox::Yes, MISTYPE_THEN_RETURN};
}

void TestSettingsView::refused_confirmation_keeps_the_vault() {
    QFETCH(QList<int>, answers);
    VaultFile vault;
    // Not the default of 10, so a vault that was wiped and created anew could not pass the last
    // check.
    vault.execute(QStringLiteral("UPDATE settings SET auto_lock_minutes = 25"));
    SettingsService settings(*vault.db, vault.user_id);
    SettingsView view(vault.unlocked, settings);
    // Taken after the view is built, so that any difference found later comes from the refused
    // reset.
    const QByteArray before = vault.bytes();

    BoxAnswers boxes(answers);
    ExitRecord* exits = record_exits(boxes);
    reset_button(&view)->click();

    // If a refusal led on to another question, that box would be recorded and escaped, and the
    // count would be one too high.
    QCOMPARE(boxes.seen().size(), answers.size());
    const Box& warning = boxes.seen()[0];
    QCOMPARE(warning.title, QStringLiteral("WARNING: DANGEROUS ACTION"));
    QCOMPARE(warning.text, WARNING_TEXT);
    QCOMPARE(warning.icon, QMessageBox::Critical);
    QCOMPARE(warning.buttons, QMessageBox::Yes | QMessageBox::No);
    // Two answers mean that the first warning was accepted, so the last question must have been
    // asked.
    if (answers.size() == 2) {
        const Box& final_warning = boxes.seen()[1];
        QCOMPARE(final_warning.title, QStringLiteral("FINAL WARNING"));
        QCOMPARE(final_warning.text, FINAL_TEXT);
        // The wipe button was disabled while the field was empty, so no early click or key could
        // set it off.
        QVERIFY(!final_warning.destroys_untyped);
    }
    QVERIFY(exits->codes.isEmpty());
    QCOMPARE(vault.bytes(), before);
    QCOMPARE(vault.row().auto_lock_minutes, 25);
}

void TestSettingsView::confirmed_reset_removes_the_vault_and_exits_with_0_data() {
    QTest::addColumn<bool>("with_journal");
    QTest::addColumn<bool>("already_gone");
    QTest::newRow("vault file") << false << false;
    QTest::newRow("vault file and journal") << true << false;
    // With no file at the path the aim is already reached, so the reset reports success here, too.
    QTest::newRow("vault file already gone") << false << true;
}

void TestSettingsView::confirmed_reset_removes_the_vault_and_exits_with_0() {
    QFETCH(bool, with_journal);
    QFETCH(bool, already_gone);
    VaultFile vault;
    SettingsService settings(*vault.db, vault.user_id);
    SettingsView view(vault.unlocked, settings);
    // SQLite puts its rollback journal beside the database under this name. It can hold earlier
    // pages of the vault, so a wipe that left it would leave vault data behind.
    const QString journal = vault.path + QStringLiteral("-journal");
    if (with_journal) {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old pages of the vault");
    }
    // Done after the view is built, so the file vanishes while the program is using the vault.
    if (already_gone)
        QVERIFY(QFile::remove(vault.path));

    // Yes passes the warning, the first Ok types the word and wipes, and the second Ok closes the
    // "Wiped" box.
    BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok});
    ExitRecord* exits = record_exits(boxes);
    reset_button(&view)->click();

    QCOMPARE(boxes.titles(), (QStringList{QStringLiteral("WARNING: DANGEROUS ACTION"), QStringLiteral("FINAL WARNING"),
                                          QStringLiteral("Wiped")}));
    QCOMPARE(boxes.seen()[2].text, WIPED_TEXT);
    QCOMPARE(boxes.seen()[2].icon, QMessageBox::Information);
    QVERIFY(!QFile::exists(vault.path));
    QVERIFY(!QFile::exists(journal));
    // Looks for anything left, hidden files included, so other files that the program may have put
    // beside the vault would be found as well.
    QVERIFY(QDir(vault.dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    // Ends with status 0 only once the "Wiped" box is closed.
    QCOMPARE(exits->codes, QList<int>{0});
    // Three boxes had been opened by then, and the next check adds that none was still open.
    QCOMPARE(exits->boxes_before_exit, 3);
    QVERIFY(!exits->box_open_at_exit);
}

void TestSettingsView::confirmed_reset_ends_the_event_loop_of_a_real_program() {
    VaultFile vault;
    // The parent lets go of the vault and then of the database, so that the child is the one using
    // the file.
    vault.unlocked.reset();
    vault.db.reset();

    // This test program again, as a small application that resets and returns what its event
    // loop returned (3 if nothing had ended it within 20 seconds).
    QProcess child;
    // The child gets the whole environment and one variable more, so that it runs on the same
    // display platform as the parent.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // main looks for this variable and, when it is set, runs the reset on this path instead of the
    // tests.
    env.insert(QStringLiteral("CORVANE_TEST_RESET_CHILD"), vault.path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    // Longer than the child's own limit of 20 seconds, so a child whose loop does not end can
    // still report 3 by itself.
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // Checked before the exit code, so a failure first shows how far the child got through the
    // boxes.
    QCOMPARE(output, QStringLiteral("WARNING: DANGEROUS ACTION|FINAL WARNING|Wiped"));
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!QFile::exists(vault.path));
}

void TestSettingsView::failed_removal_is_reported_and_does_not_exit_data() {
    QTest::addColumn<QString>("obstacle");
    // Root may remove entries of any directory whatever its mode, but not of an immutable one.
    QTest::newRow("directory that refuses removal") << "locked directory";
    // unlink refuses directories with EISDIR for everyone, root included.
    QTest::newRow("directory at the vault path") << "vault is a directory";
    QTest::newRow("directory at the journal path") << "journal is a directory";
}

void TestSettingsView::failed_removal_is_reported_and_does_not_exit() {
    QFETCH(QString, obstacle);
    // The vault gets a directory of its own inside the temporary one, which can then be locked by
    // itself.
    VaultFile vault(QStringLiteral("vault_dir"));
    SettingsService settings(*vault.db, vault.user_id);
    SettingsView view(vault.unlocked, settings);
    const QString journal = vault.path + QStringLiteral("-journal");
    const QString vault_dir = QFileInfo(vault.path).absolutePath();

    // Held to the end of the checks; as a local variable it is also released on every early
    // return.
    std::unique_ptr<WriteBarrier> lock;
    // Right for the two cases with a directory in the way; the locked directory replaces it with
    // the barrier's own error.
    int expected_error = EISDIR;
    // The path that the message has to name. It changes only when the journal is what cannot be
    // removed.
    QString blocked_path = vault.path;
    QByteArray before;
    if (obstacle == QLatin1String("locked directory")) {
        // The journal is made before the directory is locked, and has to be there still after the
        // failed reset.
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        before = vault.bytes();
        lock = std::make_unique<WriteBarrier>(vault_dir, true);
        if (!lock->active())
            QSKIP("this file system cannot make a directory refuse removals for root");
        expected_error = lock->expected_error();
    } else if (obstacle == QLatin1String("vault is a directory")) {
        QVERIFY(QFile::remove(vault.path));
        // The directory at the vault path is given content, so it could not be removed as an empty
        // directory either.
        QVERIFY(QDir().mkpath(vault.path + QStringLiteral("/inside")));
    } else {
        // The vault file itself can be removed here and only the journal stays, which gives a
        // reset that is half done.
        QVERIFY(QDir().mkpath(journal + QStringLiteral("/inside")));
        blocked_path = journal;
    }

    // The third answer closes the failure box, which takes the place of "Wiped".
    BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok});
    ExitRecord* exits = record_exits(boxes);
    reset_button(&view)->click();

    QCOMPARE(boxes.titles(), (QStringList{QStringLiteral("WARNING: DANGEROUS ACTION"), QStringLiteral("FINAL WARNING"),
                                          QStringLiteral("Factory Reset Failed")}));
    const Box& failure = boxes.seen()[2];
    QCOMPARE(failure.icon, QMessageBox::Critical);
    QVERIFY2(failure.text.contains(QLatin1String("NOT wiped")), qPrintable(failure.text));
    // The user has to learn which file is still there and why, so both the path and the system's
    // error text must appear.
    QVERIFY2(failure.text.contains(blocked_path), qPrintable(failure.text));
    QVERIFY2(failure.text.contains(os_error(expected_error)), qPrintable(failure.text));
    // After a failure the program goes on running, since data that was meant to be wiped still
    // exists.
    QVERIFY(exits->codes.isEmpty());

    if (obstacle == QLatin1String("locked directory")) {
        // Untouched: the file with its bytes, the journal beside it, and a working vault.
        QVERIFY(QFile::exists(journal));
        QCOMPARE(vault.bytes(), before);
        // The barrier is lifted before the database is used again.
        lock.reset();
        // Goes through the same DatabaseService that the view worked with, so the failed reset
        // must have left it usable as well as the file.
        QCOMPARE(vault.db->get_user()->id, vault.user_id);
        QCOMPARE(vault.row().auto_lock_minutes, 10);
    } else if (obstacle == QLatin1String("vault is a directory")) {
        // The content is still there, so the reset did not delete a directory tree that happened
        // to be at the path.
        QVERIFY(QFileInfo(vault.path + QStringLiteral("/inside")).isDir());
    } else {
        // In the half-done case the message must also say that the vault itself is gone, or the
        // user would think it still intact.
        QVERIFY(failure.text.contains(QLatin1String("vault file was removed")));
        QVERIFY(!QFile::exists(vault.path));
    }
}

// The child of confirmed_reset_ends_the_event_loop_of_a_real_program.
static int run_reset_child(int& argc, char** argv, const QString& db_path) {
    // Must exist before the view, as Qt allows no widget without an application object.
    QApplication app(argc, argv);
    DatabaseService db(db_path);
    const std::shared_ptr<Vault> vault = AuthService(db).unlock(MASTER);
    if (!vault)
        return 4;
    SettingsService settings(db, vault->user_id());
    SettingsView view(vault, settings);
    // No exit handler is set in this process, so the reset ends the program in its real way.
    BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok});
    // Waits for the event loop to start. Run directly, the reset would ask a loop to end that is
    // not running yet, and app.exec would then start without anything to stop it.
    QTimer::singleShot(0, &view, &SettingsView::factory_reset);
    // Ends the loop with a status of its own if the reset did not, so the parent sees 3 instead of
    // waiting.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    const int status = app.exec();
    // The parent reads this line from standard output and compares it with the expected titles.
    std::fputs(qPrintable(boxes.titles().join(QLatin1Char('|')) + QLatin1Char('\n')), stdout);
    return status;
}

int main(int argc, char** argv) {
    // Looked at before any QApplication is made, because the child makes its own and a process may
    // have only one.
    const QString child_db = qEnvironmentVariable("CORVANE_TEST_RESET_CHILD");
    if (!child_db.isEmpty())
        return run_reset_child(argc, argv, child_db);
    QApplication app(argc, argv);
    // Fixes the resolution used for fonts, so that text sizes, and the input widths that follow
    // from them, do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSettingsView test;
    // The result is 0 only if all tests passed, and it becomes the exit status of the program.
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_view.moc"

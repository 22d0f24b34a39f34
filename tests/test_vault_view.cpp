/*
 * Exercises the vault screen on a real database file: table and painted row buttons, search,
 * dialogs, copying, audit, a session that ends midway and a second writer on the same file. The
 * file, the unlocked session and a separately derived key are made once and shared, while records,
 * settings, theme and clipboard are reset before each test. A test stores records, opens a view,
 * queues the answer to the window it expects, triggers the action and compares the screen with
 * what the file then holds. The answer must be queued first, because the triggering call does not
 * return until the modal window is closed. Stored secrets are checked by decrypting them with the
 * separate key, not by asking the session.
 */
#include "core/auth_service.h"
#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"
#include "core/quality/generator_service.h"
#include "core/storage/database_service.h"
#include "core/storage/settings_service.h"
#include "core/vault.h"
#include "platform/clipboard_service.h"
#include "support/cheap_owner.h"
#include "support/modal.h"
#include "support/person.h"
#include "ui/copy_notice.h"
#include "ui/item_dialog.h"
#include "ui/row_actions_delegate.h"
#include "ui/style_res.h"
#include "ui/vault_actions.h"
#include "ui/vault_table_model.h"
#include "ui/vault_view.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The owner is created with this text, key_ is derived from it and init unlocks with it again
// after a test that locked the session, so the three must stay the same.
const QString MASTER = QStringLiteral("correct horse battery staple");

// Takes the first button under root whose text matches exactly, icon included, and returns null if
// there is none. Callers that use the result directly, such as press, depend on the text being
// there.
QPushButton* button_with_text(QWidget* root, const QString& text) {
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Answers the next credential dialog.
void answer_item_dialog(std::function<void(ItemDialog*)> action) {
    // The action is captured by value because the callback runs later, when this function has
    // already returned and its parameter is gone.
    Modal::answer([action](QWidget* modal) {
        auto* dialog = qobject_cast<ItemDialog*>(modal);
        // Some other modal window is closed and not left open, so the blocked call in the test can
        // return. The test then fails on its own comparisons instead of hanging.
        if (!dialog) {
            modal->close();
            return;
        }
        action(dialog);
    });
}

// click() runs the connected slots before it returns, so a caller may look at the dialog on the
// next line, for example to see whether a save closed it or left it open.
void press(ItemDialog* dialog, const QString& text) {
    button_with_text(dialog, text)->click();
}

using Modal::answer_menu;

// The index counts separators as well as entries. In the record menu checked by
// context_menu_only_over_items the blank text takes place 4, so "Open URL" is 5.
void choose(QMenu* menu, int index) {
    menu->setActiveAction(menu->actions().at(index));
    QTest::keyClick(menu, Qt::Key_Return);
}

// Runs act and reports whether any modal window or menu opened meanwhile (and closes it).
bool opens_a_window(const std::function<void()>& act) {
    // Shared and not a local bool, because the callbacks can still be pending when this function
    // returns and would then write to a variable that no longer exists.
    auto seen = std::make_shared<bool>(false);
    Modal::answer(
        [seen](QWidget* modal) {
            *seen = true;
            // Closing the window is what lets act() return if it is blocked in the window's event
            // loop.
            modal->close();
        },
        150);
    answer_menu(
        [seen](QMenu* menu) {
            *seen = true;
            menu->close();
        },
        150);
    act();
    // Events keep running for a while after act, so a window that was opened by a queued call is
    // caught as well as one opened directly.
    QTest::qWait(250);
    return *seen;
}

// The point is in viewport coordinates, which is what mouse events sent to the viewport need. It
// holds only until the table scrolls, sorts or is resized, so callers work it out right before
// they use it.
QPoint cell_centre(QTableView* table, int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
}

// The tooltip that a rest of the mouse at point of the table's viewport shows; empty for none.
QString tooltip_at(QTableView* table, const QPoint& point) {
    // Hidden first, so that a tooltip left from an earlier call is not taken for the answer at
    // this point.
    QToolTip::hideText();
    // The help event is what Qt sends after the mouse has rested. Sending it directly avoids the
    // delay and makes the result independent of where the real cursor is.
    QHelpEvent help(QEvent::ToolTip, point, table->viewport()->mapToGlobal(point));
    QApplication::sendEvent(table->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The colour the table's viewport shows at point, painted afresh.
QColor pixel_at(QTableView* table, const QPoint& point) {
    // grab() renders the widget at once, without waiting for a paint event. The widget point is
    // used as an image pixel, so the two agree at a device pixel ratio of 1.
    return table->viewport()->grab().toImage().pixelColor(point);
}

int rows(QTableView* table) {
    return table->model()->rowCount();
}

// What the cell shows.
QString cell(QTableView* table, int row, int column) {
    // Reads the display text from the model, so a cell without one gives an empty text, and so
    // does an index outside the table.
    return table->model()->index(row, column).data().toString();
}

// The plain texts of a record. add() stores the title and the account as they are and seals the
// password and the notes.
struct Record {
    QString title;
    QString username;
    QString password;
    QString notes;
};

} // namespace

using Person::row_button;

// Must stand at global scope and before the first use of Theme as a test column, since addColumn
// and QFETCH carry the values in QVariants.
Q_DECLARE_METATYPE(Theme)

class TestVaultView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void builds_the_screen();
    void rows_follow_the_query_order();
    void row_buttons_look_like_secondary_buttons();
    void empty_vault_reacts_to_nothing();
    void credential_dialog_layout();
    void dialog_returns_texts_unchanged();
    void unusual_texts_round_trip_data();
    void unusual_texts_round_trip();
    void saving_unchanged_edit_writes_new_nonces();
    void unreadable_fields_data();
    void unreadable_fields();

    void double_click_opens_the_record_the_row_shows();
    void double_click_opens_the_row_record();
    void context_menu_only_over_items();
    void context_menu_actions_data();
    void context_menu_actions();

    void search_data();
    void search();
    void writes_keep_the_search_and_select_the_record();
    void search_sees_changes_made_by_another_program();
    void additions_show_every_change_to_the_file();
    void large_search_runs_between_events();
    void typing_in_the_table_edits_nothing();

    void copy_message_delay_and_theme_data();
    void copy_message_delay_and_theme();
    void copy_of_empty_password_does_nothing();
    void delete_asks_first_data();
    void delete_asks_first();

    void lock_while_window_open_data();
    void lock_while_window_open();

    void row_buttons_follow_the_viewport();
    void row_buttons_keep_values_of_the_building_query();
    void row_buttons_act_on_their_row_data();
    void row_buttons_act_on_their_row();
    void no_widget_per_row();
    void model_follows_reloads_data();
    void model_follows_reloads();
    void selection_follows_its_record_data();
    void selection_follows_its_record();

    void database_errors_become_a_box();

    void audit_counts_data();
    void audit_counts();
    void audit_skips_unreadable_and_empty_passwords();
    void audit_report_data();
    void audit_report();

    void return_in_each_field_saves_data();
    void return_in_each_field_saves();
    void escape_asks_only_about_changes_data();
    void escape_asks_only_about_changes();
    void keyboard_data();
    void keyboard();
    void second_writer_data();
    void second_writer();
    void edit_of_a_record_changed_elsewhere_asks_data();
    void edit_of_a_record_changed_elsewhere_asks();
    void copy_delay_stays_in_range_data();
    void copy_delay_stays_in_range();

private:
    qint64 add(const Record& record);
    void insert_raw(const QVariant& title, const QVariant& username, const QVariant& password, const QVariant& notes);
    void insert_many(int count);
    // Reads the file anew at each call through the fixture's own service. The result therefore
    // shows what was really written, not what the view or the session believes.
    std::vector<VaultItem> items() const { return db_->get_vault_items(uid_); }
    // The result is optional so that a test can tell a field that gives no text from one that
    // holds an empty text.
    std::optional<QString> open(const std::optional<QString>& field) const {
        return EncryptionService::decrypt(field, &key_);
    }
    QString seal(const QString& text) const { return EncryptionService::encrypt(text, &key_); }
    // The record with that id as the file holds it now.
    VaultItem stored(qint64 id) const { return db_->get_vault_item(uid_, id).value(); }
    VaultView* show_view(SettingsService* settings = nullptr);
    QString unique_password();

    // Members are destroyed in reverse order, so the view goes first and the directory last, once
    // everything that uses the file in it is gone. auth_ is built on *db_ and must stay below it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DatabaseService> db_;
    std::unique_ptr<AuthService> auth_;
    std::shared_ptr<Vault> vault_;
    // The session key derived here from the master password and the stored salt, as an oracle
    // apart from the vault object.
    SecureBytes key_;
    std::unique_ptr<VaultView> view_;
    qint64 uid_ = 0;
    // Not reset between tests, so a number is used once in the whole run.
    int password_counter_ = 0;
};

void TestVaultView::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The theme is put in force before any widget is built, since the dialogs and the view carry
    // no style sheet of their own and take the application's.
    StyleRes::apply(*qApp, Theme::Dark);
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    db_ = std::make_unique<DatabaseService>(dir_->filePath(QStringLiteral("vault.db")));
    auth_ = std::make_unique<AuthService>(*db_);
    // The owner has to be in the file before unlock can succeed, and before the salt can be read
    // for key_ below.
    CheapOwner::create(*db_, MASTER);
    vault_ = auth_->unlock(MASTER);
    QVERIFY(vault_);
    uid_ = vault_->user_id();
    // The salt is stored as Base64 text and must be decoded first: deriving from the text itself
    // would give another key, and what the session had sealed would not open with it.
    key_ = EncryptionService::derive_key(MASTER, Base64::decode(db_->get_user()->salt).value());
}

void TestVaultView::init() {
    // A test that locks the session leaves it locked, because vault_ is shared. Unlocking gives a
    // new Vault object, while uid_ and key_ stay right since the owner and the salt in the file
    // are unchanged.
    if (!vault_->is_unlocked()) {
        vault_ = auth_->unlock(MASTER);
        QVERIFY(vault_);
    }
    {
        // In one transaction: the large tests leave tens of thousands of records.
        SQLite::Database db(db_->db_path().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM vault_items");
    }
    // The 30 is the copy delay in seconds, the value that the copy tests replace with their own.
    db_->update_settings(uid_, 10, 30, QStringLiteral("dark"));
    StyleRes::apply(*qApp, Theme::Dark);
    // A known text, so that a test expecting nothing to be copied can compare with it. Without the
    // reset it would see whatever the previous test left on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
}

void TestVaultView::cleanup() {
    // The view goes before the theme is restored, so the finished test's screen is not restyled
    // for nothing, and no view is left holding the session when init may replace it.
    view_.reset();
    StyleRes::apply(*qApp, Theme::Dark);
}

// Returns the id of the new record. Even empty texts go through seal, so a column that must hold
// NULL or a text that was not sealed has to be written with insert_raw.
qint64 TestVaultView::add(const Record& record) {
    return db_->add_vault_item(uid_, {record.title, record.username, seal(record.password), seal(record.notes)});
}

// Writes a row as a file altered by other means might hold it (NULLs, texts that are no field text).
void TestVaultView::insert_raw(const QVariant& title, const QVariant& username, const QVariant& password,
                               const QVariant& notes) {
    // A connection of its own that ends with the function, so the row arrives as another program's
    // write would. Nothing is encrypted here: the caller passes the column texts exactly as they
    // are to be stored.
    SQLite::Database db(db_->db_path().toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Statement insert(db, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                 "notes_encrypted) VALUES (?, ?, ?, ?, ?)");
    // qint64 and std::int64_t may be different types of the same width. The cast picks the 64-bit
    // overload of bind without ambiguity.
    insert.bind(1, static_cast<std::int64_t>(uid_));
    const QVariant values[] = {title, username, password, notes};
    // SQLite numbers parameters from 1 and the owner takes the first, so value i goes to i + 2:
    // the title to 2, the notes to 5. bind with an index alone stores NULL, while an empty but
    // non-null text is stored as an empty text.
    for (int i = 0; i < 4; ++i) {
        if (values[i].isNull())
            insert.bind(i + 2);
        else
            insert.bind(i + 2, values[i].toString().toStdString());
    }
    insert.exec();
}

// Many real records in one transaction; record i is "Service i" / "user i" / password "pw-i-…".
void TestVaultView::insert_many(int count) {
    SQLite::Database db(db_->db_path().toStdString(), SQLite::OPEN_READWRITE);
    // Without it SQLite would commit each insert by itself, which takes far too long for the
    // 30,000 records of the large search. If something throws before commit, the destructor rolls
    // the whole batch back.
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, "INSERT INTO vault_items (user_id, title, username, password_encrypted, "
                                 "notes_encrypted) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < count; ++i) {
        insert.bind(1, static_cast<std::int64_t>(uid_));
        insert.bind(2, QStringLiteral("Service %1").arg(i).toStdString());
        insert.bind(3, QStringLiteral("user %1").arg(i).toStdString());
        // Record 7 gets a text like "pw-7-Pw12-" followed by generated characters: the number ties
        // it to its title, and the rest keeps it from matching the password of another record or
        // test.
        insert.bind(4, seal(QStringLiteral("pw-%1-%2").arg(i).arg(unique_password())).toStdString());
        insert.bind(5, seal(QStringLiteral("note %1").arg(i)).toStdString());
        insert.exec();
        // A statement that has been run must be reset before new values can be bound to it; the
        // next pass of the loop would fail otherwise.
        insert.reset();
    }
    // Needed for the rows to stay: a Transaction destroyed without commit undoes them.
    transaction.commit();
}

// The fixture owns the view, and the returned pointer is good until the next show_view or cleanup.
// Records added before this call are in the table at once; later changes to the file need a
// refresh or an action that makes one. Settings may be null.
VaultView* TestVaultView::show_view(SettingsService* settings) {
    view_ = std::make_unique<VaultView>(vault_, settings);
    view_->resize(860, 750);
    view_->show();
    // Cell rectangles and painted pixels count only once the window has been laid out and shown.
    // If that does not happen in time there is just a warning, and the test goes on to its own
    // checks.
    if (!QTest::qWaitForWindowExposed(view_.get()))
        qWarning("vault screen not exposed");
    return view_.get();
}

// Pending clipboard clears of earlier tests must never find a later test's text.
QString TestVaultView::unique_password() {
    // Gives for example "Pw3-" followed by 12 generated characters. The counter alone makes the
    // text distinct, even if the generator were to repeat itself.
    return QStringLiteral("Pw%1-").arg(++password_counter_) + GeneratorService::generate_password(12);
}

void TestVaultView::builds_the_screen() {
    VaultView* view = show_view();
    auto* outer = qobject_cast<QVBoxLayout*>(view->layout());
    // QVERIFY leaves the function when it fails, so checking each cast or lookup first keeps the
    // lines below from using a null pointer.
    QVERIFY(outer);
    QCOMPARE(outer->contentsMargins(), QMargins(40, 30, 40, 16));
    QCOMPARE(outer->spacing(), 20);

    QLabel* heading = view->findChild<QLabel*>(QStringLiteral("heading"));
    QVERIFY(heading);
    QCOMPARE(heading->text(), QStringLiteral("Credential Vault"));
    QLabel* subtitle = view->findChild<QLabel*>(QStringLiteral("detail_text"));
    QVERIFY(subtitle);
    QCOMPARE(subtitle->text(),
             QStringLiteral("Protected with military-grade AES-256-GCM encryption. All data stays local."));

    QLineEdit* search = view->search_bar();
    QCOMPARE(search->placeholderText(), QStringLiteral("🔍 Search by title, username, or notes..."));
    QVERIFY(search->isClearButtonEnabled());
    QPushButton* audit = button_with_text(view, QStringLiteral("🛡️ Audit"));
    QPushButton* add = button_with_text(view, QStringLiteral("➕ Add New"));
    QVERIFY(audit && add);
    QCOMPARE(audit->objectName(), QStringLiteral("secondary"));
    QCOMPARE(add->objectName(), QStringLiteral("accent_btn"));
    // Equal minimum and maximum widths mean a fixed width, here and for the columns of the
    // credential dialog and the audit report.
    QCOMPARE(audit->minimumWidth(), 130);
    QCOMPARE(audit->maximumWidth(), 130);
    QCOMPARE(add->minimumWidth(), 150);
    QCOMPARE(add->maximumWidth(), 150);
    // Item 1 of the outer layout is the row with the search field and the two buttons.
    auto* bar = qobject_cast<QHBoxLayout*>(outer->itemAt(1)->layout());
    QVERIFY(bar);
    QCOMPARE(bar->spacing(), 15);
    QCOMPARE(bar->indexOf(search), 0);
    // The fixed buttons cannot grow, so spare width goes to the search field. At 860 wide, 80 for
    // the margins, 30 for the spacing and 280 for the buttons leave it 470.
    QCOMPARE(bar->stretch(0), 4);
    QCOMPARE(bar->stretch(1), 1);
    QCOMPARE(bar->stretch(2), 1);

    QFrame* card = view->table_container();
    QCOMPARE(card->objectName(), QStringLiteral("card"));
    QCOMPARE(card->layout()->contentsMargins(), QMargins(5, 5, 5, 5));
    QCOMPARE(card->layout()->count(), 1);
    QTableView* table = view->table();
    QCOMPARE(card->layout()->itemAt(0)->widget(), table);
    QCOMPARE(table->model()->columnCount(), 5);
    QCOMPARE(rows(table), 0);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << table->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"SERVICE", "ACCOUNT", "PASSWORD", "CODE", "ACTIONS"}));
    // The names and the code share what the bullets and the buttons leave.
    for (int c : {int(VaultTableModel::SERVICE), int(VaultTableModel::ACCOUNT)})
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(VaultTableModel::CODE), QHeaderView::Fixed);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(VaultTableModel::PASSWORD), QHeaderView::Fixed);
    QCOMPARE(table->columnWidth(VaultTableModel::PASSWORD), 110);
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(VaultTableModel::ACTIONS), QHeaderView::Fixed);
    QCOMPARE(table->columnWidth(VaultTableModel::ACTIONS), RowActionsDelegate::CELL_WIDTH);
    QVERIFY(!table->verticalHeader()->isVisible());
    QVERIFY(!table->showGrid());
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // With it on, Tab would move from cell to cell inside the table; the Tab case of keyboard()
    // depends on it being off.
    QVERIFY(!table->tabKeyNavigation());
    QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
    // Qt's own sorting stays off because the view orders the rows itself, through sort_by_section.
    // With both in place a header click would be handled twice.
    QVERIFY(!table->isSortingEnabled());
}

void TestVaultView::rows_follow_the_query_order() {
    add({"Alpha", "a@example.com", unique_password(), ""});
    add({"Beta", "b@example.com", unique_password(), ""});
    add({"Gamma", "g@example.com", unique_password(), ""});
    VaultView* view = show_view();
    QTableView* table = view->table();
    QCOMPARE(rows(table), 3);
    const QStringList titles = {"Alpha", "Beta", "Gamma"};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(cell(table, r, 0), titles[r]);
        QCOMPARE(cell(table, r, 1), titles[r].left(1).toLower() + "@example.com");
        const QModelIndex masked = table->model()->index(r, VaultTableModel::PASSWORD);
        // Eight bullets whatever the password is. Those used here are longer than that, so the
        // mask does not give their length away.
        QCOMPARE(masked.data().toString(), QStringLiteral("••••••••"));
        QCOMPARE(masked.data(Qt::ForegroundRole).value<QBrush>().color(), QColor("#E0E0E0"));
        QCOMPARE(masked.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // No display text, since the delegate paints this cell; a text would be drawn along with
        // the buttons.
        QVERIFY(!table->model()->index(r, VaultTableModel::ACTIONS).data().isValid());

        // Three buttons painted side by side in the actions cell, each whole in view.
        const QRect actions = table->visualRect(table->model()->index(r, VaultTableModel::ACTIONS));
        QVERIFY(qobject_cast<RowActionsDelegate*>(table->itemDelegateForColumn(VaultTableModel::ACTIONS)));
        QStringList texts, tips;
        // Starts as a null rectangle, which exempts the first button from the comparison with a
        // left neighbour.
        QRect previous;
        for (const char* tip : {"Copy", "Edit", "Delete"}) {
            const QRect button = row_button(table, r, tip);
            QCOMPARE(button.size(), QSize(RowActionsDelegate::BUTTON_SIZE, RowActionsDelegate::BUTTON_SIZE));
            QVERIFY(actions.contains(button));
            QVERIFY(table->viewport()->rect().contains(button));
            // right() is the last pixel inside the rectangle, so a button 30 wide starting at 100
            // ends at 129 and the next one may start at 130. A smaller start would be an overlap.
            QVERIFY(previous.isNull() || button.left() > previous.right());
            previous = button;
            // Goes back from the painted position to the button through button_at, so what is
            // drawn and what a click there reaches are checked together. The centre must hit a
            // button, because the result is dereferenced.
            texts << RowActionsDelegate::icon(*RowActionsDelegate::button_at(actions, button.center()));
            tips << tooltip_at(table, button.center());
        }
        QCOMPARE(texts, QStringList({"📋", "✏️", "🗑️"}));
        QCOMPARE(tips, QStringList({"Copy password (Ctrl+C)", "Edit (Return)", "Delete (Delete)"}));
    }
    // Painted, not made: no widget inside the viewport (the tooltip is a window of its own).
    for (const QWidget* widget : table->viewport()->findChildren<QWidget*>())
        QVERIFY2(widget->isWindow(), qPrintable(widget->metaObject()->className()));
}

void TestVaultView::row_buttons_look_like_secondary_buttons() {
    add({"Alpha", "a", unique_password(), ""});
    VaultView* view = show_view();
    QTableView* table = view->table();
    const QRect copy = row_button(table, 0, "Copy");
    const QRect edit = row_button(table, 0, "Edit");
    // Inside the one-pixel border, beside the icon.
    const auto face = [](const QRect& button) { return QPoint(button.left() + 4, button.center().y()); };
    QCOMPARE(pixel_at(table, face(copy)), QColor(StyleRes::palette_in_force().secondary));
    QCOMPARE(pixel_at(table, face(edit)), QColor(StyleRes::palette_in_force().secondary));

    // The button under the mouse takes the hover look of the sheet, the others keep theirs.
    QMouseEvent move(QEvent::MouseMove, copy.center(), table->viewport()->mapToGlobal(copy.center()), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    QCOMPARE(pixel_at(table, face(copy)), QColor(StyleRes::palette_in_force().card_bg));
    QCOMPARE(pixel_at(table, face(edit)), QColor(StyleRes::palette_in_force().secondary));
    // Without the leave event the button would keep its hover look, since no further move tells
    // the table that the mouse has gone.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(table->viewport(), &leave);
    QCOMPARE(pixel_at(table, face(copy)), QColor(StyleRes::palette_in_force().secondary));

    // Between the buttons and around them there is no tooltip; a click there selects the row, as
    // anywhere else on it, and a double click on its text opens the record.
    const QPoint gap((copy.right() + edit.left()) / 2, copy.center().y());
    QCOMPARE(tooltip_at(table, gap), QString());
    int opened = 0;
    PlainCredential shown;
    // Queued before the click in the gap on purpose. Had that click opened the record, the count
    // would already be 1 at the next check; as it does not, the same answer serves the double
    // click.
    answer_item_dialog([&](ItemDialog* dialog) {
        ++opened;
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Cancel"));
    });
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, gap);
    QCOMPARE(opened, 0);
    QCOMPARE(view->selected_id(), view->id_at(0));
    Person::double_click(table->viewport(), table->visualRect(table->model()->index(0, 1)).center());
    QCOMPARE(opened, 1);
    QCOMPARE(shown.title, QStringLiteral("Alpha"));
}

void TestVaultView::empty_vault_reacts_to_nothing() {
    VaultView* view = show_view();
    QTableView* table = view->table();
    QCOMPARE(rows(table), 0);
    QVERIFY(!opens_a_window([&] {
        view->search_bar()->setText(QStringLiteral("anything"));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        view->show_context_menu(QPoint(20, 20));
        // An empty model has no cell (0, 0), so the handler gets an invalid index and must return
        // without looking up a record.
        view->on_row_double_clicked(view->model()->index(0, 0));
    }));
    QCOMPARE(rows(table), 0);
}

void TestVaultView::credential_dialog_layout() {
    // Built on the stack and not executed, so its widgets can be read and clicked with no event
    // loop or queued answer. After the parent come title, account, password and notes.
    ItemDialog dialog(nullptr, "GitHub", "dev", "s3cret", "notes");
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Credential Details"));
    // 440 wide, or as wide as the info line needs.
    QCOMPARE(dialog.minimumWidth(), dialog.maximumWidth());
    QVERIFY(dialog.minimumWidth() >= 440);
    // No sheet of its own: the application's, of the theme in force.
    QVERIFY(dialog.styleSheet().isEmpty());
    auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(25, 25, 25, 25));
    QCOMPARE(layout->spacing(), 15);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("heading"))->text(), QStringLiteral("Manage Record"));
    // What is true of the record's storage: sealed fields and plain ones, nothing hashed.
    const QString info = dialog.findChild<QLabel*>(QStringLiteral("detail_text"))->text();
    QVERIFY(!info.contains(QStringLiteral("hash")));
    QVERIFY(info.contains(QStringLiteral("encrypted")) && info.contains(QStringLiteral("readable in the vault file")));

    auto* form = dialog.findChild<QFormLayout*>();
    QVERIFY(form);
    QCOMPARE(form->spacing(), 10);
    QStringList labels;
    for (int r = 0; r < form->rowCount(); ++r)
        labels << qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget())->text();
    QCOMPARE(labels, QStringList({"Service", "Account", "Password", "URL", "One-time code", "Notes"}));
    QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), dialog.t_in());
    QCOMPARE(form->itemAt(1, QFormLayout::FieldRole)->widget(), dialog.u_in());
    QCOMPARE(form->itemAt(5, QFormLayout::FieldRole)->widget(), dialog.n_in());
    QCOMPARE(dialog.t_in()->text(), QStringLiteral("GitHub"));
    QCOMPARE(dialog.u_in()->text(), QStringLiteral("dev"));
    QCOMPARE(dialog.p_in()->text(), QStringLiteral("s3cret"));
    QCOMPARE(dialog.n_in()->toPlainText(), QStringLiteral("notes"));

    QPushButton* save = button_with_text(&dialog, QStringLiteral("Save Record"));
    QPushButton* cancel = button_with_text(&dialog, QStringLiteral("Cancel"));
    QVERIFY(save && cancel);
    QVERIFY(save->objectName().isEmpty());
    QCOMPARE(cancel->objectName(), QStringLiteral("secondary"));

    QPushButton* toggle = dialog.show_btn();
    QCOMPARE(toggle->text(), QStringLiteral("👁️"));
    QCOMPARE(toggle->objectName(), QStringLiteral("secondary"));
    QCOMPARE(toggle->maximumWidth(), 40);
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->isChecked());
    QCOMPARE(dialog.p_in()->echoMode(), QLineEdit::Password);
    // Two clicks lead back to the start: hidden, readable, hidden. The eye stays the button's
    // text, so its checked state and the echo mode carry the difference.
    toggle->click();
    QCOMPARE(dialog.p_in()->echoMode(), QLineEdit::Normal);
    toggle->click();
    QCOMPARE(dialog.p_in()->echoMode(), QLineEdit::Password);
    QCOMPARE(toggle->text(), QStringLiteral("👁️"));

    // A light theme in force reaches the dialog, heading and page alike.
    StyleRes::apply(*qApp, Theme::Light);
    ItemDialog later;
    // A widget that was not shown has not been given the style sheet yet. Polishing it first makes
    // the palette colours below those of the theme and not the defaults.
    later.ensurePolished();
    QVERIFY(later.styleSheet().isEmpty());
    auto* later_heading = later.findChild<QLabel*>(QStringLiteral("heading"));
    QCOMPARE(later_heading->palette().color(later_heading->foregroundRole()), QColor("#0061E0"));
    QCOMPARE(later.palette().color(later.backgroundRole()), QColor("#FFFFFF"));
    QVERIFY(later.t_in()->text().isEmpty() && later.n_in()->toPlainText().isEmpty());
}

void TestVaultView::dialog_returns_texts_unchanged() {
    // Leading and trailing blanks, a lone blank as password and a tab would be lost by any
    // trimming. The blank password also shows that one made of spaces is not treated as missing.
    ItemDialog dialog(nullptr, "  padded  ", "", " ", "\ttab");
    const PlainCredential data = dialog.get_data();
    QCOMPARE(data.title, QStringLiteral("  padded  "));
    // In Qt a null and an empty QString compare equal, so this line does not tell the two apart.
    QCOMPARE(data.username, QString());
    QCOMPARE(data.password.text(), QStringLiteral(" "));
    QCOMPARE(data.notes.text(), QStringLiteral("\ttab"));
}

// The rows are chosen for what storing a text can damage: empty against NULL, letters outside
// ASCII, direction marks, characters that take two UTF-16 units, outer blanks, line ends and sheer
// size.
void TestVaultView::unusual_texts_round_trip_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("notes");
    QTest::newRow("every field empty") << ""
                                       << ""
                                       << ""
                                       << "";
    QTest::newRow("accents") << "Café Müller"
                             << "zoë@exämple.org"
                             << "pässwörd-ÅÉÎ"
                             << "Crème brûlée";
    QTest::newRow("right to left") << "בנק הפועלים"
                                   << "مستخدم"
                                   << "كلمة‏سر"
                                   << "הערה עם מספרים 123";
    QTest::newRow("outside the BMP") << "🏦 Bank 𝔘𝔫𝔦"
                                     << "user🐍"
                                     << "🔑🗝️𝄞"
                                     << "emoji 👩‍👩‍👧 notes";
    QTest::newRow("surrounding blanks") << "  Title  "
                                        << " user "
                                        << " pw "
                                        << " note ";
    QTest::newRow("line breaks in notes") << "Multi"
                                          << "m"
                                          << "p"
                                          << "first line\nsecond line\r\nthird";
    // 102,400 characters; as this letter takes two bytes in UTF-8, the notes come to 204,800 bytes
    // in that encoding.
    QTest::newRow("100 KB notes") << "Big"
                                  << "big"
                                  << "pw" << QString(100 * 1024, QChar(u'ж'));
}

void TestVaultView::unusual_texts_round_trip() {
    QFETCH(QString, title);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, notes);
    VaultView* view = show_view();

    answer_item_dialog([&](ItemDialog* dialog) {
        dialog->t_in()->setText(title);
        dialog->u_in()->setText(username);
        dialog->p_in()->setText(password);
        // Pasted, as a person brings in a text from elsewhere.
        QGuiApplication::clipboard()->setText(notes);
        Person::paste_over(dialog->n_in());
        press(dialog, QStringLiteral("Save Record"));
    });
    // Blocks until the queued answer has pressed Save, so the file can be read as soon as it
    // returns.
    view->actions().show_add_dialog();
    // The editor holds every line end as a line feed.
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    const std::vector<VaultItem> stored = items();
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(stored[0].title, title);
    // The marker makes a NULL differ from an empty account. With an empty default both would pass
    // in the row whose fields are empty.
    QCOMPARE(stored[0].username.value_or("<null>"), username);
    // Notes are stored as a sealed field even when they are empty, not as NULL.
    QVERIFY(stored[0].notes_encrypted.has_value());
    QCOMPARE(open(stored[0].password_encrypted).value_or("<null>"), password);
    QCOMPARE(open(stored[0].notes_encrypted).value_or("<null>"), notes);

    QTableView* table = view->table();
    QCOMPARE(rows(table), 1);
    QCOMPARE(cell(table, 0, 0), title);
    QCOMPARE(cell(table, 0, 1), username);

    // Shown back exactly in the edit dialog, and saved again unchanged.
    PlainCredential shown;
    answer_item_dialog([&](ItemDialog* dialog) {
        // Taken as a copy while the dialog is open, since the pointer is not to be used once the
        // call that opened it has returned.
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Save Record"));
    });
    // Column 2 holds the bullets, so this also shows that a double click there opens the whole
    // record.
    view->on_row_double_clicked(view->model()->index(0, 2));
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.username, username);
    QCOMPARE(shown.password.text(), password);
    QCOMPARE(shown.notes.text(), notes);
    QCOMPARE(open(items()[0].notes_encrypted).value_or("<null>"), notes);

    // Searches for the last three characters in capitals: "Crème brûlée" is looked up as "LÉE". It
    // must be found in the decrypted notes without regard to case. Empty notes are left out
    // because an empty search shows every record and would prove nothing.
    if (!notes.isEmpty()) {
        view->search_bar()->setText(notes.right(3).toUpper());
        QCOMPARE(Person::shown_titles(table), QStringList{title});
    }
}

void TestVaultView::saving_unchanged_edit_writes_new_nonces() {
    add({"Mail", "me", "pw-original", "my notes"});
    const VaultItem before = items()[0];
    VaultView* view = show_view();
    QTest::qWait(5); // the edit's local time stamp differs from the creation stamp
    answer_item_dialog([](ItemDialog* dialog) { press(dialog, QStringLiteral("Save Record")); });
    // The dialog is opened with the record as read before, and Save is pressed with nothing typed.
    view->actions().show_edit_dialog(before);
    const VaultItem after = items()[0];
    QCOMPARE(after.id, before.id);
    QCOMPARE(after.title, before.title);
    QCOMPARE(after.username, before.username);
    QCOMPARE(after.created_at, before.created_at);
    // The texts are the same and so is the key, so the stored fields can differ only by a new
    // nonce. In GCM a nonce used twice under one key breaks its protection, so even an unchanged
    // save must not reuse the old one.
    QVERIFY(after.password_encrypted != before.password_encrypted);
    QVERIFY(after.notes_encrypted != before.notes_encrypted);
    QVERIFY(after.updated_at != before.updated_at);
    QCOMPARE(open(after.password_encrypted), std::optional<QString>("pw-original"));
    QCOMPARE(open(after.notes_encrypted), std::optional<QString>("my notes"));

    // Cancel changes nothing.
    answer_item_dialog([](ItemDialog* dialog) {
        dialog->t_in()->setText("changed");
        press(dialog, QStringLiteral("Cancel"));
    });
    // Takes the record as last saved, not the first copy, which no longer matches the file after
    // the save above.
    view->actions().show_edit_dialog(after);
    QCOMPARE(items()[0].title, QStringLiteral("Mail"));
    // Comparing the encrypted text is stricter than decrypting it: a save that wrote the same
    // password again would show up here.
    QCOMPARE(items()[0].password_encrypted, after.password_encrypted);
}

void TestVaultView::unreadable_fields_data() {
    QTest::addColumn<QVariant>("username");
    QTest::addColumn<QVariant>("password");
    QTest::addColumn<QVariant>("notes");
    const SecureBytes other_key = EncryptionService::derive_key("another vault", QByteArray(16, 'x'));
    // Well formed but sealed with a key of another vault, so it passes the decoding and fails only
    // when it is decrypted.
    const QString foreign = EncryptionService::encrypt("foreign secret", &other_key);
    QTest::newRow("not base64") << QVariant("acct") << QVariant("%%% not base64 %%%") << QVariant("!!!");
    QTest::newRow("non-ASCII text") << QVariant("acct") << QVariant("AAAAé") << QVariant("ÄÖÜ");
    QTest::newRow("too short") << QVariant("acct") << QVariant("QUJD") << QVariant("QUJDRA==");
    QTest::newRow("another vault's key") << QVariant("acct") << QVariant(foreign) << QVariant(foreign);
    QTest::newRow("empty texts") << QVariant("acct") << QVariant("") << QVariant("");
    // An invalid QVariant becomes NULL in insert_raw, unlike the empty texts of the row before.
    QTest::newRow("null notes and account") << QVariant() << QVariant("garbage") << QVariant();
}

void TestVaultView::unreadable_fields() {
    QFETCH(QVariant, username);
    QFETCH(QVariant, password);
    QFETCH(QVariant, notes);
    // Stored first, so the damaged record is in row 0 and the good one in row 1. The good one
    // shows that one bad field does not spoil the rest of the table, the audit or the search.
    insert_raw("Broken", username, password, notes);
    add({"Fine", "ok", unique_password(), "readable note"});
    VaultView* view = show_view();
    QTableView* table = view->table();
    QCOMPARE(rows(table), 2);
    QCOMPARE(cell(table, 0, 0), QStringLiteral("Broken"));
    // A NULL account must show as an empty cell; an invalid QVariant turns into an empty text too,
    // so one comparison serves both.
    QCOMPARE(cell(table, 0, 1), username.toString());
    QVERIFY(!row_button(table, 0, "Copy").isEmpty());

    // Copy: nothing copied, nothing shown.
    QVERIFY(!opens_a_window([&] { QVERIFY(Person::click_row_button(table, 0, "Copy")); }));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));

    // Audit: skipped.
    const AuditCounts counts = view->actions().audit_counts();
    // A password that cannot be read must not pass for an empty and therefore weak one. The other
    // record has a long generated password, so both counts stay at zero.
    QCOMPARE(counts.weak, 0);
    QCOMPARE(counts.reused, 0);

    // Edit: the unreadable fields open empty; the readable ones as stored.
    PlainCredential shown;
    answer_item_dialog([&](ItemDialog* dialog) {
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Cancel"));
    });
    view->on_row_double_clicked(view->model()->index(0, 0));
    QCOMPARE(shown.title, QStringLiteral("Broken"));
    QCOMPARE(shown.username, username.toString());
    // The dialog opens all the same, so the record can still be viewed. It is cancelled here,
    // which leaves the damaged fields in the file untouched.
    QVERIFY(shown.password.isEmpty());
    QVERIFY(shown.notes.isEmpty());

    // Search: unreadable notes never match; the readable row still does.
    view->search_bar()->setText(QStringLiteral("readable"));
    QCOMPARE(Person::shown_titles(table), QStringList{"Fine"});
    view->search_bar()->setText(QStringLiteral("broken"));
    QCOMPARE(Person::shown_titles(table), QStringList{"Broken"});
}

void TestVaultView::double_click_opens_the_record_the_row_shows() {
    for (const char* name : {"First", "Second", "Third", "Fourth"})
        add({name, QString(name).toLower(), QString("pw-") + name, QString("notes of ") + name});
    VaultView* view = show_view();
    QTableView* table = view->table();

    PlainCredential shown;
    answer_item_dialog([&](ItemDialog* dialog) {
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Cancel"));
    });
    // Snapshots around the double click: looking at a record and cancelling must write nothing,
    // and a rewritten field would show a different encrypted text.
    const std::vector<VaultItem> before = items();
    Person::double_click(table->viewport(), cell_centre(table, 2, 2));
    QCOMPARE(shown.title, QStringLiteral("Third"));
    QCOMPARE(shown.username, QStringLiteral("third"));
    QCOMPARE(shown.password.text(), QStringLiteral("pw-Third"));
    QCOMPARE(shown.notes.text(), QStringLiteral("notes of Third"));
    const std::vector<VaultItem> after = items();
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].password_encrypted, before[i].password_encrypted);

    // A row opens its own record even when the search put it at another position.
    view->search_bar()->setText(QStringLiteral("fourth"));
    // The match stands in row 0 but was stored fourth. If the row number were used as a position
    // in the stored list, First would open below.
    QCOMPARE(Person::shown_titles(table), QStringList{"Fourth"});
    answer_item_dialog([&](ItemDialog* dialog) {
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Cancel"));
    });
    Person::double_click(table->viewport(), cell_centre(table, 0, 0));
    QCOMPARE(shown.title, QStringLiteral("Fourth"));
    QCOMPARE(shown.password.text(), QStringLiteral("pw-Fourth"));
    view->search_bar()->clear();

    // Changed or deleted elsewhere since the table was read: a double click opens nothing, says so and
    // refreshes the list.
    db_->update_vault_item(
        uid_, before[1],
        {QStringLiteral("Second, renamed"), QStringLiteral("second"), seal(QStringLiteral("pw-new")), seal(QString())});
    // Together with the rename just before, this leaves the table showing two records that the
    // file no longer holds that way. The fixture's service plays the other writer, so the view is
    // not told.
    db_->delete_vault_item(uid_, before[0]);
    Modal::BoxSeen changed;
    Modal::answer_box(&changed);
    // Row 1 still shows the old "Second", and the box appears in place of the dialog. The refresh
    // that comes with it drops First and brings in the new name, leaving three rows.
    Person::double_click(table->viewport(), cell_centre(table, 1, 0));
    QCOMPARE(changed.title, QStringLiteral("Record Changed"));
    QCOMPARE(Person::shown_titles(table), (QStringList{"Second, renamed", "Third", "Fourth"}));

    // A row past the end of the table opens nothing.
    QVERIFY(!opens_a_window([&] { view->on_row_double_clicked(view->model()->index(3, 0)); }));
}

void TestVaultView::double_click_opens_the_row_record() {
    add({"One", "1", "p1", ""});
    add({"Two", "2", "p2", ""});
    VaultView* view = show_view();
    PlainCredential shown;
    answer_item_dialog([&](ItemDialog* dialog) {
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Cancel"));
    });
    // Emitted directly, without a mouse, to check that the table's signal is connected and that
    // the row of the index decides which record opens.
    emit view->table()->doubleClicked(view->table()->model()->index(1, 1));
    QCOMPARE(shown.title, QStringLiteral("Two"));
}

void TestVaultView::context_menu_only_over_items() {
    add({"Alpha", "a", "pa", ""});
    add({"Beta", "b", "pb", ""});
    VaultView* view = show_view();
    QTableView* table = view->table();
    // A point in the empty part of the viewport, 20 pixels under the last row and in line with the
    // first column.
    const QPoint below(cell_centre(table, 1, 0).x(), table->rowViewportPosition(1) + table->rowHeight(1) + 20);
    // Over the buttons there is no menu even though the row has a record, so the place of the
    // click matters and not just its row.
    QVERIFY(!opens_a_window([&] { view->show_context_menu(cell_centre(table, 0, VaultTableModel::ACTIONS)); }));
    QVERIFY(!opens_a_window([&] { view->show_context_menu(below); }));

    // Filled in the callback and compared after it, because the menu is gone once the event has
    // been handled.
    QStringList texts;
    QString sheet;
    answer_menu([&](QMenu* menu) {
        for (QAction* action : menu->actions())
            texts << action->text();
        sheet = menu->styleSheet();
        menu->close();
    });
    // Through the table's own signal, as a right-click delivers it.
    const QPoint pos = cell_centre(table, 1, 0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(table->viewport(), &event);
    QCOMPARE(texts, QStringList({"📋 Copy Password\tCtrl+C", "👤 Copy Account\tCtrl+B", "✏️ Edit Record\tReturn",
                                 "🗑️ Delete Record\tDelete", "", "🌐 Open URL\tCtrl+U",
                                 "🔢 Copy One-Time Code\tCtrl+T", "⌨️ Type into Previous Window\tCtrl+Shift+V"}));
    // The application's sheet reaches it; none of its own.
    QVERIFY(sheet.isEmpty());
    QCOMPARE(items().size(), std::size_t(2));
}

void TestVaultView::context_menu_actions_data() {
    // The number is the entry's place in the menu, which choose() uses as it stands; a reordered
    // menu needs new numbers here.
    QTest::addColumn<int>("action");
    QTest::newRow("copy") << 0;
    QTest::newRow("copy account") << 1;
    QTest::newRow("edit") << 2;
    QTest::newRow("delete") << 3;
}

void TestVaultView::context_menu_actions() {
    QFETCH(int, action);
    const QString secret = unique_password();
    add({"Alpha", "a", unique_password(), ""});
    add({"Beta", "b", secret, "beta notes"});
    VaultView* view = show_view();
    QTableView* table = view->table();

    Modal::BoxSeen box;
    PlainCredential shown;
    answer_menu([&](QMenu* menu) {
        // The answer to the second window is queued from within the menu's callback, before the
        // entry is chosen, because choosing it opens that window. For the copy entries nothing is
        // queued, as they open none.
        if (action == 2)
            answer_item_dialog([&](ItemDialog* dialog) {
                shown = dialog->get_data();
                dialog->t_in()->setText("Beta renamed");
                press(dialog, QStringLiteral("Save Record"));
            });
        else if (action == 3)
            Modal::answer_box(&box, QMessageBox::Yes);
        choose(menu, action);
    });
    // A copy asks nothing: the line under the table says what is on the clipboard.
    std::optional<Modal::BoxLog> boxes;
    if (action <= 1)
        boxes.emplace();
    view->show_context_menu(cell_centre(table, 1, 1));

    if (action == 0) {
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), secret);
        // Compared only up to the number, since the seconds left depend on when the line is read.
        QVERIFY2(view->copy_notice()->text().startsWith(QStringLiteral("Password of Beta copied — clears in ")),
                 qPrintable(view->copy_notice()->text()));
    } else if (action == 1) {
        // The account is no secret: no box, no countdown, and no hint for clipboard tools.
        QCOMPARE(boxes->count(), 0);
        QCOMPARE(view->copy_notice()->text(), QStringLiteral("Account of Beta copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasFormat(ClipboardService::PASSWORD_MANAGER_HINT));
    } else if (action == 2) {
        QCOMPARE(shown.password.text(), secret);
        QCOMPARE(shown.notes.text(), QStringLiteral("beta notes"));
        // Beta was stored second, so it is at index 1 in the file and in row 1 of the unsorted
        // table; both must have the new title.
        QCOMPARE(items()[1].title, QStringLiteral("Beta renamed"));
        QCOMPARE(cell(table, 1, 0), QStringLiteral("Beta renamed"));
    } else {
        QCOMPARE(box.title, QStringLiteral("Delete Record"));
        QCOMPARE(items().size(), std::size_t(1));
        QCOMPARE(items()[0].title, QStringLiteral("Alpha"));
        QCOMPARE(rows(table), 1);
    }
}

void TestVaultView::search_data() {
    // Each row pairs what is typed with the titles that must remain, in stored order.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    // Rows: Webmail/anna, GitHub/dev, Bank/ÉLODIE with notes "PIN behind the Painting", Shop/x, İstanbul/y.
    const QStringList all{"Webmail", "GitHub", "Bank", "Shop", "İstanbul"};
    QTest::newRow("service, any case") << "MAIL" << QStringList{"Webmail"};
    // The account is stored in capitals as "ÉLODIE", so the accented letter must be matched across
    // case too.
    QTest::newRow("account, accented capitals") << "élodie" << QStringList{"Bank"};
    QTest::newRow("notes only") << "painting" << QStringList{"Bank"};
    // "git" is in the title "GitHub" and in Shop's notes, where "GitLab" has it but "gift" does
    // not.
    QTest::newRow("service and notes") << "git" << QStringList{"GitHub", "Shop"};
    QTest::newRow("nowhere") << "zzz" << QStringList{};
    QTest::newRow("empty") << "" << all;
    // The letters occur in "Webmail" in this order but not side by side. The search looks for the
    // text as a whole, so nothing matches.
    QTest::newRow("non-contiguous") << "wml" << QStringList{};
}

void TestVaultView::search() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    add({"Webmail", "anna", "p", "inbox"});
    add({"GitHub", "dev", "p", ""});
    add({"Bank", "ÉLODIE", "p", "PIN behind the Painting"});
    add({"Shop", "x", "p", "gift card from GitLab"});
    add({"İstanbul", "y", "p", ""});
    VaultView* view = show_view();
    QTableView* table = view->table();

    // Setting a text that is already there sends no change signal. The detour makes the next line
    // a real change even in the row with an empty text.
    view->search_bar()->setText(QStringLiteral("something else"));
    view->search_bar()->setText(text);
    QCOMPARE(Person::shown_titles(table), shown);
    // Every row shown has its buttons.
    for (int r = 0; r < rows(table); ++r)
        QVERIFY(!row_button(table, r, "Copy").isEmpty());

    // The clear button's empty text shows every row again.
    view->search_bar()->clear();
    QCOMPARE(Person::shown_titles(table), (QStringList{"Webmail", "GitHub", "Bank", "Shop", "İstanbul"}));
}

void TestVaultView::writes_keep_the_search_and_select_the_record() {
    for (const char* name : {"Webmail", "Gmail", "Bank", "Shop", "Forum"})
        add({name, "u", "p", ""});
    VaultView* view = show_view();
    QTableView* table = view->table();
    view->search_bar()->setText(QStringLiteral("mail"));
    // "mail" leaves two of the five records; "Shop", "Bank" and "Forum" do not contain it.
    QCOMPARE(Person::shown_titles(table), (QStringList{"Webmail", "Gmail"}));

    // A new record the search matches shows among the matches, selected; every row has its buttons.
    const auto add_in_dialog = [view](const QString& title) {
        answer_item_dialog([title](ItemDialog* dialog) {
            dialog->t_in()->setText(title);
            press(dialog, QStringLiteral("Save Record"));
        });
        // The click returns after the dialog has saved and closed, so the caller can check the
        // table on the next line.
        button_with_text(view, QStringLiteral("➕ Add New"))->click();
    };
    add_in_dialog(QStringLiteral("Newmail"));
    QCOMPARE(view->search_bar()->text(), QStringLiteral("mail"));
    QCOMPARE(Person::shown_titles(table), (QStringList{"Webmail", "Gmail", "Newmail"}));
    for (int r = 0; r < 3; ++r)
        QVERIFY(!row_button(table, r, "Copy").isEmpty());
    // The new record comes last among the matches, in row 2, and is the selected one. Its id is
    // kept to show that the second addition does not move the selection.
    QCOMPARE(view->selected_id(), view->id_at(2));
    const std::optional<qint64> newmail = view->selected_id();

    // One it does not match is stored but stays out of the table, which keeps its selection.
    add_in_dialog(QStringLiteral("Newcomer"));
    // Five at the start and two added. "Newcomer" is stored although the search hides it.
    QCOMPARE(items().size(), std::size_t(7));
    QCOMPARE(Person::shown_titles(table), (QStringList{"Webmail", "Gmail", "Newmail"}));
    QCOMPARE(view->selected_id(), newmail);
}

void TestVaultView::search_sees_changes_made_by_another_program() {
    add({"Alpha", "a", "p", "first notes"});
    add({"Beta", "b", "p", "second notes"});
    VaultView* view = show_view();
    QTableView* table = view->table();
    // What is shown is what the file holds, so the cells cannot be edited in place.
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    view->search_bar()->setText(QStringLiteral("notes"));
    QCOMPARE(Person::shown_titles(table), (QStringList{"Alpha", "Beta"}));

    // Another program renames one record and rewrites the other's notes.
    SQLite::Database other(db_->db_path().toStdString(), SQLite::OPEN_READWRITE);
    // Written as plain SQL on a connection of its own, past the services, so the view can learn of
    // it only from the file.
    other.exec("UPDATE vault_items SET title = 'Renamed' WHERE title = 'Alpha'");
    SQLite::Statement notes(other, "UPDATE vault_items SET notes_encrypted = ? WHERE title = 'Beta'");
    // Sealed with the fixture's key, which is the session's key as well, so the view can read the
    // new notes.
    notes.bind(1, seal(QStringLiteral("zebra")).toStdString());
    notes.exec();

    view->search_bar()->setText(QStringLiteral("notes!"));
    view->search_bar()->setText(QStringLiteral("ZEB"));
    // "zebra" is just in the rewritten notes, so a search that still used the notes read earlier
    // would find nothing.
    QCOMPARE(Person::shown_titles(table), QStringList{"Beta"});
    view->search_bar()->setText(QStringLiteral("renamed"));
    // The title changed elsewhere is found under its new name and also shown with it.
    QCOMPARE(Person::shown_titles(table), QStringList{"Renamed"});
}

void TestVaultView::additions_show_every_change_to_the_file() {
    add({"Alpha", "a", "p", ""});
    add({"Beta", "b", "p", ""});
    VaultView* view = show_view();
    QTableView* table = view->table();
    const auto add_in_dialog = [view](const QString& title) {
        answer_item_dialog([title](ItemDialog* dialog) {
            dialog->t_in()->setText(title);
            press(dialog, QStringLiteral("Save Record"));
        });
        button_with_text(view, QStringLiteral("➕ Add New"))->click();
    };
    add_in_dialog(QStringLiteral("First new"));
    add_in_dialog(QStringLiteral("Second new"));
    // Two additions in a row, without outside changes, are appended in the order they were made.
    QCOMPARE(Person::shown_titles(table), (QStringList{"Alpha", "Beta", "First new", "Second new"}));

    // Another program's change lands before the next addition: the table shows it as well.
    SQLite::Database other(db_->db_path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("UPDATE vault_items SET title = 'Renamed' WHERE title = 'Alpha'");
    other.exec("DELETE FROM vault_items WHERE title = 'Beta'");
    add_in_dialog(QStringLiteral("Third new"));
    // The view's own addition must not simply be appended to the old rows: Beta has gone from the
    // file and Alpha has a new name, which it shows in its old place.
    QCOMPARE(Person::shown_titles(table), (QStringList{"Renamed", "First new", "Second new", "Third new"}));
}

void TestVaultView::large_search_runs_between_events() {
    // Enough records that a search may go on after setText returns. Smaller vaults in the other
    // tests are read right after setting the text.
    insert_many(30000);
    VaultView* view = show_view();
    QTableView* table = view->table();
    // The spy is set up before the search starts, so a finish that comes early is recorded too.
    QSignalSpy finished(view, &VaultView::search_finished);
    // Matches nothing, so every note is considered; a keystroke before the end starts anew.
    view->search_bar()->setText(QStringLiteral("note 12345x"));
    view->search_bar()->setText(QStringLiteral("note 12345"));
    // The search may already be over; waiting then would run into the ten-second limit for a
    // signal that has passed.
    if (view->search_pending())
        QVERIFY(finished.wait(10000));
    QVERIFY(!view->search_pending());
    // The numbers end at 29999, so "note 12345" is not also part of a longer one such as 123450,
    // and one record is left. It also shows that the results of the first, dropped search are not
    // mixed in.
    QCOMPARE(Person::shown_titles(table), QStringList{"Service 12345"});
    QVERIFY(!row_button(table, 0, "Copy").isEmpty());
}

void TestVaultView::typing_in_the_table_edits_nothing() {
    add({"Alpha", "a", "p", ""});
    add({"Beta", "b", "p", ""});
    const std::vector<VaultItem> before = items();
    VaultView* view = show_view();
    QTableView* table = view->table();
    table->setFocus();
    // Row 1, column 1 is the account of Beta, the cell that an editor would open on.
    table->setCurrentIndex(table->model()->index(1, 1));
    // Typing and the edit key would each open a cell editor in a stock table.
    QTest::keyClicks(table, QStringLiteral("Zebra"));
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClicks(table, QStringLiteral("Zebra"));
    // A cell editor would be a line edit inside the viewport.
    QVERIFY(table->viewport()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(cell(table, 0, 0), QStringLiteral("Alpha"));
    QCOMPARE(cell(table, 1, 1), QStringLiteral("b"));
    // Had the typed text reached a record, this search would find it. The comparison of the stored
    // records below rules out a write as well.
    view->search_bar()->setText(QStringLiteral("ZEB"));
    QCOMPARE(Person::shown_titles(table), QStringList());
    QCOMPARE(items(), before);
}

void TestVaultView::copy_message_delay_and_theme_data() {
    QTest::addColumn<bool>("with_settings");
    QTest::addColumn<int>("delay");
    // "stored" is the theme saved in the settings and "in_force" the one the application wears.
    // The three expected colours follow the second, which the last two rows show by setting the
    // themes apart.
    QTest::addColumn<Theme>("stored");
    QTest::addColumn<Theme>("in_force");
    QTest::addColumn<QColor>("page");
    QTest::addColumn<QColor>("dim");
    QTest::addColumn<QColor>("primary");
    const QColor dark_page("#080808"), dark_dim("#E0E0E0"), dark_primary("#00A8FF");
    const QColor light_page("#FFFFFF"), light_dim("#5F6368"), light_primary("#0061E0");
    // Without a settings service the copy delay is 30 seconds, so that number is the view's own
    // fallback.
    QTest::newRow("no settings service") << false << 30 << Theme::Dark << Theme::Dark << dark_page << dark_dim
                                         << dark_primary;
    QTest::newRow("45 seconds, light") << true << 45 << Theme::Light << Theme::Light << light_page << light_dim
                                       << light_primary;
    QTest::newRow("5 seconds, dark") << true << 5 << Theme::Dark << Theme::Dark << dark_page << dark_dim
                                     << dark_primary;
    // The box once loaded the stored theme's palette for every widget built after it. The
    // controller keeps the two alike; apart, they show that the box builds nothing of its own.
    QTest::newRow("stored light, dark in force")
        << true << 30 << Theme::Light << Theme::Dark << dark_page << dark_dim << dark_primary;
    QTest::newRow("stored dark, light in force")
        << true << 30 << Theme::Dark << Theme::Light << light_page << light_dim << light_primary;
}

void TestVaultView::copy_message_delay_and_theme() {
    QFETCH(bool, with_settings);
    QFETCH(int, delay);
    QFETCH(Theme, stored);
    QFETCH(Theme, in_force);
    QFETCH(QColor, page);
    QFETCH(QColor, dim);
    QFETCH(QColor, primary);
    const QString secret = unique_password();
    add({"Mail", "me", secret, ""});
    SettingsService settings(*db_, uid_);
    if (with_settings)
        settings.save_settings(10, delay, stored);
    // Applied before the view is built and whatever was saved, so stored and worn theme can
    // differ.
    StyleRes::apply(*qApp, in_force);
    // The settings object exists in every case, but the view is given it only when the row asks
    // for it.
    VaultView* view = show_view(with_settings ? &settings : nullptr);

    // No box: a line under the table counts down from the delay, in the theme in force.
    {
        Modal::BoxLog boxes;
        QVERIFY(Person::click_row_button(view->table(), 0, "Copy"));
        QCOMPARE(boxes.count(), 0);
    }
    const CopyNotice* notice = view->copy_notice();
    // Read straight after the click, before the first second has passed, so the line still shows
    // the full delay.
    QCOMPARE(notice->text(), QStringLiteral("Password of Mail copied — clears in %1 s").arg(delay));
    QCOMPARE(notice->seconds_left(), qint64(delay));
    QVERIFY(notice->styleSheet().isEmpty());
    QCOMPARE(notice->palette().color(notice->foregroundRole()), primary);
    // The pixel at (2, 2) lies in the outer margin of 40 by 30, where nothing but the page colour
    // is painted.
    QCOMPARE(view->grab().toImage().pixelColor(2, 2), page);
    QCOMPARE(QGuiApplication::clipboard()->text(), secret);

    // Nothing changed by the copy: rows built afterwards and the credential dialog take the
    // colours of the theme in force.
    QCOMPARE(StyleRes::theme_in_force(), in_force);
    QCOMPARE(qApp->styleSheet(), StyleRes::style_sheet(in_force));
    // Rebuilds the rows after the copy, so the colour below is one chosen afterwards and not one
    // left from the first build.
    view->refresh_table();
    QCOMPARE(view->table()->model()->index(0, 2).data(Qt::ForegroundRole).value<QBrush>().color(), dim);
    QString dialog_sheet;
    QColor heading_colour;
    answer_item_dialog([&](ItemDialog* dialog) {
        dialog_sheet = dialog->styleSheet();
        auto* heading = dialog->findChild<QLabel*>(QStringLiteral("heading"));
        // The palette is read inside the callback, while the heading exists and is styled.
        heading_colour = heading->palette().color(heading->foregroundRole());
        press(dialog, QStringLiteral("Cancel"));
    });
    view->actions().show_add_dialog();
    QVERIFY(dialog_sheet.isEmpty());
    QCOMPARE(heading_colour, primary);
}

void TestVaultView::copy_of_empty_password_does_nothing() {
    // Sealed like other passwords, so it decrypts without error to an empty text. This is another
    // way to have nothing to copy than the damaged fields above, and it must not wipe the
    // clipboard either.
    add({"Empty", "me", "", ""});
    VaultView* view = show_view();
    QVERIFY(!opens_a_window([&] { view->actions().copy_password(items()[0]); }));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
}

void TestVaultView::delete_asks_first_data() {
    // A standard button to press, or 0 for whichever button the box has as its default.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("deleted");
    const QString named = QStringLiteral("Delete \"Target\" (t)?");
    QTest::newRow("delete") << int(QMessageBox::Yes) << "t" << named << true;
    QTest::newRow("keep") << int(QMessageBox::No) << "t" << named << false;
    // Return, Space and Escape alone keep the record.
    QTest::newRow("default button") << 0 << "t" << named << false;
    // Without an account the question drops the brackets too, so there is no "(  )" left after the
    // title.
    QTest::newRow("no account") << int(QMessageBox::Yes) << ""
                                << "Delete \"Target\"?" << true;
    QTest::newRow("markup stays text") << int(QMessageBox::No) << "<b>t</b>"
                                       << "Delete \"Target\" (<b>t</b>)?" << false;
}

void TestVaultView::delete_asks_first() {
    QFETCH(int, answer);
    QFETCH(QString, account);
    QFETCH(QString, question);
    QFETCH(bool, deleted);
    // A record before the target, so a delete that took the wrong row would show in the last
    // check.
    add({"Keep", "k", "p", ""});
    add({"Target", account, "p", ""});
    VaultView* view = show_view();
    Modal::BoxSeen box;
    QString destroys, keeps;
    // The general answer is used here and not answer_box, because the buttons themselves are
    // examined before one is pressed.
    Modal::answer([&](QWidget* modal) {
        auto* shown = qobject_cast<QMessageBox*>(modal);
        QVERIFY(shown);
        box = {true, shown->windowTitle(), shown->text(), shown->icon(), shown->styleSheet(), shown->textFormat()};
        // The destructive button says what it does and wears the danger look; the other is the default.
        destroys = shown->button(QMessageBox::Yes)->text() + u'|' + shown->button(QMessageBox::Yes)->objectName();
        // Joins three facts into one text: "Keep|default|escape" says that the No button reads
        // Keep, is the default and is what Escape presses. A missing property leaves its part
        // empty, so the comparison shows which one failed.
        keeps = shown->button(QMessageBox::No)->text() + u'|' +
                (shown->defaultButton() == shown->button(QMessageBox::No) ? "default" : "") + u'|' +
                (shown->escapeButton() == shown->button(QMessageBox::No) ? "escape" : "");
        // An answer of 0 presses the default button, as Return would, and so must keep the record.
        QAbstractButton* press_it =
            answer ? shown->button(QMessageBox::StandardButton(answer)) : shown->defaultButton();
        press_it->click();
    });
    QVERIFY(Person::click_row_button(view->table(), 1, "Delete"));
    QCOMPARE(box.title, QStringLiteral("Delete Record"));
    QCOMPARE(box.text, question);
    QCOMPARE(box.text_format, int(Qt::PlainText));
    QCOMPARE(box.icon, int(QMessageBox::Question));
    QCOMPARE(destroys, QStringLiteral("Delete|danger_btn"));
    QCOMPARE(keeps, QStringLiteral("Keep|default|escape"));
    QVERIFY(box.style_sheet.isEmpty());
    QCOMPARE(items().size(), std::size_t(deleted ? 1 : 2));
    QCOMPARE(rows(view->table()), deleted ? 1 : 2);
    QCOMPARE(items()[0].title, QStringLiteral("Keep"));
}

void TestVaultView::lock_while_window_open_data() {
    QTest::addColumn<QString>("flow");
    QTest::newRow("add dialog") << "add";
    QTest::newRow("edit dialog") << "edit";
    QTest::newRow("delete question") << "delete";
    QTest::newRow("menu: copy") << "menu copy";
    QTest::newRow("menu: edit") << "menu edit";
    QTest::newRow("menu: delete") << "menu delete";
}

// The session ends inside the window's event loop and the window is answered afterwards, as
// when it outlived a lock: the answer does nothing at all (telling the person is the lock's
// job), and the screen stays usable without a session.
void TestVaultView::lock_while_window_open() {
    QFETCH(QString, flow);
    // One record is there from the start, so that edit and delete have something they could change
    // after the lock.
    add({"Existing", "me", unique_password(), "old notes"});
    const std::vector<VaultItem> before = items();
    VaultView* view = show_view();

    // Stays empty until the session is locked. The check further down that it has a value
    // therefore also shows that the window really opened and the lock took place while it was
    // open.
    std::optional<Modal::BoxLog> boxes;
    const auto lock = [&] {
        // The log starts after the lock, so it counts just the boxes that the late answer brings
        // up and not the window being answered.
        vault_->lock();
        boxes.emplace();
    };
    const auto fill_and_save = [&](ItemDialog* dialog) {
        dialog->t_in()->setText("Injected");
        dialog->p_in()->setText("new secret");
        // The fields are filled first and the session ends just before Save, so the dialog is
        // holding finished input at that moment.
        lock();
        press(dialog, QStringLiteral("Save Record"));
    };

    if (flow == "add") {
        answer_item_dialog(fill_and_save);
        view->actions().show_add_dialog();
    } else if (flow == "edit") {
        answer_item_dialog(fill_and_save);
        QVERIFY(Person::click_row_button(view->table(), 0, "Edit"));
    } else if (flow == "delete") {
        Modal::answer([&](QWidget* box) {
            lock();
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        });
        QVERIFY(Person::click_row_button(view->table(), 0, "Delete"));
    } else {
        const int action = flow == "menu copy" ? 0 : flow == "menu edit" ? 1 : 2;
        answer_menu([&](QMenu* menu) {
            lock();
            choose(menu, action);
        });
        view->show_context_menu(cell_centre(view->table(), 0, 0));
    }

    QVERIFY(boxes);
    // Gives a box that was queued and not shown at once the time to appear before the count is
    // read.
    QTest::qWait(50);
    QCOMPARE(boxes->count(), 0);
    QVERIFY(!vault_->is_unlocked());
    // Read through the fixture's service, which needs no unlocked session; the fields are compared
    // in their encrypted form for the same reason.
    const std::vector<VaultItem> after = db_->get_vault_items(uid_);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after[0].title, before[0].title);
    QCOMPARE(after[0].password_encrypted, before[0].password_encrypted);
    QCOMPARE(after[0].notes_encrypted, before[0].notes_encrypted);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
    // The screen is still usable as far as it goes without a session: nothing crashes.
    QVERIFY(!opens_a_window([&] {
        view->search_bar()->setText("x");
        view->on_row_double_clicked(view->model()->index(0, 0));
        // Uses the copy of the record taken before the lock, as a caller might that still holds
        // one. With no session it cannot be decrypted, so nothing is copied and no window opens.
        view->actions().copy_password(before[0]);
    }));
}

void TestVaultView::row_buttons_follow_the_viewport() {
    insert_many(300);
    VaultView* view = show_view();
    QTableView* table = view->table();
    QScrollBar* scroll = table->verticalScrollBar();
    QCOMPARE(rows(table), 300);
    // Counted once with the table at the top; each later count must equal it, however many rows
    // have come into view since.
    const qsizetype widgets = table->findChildren<QWidget*>().size();

    // Every row that reaches into the viewport shows its three buttons inside its actions cell,
    // no other row has any, and scrolling makes no widget.
    const auto check_viewport = [&] {
        int on_screen = 0;
        for (int r = 0; r < rows(table); ++r) {
            const QRect rect = table->visualRect(table->model()->index(r, VaultTableModel::ACTIONS));
            // A row that is partly visible counts as reaching in, so the rows cut off at the top
            // and bottom edge need their buttons too.
            const bool reaches = rect.intersects(table->viewport()->rect());
            for (const char* tip : {"Copy", "Edit", "Delete"}) {
                const QRect button = row_button(table, r, tip);
                // Fails in two ways: visibility and buttons disagree (a visible row without a
                // button, or a hidden row with one), or a visible row's button sticks out of its
                // cell. The second test is made for visible rows only, as hidden ones have an
                // empty rectangle.
                if (reaches != !button.isEmpty() || (reaches && !rect.contains(button)))
                    return false;
            }
            on_screen += reaches;
        }
        // Without the first condition the check would pass with no row on screen at all.
        return on_screen > 0 && table->findChildren<QWidget*>().size() == widgets;
    };

    QVERIFY(check_viewport());
    QVERIFY(!row_button(table, 0, "Copy").isEmpty());
    QVERIFY(row_button(table, 299, "Copy").isEmpty());

    scroll->setValue(scroll->maximum()); // no event processing: shown at once
    QVERIFY(check_viewport());
    QVERIFY(!row_button(table, 299, "Copy").isEmpty());
    QVERIFY(row_button(table, 0, "Copy").isEmpty());

    // Scrolling back up page by page, as a person would.
    for (int value = scroll->maximum(); value >= 0; value -= scroll->pageStep()) {
        // The check follows in the same turn of the event loop, so the buttons must be right as
        // soon as the scroll position is set.
        scroll->setValue(value);
        QVERIFY(check_viewport());
    }
    // Whole page steps need not end exactly on 0, so the top is set separately.
    scroll->setValue(0);
    QVERIFY(check_viewport());
    QVERIFY(row_button(table, 299, "Copy").isEmpty());

    // A taller window uncovers rows without any scrolling; they need their buttons as well.
    view->resize(860, 1200);
    QVERIFY(check_viewport());

    // Rows 29 and 290 to 299 match: the table holds those eleven, each with its buttons.
    view->search_bar()->setText(QStringLiteral("service 29"));
    QCOMPARE(rows(table), 11);
    QVERIFY(check_viewport());
    for (int r = 0; r < 11; ++r)
        QVERIFY(!row_button(table, r, "Copy").isEmpty());
    // Row 0 is Service 29 and row 1 the first of the 290s. value() gives an empty text for a
    // missing entry, so a short list fails the comparison and does not stop the program.
    QCOMPARE(Person::shown_titles(table).value(1), QStringLiteral("Service 290"));

    view->search_bar()->clear();
    QVERIFY(check_viewport());
}

void TestVaultView::row_buttons_keep_values_of_the_building_query() {
    insert_many(120);
    VaultView* view = show_view();
    QTableView* table = view->table();
    // Row 115 of 120 is far down, so it comes into view only through this scroll and not with the
    // first layout.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    const int row = 115;
    QVERIFY(!row_button(table, row, "Copy").isEmpty());
    // Kept from before the outside change, so that records can later be named by the id they had
    // in the table's order.
    const std::vector<VaultItem> built = items();

    QVERIFY(Person::click_row_button(table, row, "Copy"));
    // The expected text is decrypted with the separate key from the record stored at that
    // position.
    QCOMPARE(QGuiApplication::clipboard()->text(), open(built[row].password_encrypted).value());
    QVERIFY(view->copy_notice()->text().startsWith(QStringLiteral("Password of Service 115 copied")));

    PlainCredential shown;
    answer_item_dialog([&](ItemDialog* dialog) {
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Cancel"));
    });
    QVERIFY(Person::click_row_button(table, row, "Edit"));
    QCOMPARE(shown.title, QStringLiteral("Service 115"));
    QCOMPARE(shown.notes.text(), QStringLiteral("note 115"));

    // A row scrolled into view after the database changed elsewhere still acts on the record it
    // shows, not on whatever holds its position now.
    db_->delete_vault_item(uid_, built[0]);
    table->verticalScrollBar()->setValue(0);
    QVERIFY(!row_button(table, 1, "Delete").isEmpty());
    Modal::BoxSeen box;
    Modal::answer_box(&box, QMessageBox::Yes);
    QVERIFY(Person::click_row_button(table, 1, "Delete"));
    const std::vector<VaultItem> left = items();
    // 120 less the one deleted elsewhere and the one deleted here. The table comes to the same
    // number because the delete also reads the file again.
    QCOMPARE(left.size(), std::size_t(118));
    QVERIFY(std::none_of(left.begin(), left.end(), [&](const VaultItem& item) { return item.id == built[1].id; }));
    QCOMPARE(rows(table), 118);
}

void TestVaultView::row_buttons_act_on_their_row_data() {
    // Three arrangements times three buttons make nine runs, named like "sorted, Copy".
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<QString>("button");
    for (const char* arrangement : {"sorted", "searched", "sorted and searched"})
        for (const char* button : {"Copy", "Edit", "Delete"})
            QTest::addRow("%s, %s", arrangement, button) << QString(arrangement) << QString(button);
}

// The rows move away from their stored positions; each painted button acts on the record its
// own row shows.
void TestVaultView::row_buttons_act_on_their_row() {
    QFETCH(QString, arrangement);
    QFETCH(QString, button);
    // Stored neither sorted nor in reverse, and with mixed case, so a sorted row rarely keeps its
    // stored position and the sort must ignore case.
    const QStringList names{"Delta", "alpha", "Charlie", "bravo", "Echo"};
    QHash<QString, QString> passwords;
    for (const QString& name : names) {
        passwords.insert(name, unique_password());
        add({name, name.toLower() + "@example.com", passwords[name], "notes of " + name});
    }
    VaultView* view = show_view();
    QTableView* table = view->table();
    QStringList expected;
    if (arrangement == "sorted") {
        // Called twice to sort downwards. If capitals counted, bravo and alpha would come first;
        // ignoring case gives Echo, Delta, Charlie, bravo, alpha.
        view->sort_by_section(0);
        view->sort_by_section(0);
        expected = QStringList{"Echo", "Delta", "Charlie", "bravo", "alpha"};
    } else if (arrangement == "searched") {
        // Stored third and fourth.
        Person::type(view->search_bar(), "r");
        // "r" occurs in Charlie and bravo. The other names lack it, and so do the shared parts of
        // the accounts and notes, which would otherwise match every record.
        expected = QStringList{"Charlie", "bravo"};
    } else {
        view->sort_by_section(0);
        Person::type(view->search_bar(), "r");
        expected = QStringList{"bravo", "Charlie"};
    }
    QCOMPARE(Person::shown_titles(table), expected);

    for (int row = 0; row < expected.size(); ++row) {
        const QString name = expected[row];
        if (button == "Copy") {
            QVERIFY(Person::click_row_button(table, row, button));
            // section() keeps what stands before " copied", so the changing countdown plays no
            // part: "Password of bravo copied — clears in 30 s" becomes "Password of bravo".
            QCOMPARE(view->copy_notice()->text().section(QStringLiteral(" copied"), 0, 0),
                     QStringLiteral("Password of ") + name);
            QCOMPARE(QGuiApplication::clipboard()->text(), passwords[name]);
        } else if (button == "Edit") {
            // A new variable in each pass, so a dialog that fails to open cannot pass with the
            // values of the row before.
            PlainCredential shown;
            answer_item_dialog([&](ItemDialog* dialog) {
                shown = dialog->get_data();
                press(dialog, QStringLiteral("Cancel"));
            });
            QVERIFY(Person::click_row_button(table, row, button));
            QCOMPARE(shown.title, name);
            QCOMPARE(shown.password.text(), passwords[name]);
            QCOMPARE(shown.notes.text(), "notes of " + name);
        } else {
            // Answered No: the question is asked for that row, and nothing moves.
            Modal::BoxSeen box;
            Modal::answer_box(&box, QMessageBox::No);
            QVERIFY(Person::click_row_button(table, row, button));
            QCOMPARE(box.title, QStringLiteral("Delete Record"));
            QCOMPARE(items().size(), std::size_t(names.size()));
        }
        // Using a button must not reorder, reselect or filter the rows; the next pass relies on
        // the same arrangement.
        QCOMPARE(Person::shown_titles(table), expected);
    }
    if (button != "Delete")
        return;
    // Yes, on the last row shown: exactly that record goes.
    const QString last = expected.last();
    Modal::BoxSeen box;
    Modal::answer_box(&box, QMessageBox::Yes);
    // After a plain search this is row 1, showing bravo, which was stored fourth. A button working
    // by stored position would delete alpha.
    QVERIFY(Person::click_row_button(table, int(expected.size()) - 1, button));
    QStringList left;
    for (const VaultItem& item : items())
        left << item.title;
    // The remaining records are compared in stored order, since sorting and searching change the
    // table and not the file.
    QStringList others = names;
    others.removeOne(last);
    QCOMPARE(left, others);
}

void TestVaultView::no_widget_per_row() {
    VaultView* view = show_view();
    QTableView* table = view->table();
    // The cost of a table without rows: its headers, scroll bars and other fixed parts. The large
    // table must come to exactly these counts.
    const qsizetype empty_widgets = table->findChildren<QWidget*>().size();
    const qsizetype empty_objects = table->findChildren<QObject*>().size();
    // The first view is removed before the inserts, so it does not live beside the second one or
    // react to the change in the file.
    view_.reset();

    insert_many(10000);
    view = show_view();
    table = view->table();
    QCOMPARE(rows(table), 10000);
    QCOMPARE(table->findChildren<QWidget*>().size(), empty_widgets);
    QCOMPARE(table->findChildren<QObject*>().size(), empty_objects);
    // Rows scrolled into view, and the whole of them shown at once on a tall window, make none.
    for (int step = 0; step < 10; ++step)
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() * step / 9);
    // A very tall window shows far more rows at once than usual, among them the last, since the
    // table was scrolled to its end.
    view->resize(860, 3000);
    QVERIFY(!row_button(table, rows(table) - 1, "Copy").isEmpty());
    // Rendering makes the delegate paint each visible row, so an object created in painting would
    // be in the counts that follow.
    table->viewport()->grab();
    QCOMPARE(table->findChildren<QWidget*>().size(), empty_widgets);
    QCOMPARE(table->findChildren<QObject*>().size(), empty_objects);
}

void TestVaultView::model_follows_reloads_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("only additions, by this program") << "added here";
    QTest::newRow("only additions, by another program") << "added elsewhere";
    QTest::newRow("rows changed and removed elsewhere") << "changed";
}

void TestVaultView::model_follows_reloads() {
    QFETCH(QString, change);
    add({"Alpha", "a", unique_password(), ""});
    add({"Beta", "b", unique_password(), ""});
    add({"Gamma", "g", unique_password(), ""});
    VaultView* view = show_view();
    QAbstractItemModel* model = view->table()->model();
    // Watches the model for the rest of the test and turns a broken signal order or a wrong row
    // count into a test failure. It has to be attached before the reload, because it checks the
    // change and not just the result.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 3);

    // A second service on the same path, with its own connection, stands for another program.
    DatabaseService other(db_->db_path());
    if (change == "added here") {
        // The session encrypts these itself, so plain texts are passed; the other service below
        // stores fields as given and needs them sealed first.
        vault_->add(PlainCredential{"Delta", "d", SecretString(unique_password()), SecretString()});
        vault_->add(PlainCredential{"Echo", "e", SecretString(unique_password()), SecretString()});
    } else if (change == "added elsewhere") {
        other.add_vault_item(uid_, {"Delta", "d", seal(unique_password()), seal("")});
        other.add_vault_item(uid_, {"Echo", "e", seal(unique_password()), seal("")});
    } else {
        const std::vector<VaultItem> before = items();
        // Gamma is changed and Alpha deleted, each given as read from the file just before. What
        // remains is Beta and then the renamed record.
        other.update_vault_item(uid_, before[2], {"Gamma renamed", "g2", seal(unique_password()), seal("")});
        other.delete_vault_item(uid_, before[0]);
    }
    view->refresh_if_file_changed();

    // Every row shows the record the file holds at its place, every column as it should.
    const std::vector<VaultItem> now = items();
    QCOMPARE(model->rowCount(), int(now.size()));
    for (int r = 0; r < model->rowCount(); ++r) {
        // The id is compared first, as the texts alone would not show that a row stands for
        // another record with the same title.
        QCOMPARE(view->id_at(r), std::optional<qint64>(now[std::size_t(r)].id));
        QCOMPARE(model->index(r, VaultTableModel::SERVICE).data().toString(), now[std::size_t(r)].title);
        QCOMPARE(model->index(r, VaultTableModel::ACCOUNT).data().toString(), now[std::size_t(r)].username.value());
        QCOMPARE(model->index(r, VaultTableModel::PASSWORD).data().toString(), VaultTableModel::MASKED_PASSWORD);
    }
    // The row just past the end must not exist, so rows left over from before a deletion would be
    // noticed.
    QVERIFY(!model->index(int(now.size()), 0).isValid());
    const QStringList expected = change == "changed" ? QStringList{"Beta", "Gamma renamed"}
                                                     : QStringList{"Alpha", "Beta", "Gamma", "Delta", "Echo"};
    QCOMPARE(Person::shown_titles(view->table()), expected);
}

void TestVaultView::selection_follows_its_record_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("reload after changes elsewhere") << "reload";
    QTest::newRow("reload after an add here") << "add";
    QTest::newRow("sort") << "sort";
    QTest::newRow("search") << "search";
    QTest::newRow("the record goes") << "delete";
}

void TestVaultView::selection_follows_its_record() {
    QFETCH(QString, change);
    for (const char* name : {"Delta", "Alpha", "Charlie", "Bravo"})
        add({name, QString(name).toLower(), unique_password(), ""});
    VaultView* view = show_view();
    QTableView* table = view->table();
    table->setFocus();
    // Charlie was stored third. Its id is noted, since the row number is what changes in the cases
    // below.
    table->selectRow(2);
    const qint64 charlie = view->id_at(2).value();
    QCOMPARE(cell(table, 2, 0), QStringLiteral("Charlie"));

    DatabaseService other(db_->db_path());
    const std::vector<VaultItem> before = items();
    // Stays at -1 when the selected record is gone, and then no row may be selected.
    int expected_row = -1;
    QString expected_title = QStringLiteral("Charlie");
    if (change == "reload") {
        // Delta goes before it, a record comes after it.
        other.delete_vault_item(uid_, before[0]);
        other.add_vault_item(uid_, {"Echo", "e", seal("x"), seal("")});
        // With Delta gone, Charlie moves up from row 2 to row 1, while Echo is added at the end
        // and shifts nothing.
        view->refresh_if_file_changed();
        expected_row = 1;
    } else if (change == "add") {
        answer_item_dialog([](ItemDialog* dialog) {
            dialog->t_in()->setText("Aardvark");
            press(dialog, QStringLiteral("Save Record"));
        });
        // Sent to the table, where the focus is, so this also goes through the shortcut and not
        // the button.
        QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(rows(table), 5);
        // The record just added is the one selected, where the table placed it.
        expected_row = 4;
        expected_title = QStringLiteral("Aardvark");
    } else if (change == "sort") {
        view->sort_by_section(0);
        expected_row = 2;
        QCOMPARE(Person::shown_titles(table), (QStringList{"Alpha", "Bravo", "Charlie", "Delta"}));
        // Sorted upwards Charlie is in row 2, just where it was before, so that alone would not
        // show that the selection follows. Downwards the order is Delta, Charlie, Bravo, Alpha,
        // which puts it in row 1.
        view->sort_by_section(0);
        expected_row = 1;
    } else if (change == "search") {
        // The first letter leaves all four names. The second is added to it, making "ar", which is
        // in Charlie but not in Bravo, where the letters stand the other way round.
        Person::type(view->search_bar(), "a");
        QCOMPARE(Person::shown_titles(table), (QStringList{"Delta", "Alpha", "Charlie", "Bravo"}));
        Person::type(view->search_bar(), "r");
        QCOMPARE(Person::shown_titles(table), (QStringList{"Charlie"}));
        expected_row = 0;
    } else {
        other.delete_vault_item(uid_, before[2]);
        view->refresh_if_file_changed();
    }

    const QModelIndexList selected = table->selectionModel()->selectedRows();
    // Selecting a neighbour in its place would be dangerous: a press of Delete would then hit a
    // record that was not chosen.
    if (expected_row < 0) {
        QVERIFY(selected.isEmpty());
        return;
    }
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), expected_row);
    QCOMPARE(cell(table, expected_row, 0), expected_title);
    if (expected_title == QLatin1String("Charlie"))
        QCOMPARE(view->id_at(expected_row), std::optional<qint64>(charlie));
    // The keys act on it there.
    PlainCredential shown;
    answer_item_dialog([&](ItemDialog* dialog) {
        shown = dialog->get_data();
        press(dialog, QStringLiteral("Cancel"));
    });
    // No row is named here, so the dialog shows which record the table itself takes as current.
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(shown.title, expected_title);
}

void TestVaultView::database_errors_become_a_box() {
    const QString path = dir_->filePath(QStringLiteral("broken.db"));
    // Opened while the file is still good, then overwritten beneath, so the failure comes from
    // reading later and not from opening.
    auto broken = std::make_unique<DatabaseService>(path);
    {
        // The inner block closes the file and so writes the bytes out before the vault reads them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'x'));
    }
    // This session's owner and key, on a file that is no database.
    auto vault = std::make_shared<Vault>(std::move(broken), uid_, SecureBytes(key_.data(), key_.size()),
                                         std::make_shared<AttemptCounter>(), db_->get_user());
    Modal::BoxSeen box;
    Modal::answer_box(&box);
    // The constructor reads the records and so already shows the error. That is why the answer is
    // queued beforehand and why show_view is not used.
    view_ = std::make_unique<VaultView>(vault);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Vault Error"));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(rows(view_->table()), 0);

    // Returns true if act brought up the error box. Each call queues its own answer, so a box from
    // one action cannot be counted for the next.
    const auto box_for = [&](const std::function<void()>& act) {
        Modal::BoxSeen seen;
        Modal::answer_box(&seen);
        act();
        return seen.seen && seen.title == QStringLiteral("Vault Error");
    };
    // The search reads the file again only once its change counter moved.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // In the SQLite file format the four bytes at offset 24 are the change counter. Writing
        // another letter over the "x" there makes it differ from the value seen before.
        QVERIFY(file.seek(24));
        file.write(QByteArray(4, 'y'));
    }
    QVERIFY(box_for([&] { view_->search_bar()->setText("x"); }));
    QVERIFY(box_for([&] { view_->actions().run_audit(); }));
    // A failed save keeps the dialog open behind its error box; Cancel closes it then.
    bool still_open = false;
    answer_item_dialog([&](ItemDialog* dialog) {
        // Queued inside the dialog's callback, because the error box opens on top of the dialog
        // while Save is being handled.
        Modal::BoxSeen failure;
        Modal::answer_box(&failure);
        press(dialog, QStringLiteral("Save Record"));
        // Looked at after the error box has gone and before Cancel is pressed, the one moment at
        // which a dialog that stayed open can be told from one that closed.
        still_open = failure.title == QStringLiteral("Vault Error") && dialog->isVisible();
        press(dialog, QStringLiteral("Cancel"));
    });
    view_->actions().show_add_dialog();
    QVERIFY(still_open);
    // Deleting reads the record again first, and that read fails.
    QVERIFY(box_for([&] { view_->actions().delete_item(VaultItem{1, {}, {}, {}, {}, {}, {}}); }));
}

void TestVaultView::audit_counts_data() {
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<int>("weak");
    // The number of different passwords that occur more than once, not the number of records that
    // share one.
    QTest::addColumn<int>("reused");
    QTest::newRow("empty vault") << QStringList() << 0 << 0;
    QTest::newRow("strong by both rules") << QStringList{"Xk9#mP2$vL7q"} << 0 << 0;
    // Long enough and of two kinds, so the rule-based rating passes it; a run of the alphabet is
    // guessed at once all the same.
    QTest::newRow("rated well but guessable") << QStringList{"Abcdefghijkl"} << 1 << 0;
    QTest::newRow("score 3 is weak") << QStringList{"abcdefghijkl"} << 1 << 0;
    // The first password occurs three times, the second twice and the third once. That makes 2
    // reused, where counting records would give 5.
    QTest::newRow("reuse counts passwords, not records")
        << QStringList{"Xk9#mP2$vL7q", "T7!qz@Lp0s#W", "Xk9#mP2$vL7q", "N0t3s&Pl4n5!", "T7!qz@Lp0s#W", "Xk9#mP2$vL7q"}
        << 0 << 2;
    QTest::newRow("all different") << QStringList{"Xk9#mP2$vL7q", "T7!qz@Lp0s#W", "N0t3s&Pl4n5!"} << 0 << 0;
    // Passwords that differ only in case are different passwords.
    QTest::newRow("case differs") << QStringList{"Xk9#mP2$vL7q", "xK9#Mp2$Vl7Q"} << 0 << 0;
    // All three records are weak, the repeated one counted each time, but just one password is
    // shared: 3 and 1.
    QTest::newRow("weak and reused") << QStringList{"password", "password", "Password1!"} << 3 << 1;
    QTest::newRow("empty passwords skipped") << QStringList{"", "", ""} << 0 << 0;
    // "ß" and "ss" must not be treated as equal, which some ways of ignoring case would do; then
    // all three might still count as one password, but the third is meant to be separate.
    QTest::newRow("unicode reused") << QStringList{"pässwörd🔑", "pässwörd🔑", "päßwörd🔑"} << 3 << 1;
}

void TestVaultView::audit_counts() {
    QFETCH(QStringList, passwords);
    QFETCH(int, weak);
    QFETCH(int, reused);
    for (const QString& password : passwords)
        add({"t", "u", password, ""});
    // Built after the records were added and without being shown, as the counts come from the data
    // and need no window.
    VaultView view(vault_);
    const AuditCounts counts = view.actions().audit_counts();
    QCOMPARE(counts.weak, weak);
    QCOMPARE(counts.reused, reused);
}

void TestVaultView::audit_skips_unreadable_and_empty_passwords() {
    add({"a", "u", "short", ""});
    add({"b", "u", "short", ""});
    for (int i = 0; i < 3; ++i) {
        // Three each of the damaged and the empty records: were they counted, they would appear as
        // weak and, being equal, as reused too.
        insert_raw("junk", "u", "not a field text", QVariant());
        add({"empty", "u", "", ""});
    }
    const SecureBytes other_key = EncryptionService::derive_key("another vault", QByteArray(16, 'y'));
    const QString foreign = EncryptionService::encrypt("short", &other_key);
    // The same encrypted text twice, and made from "short" like the readable pair. An audit that
    // compared stored fields would report a second reused password here.
    insert_raw("foreign", "u", foreign, QVariant());
    insert_raw("foreign", "u", foreign, QVariant());
    VaultView view(vault_);
    const AuditCounts counts = view.actions().audit_counts();
    QCOMPARE(counts.weak, 2);
    QCOMPARE(counts.reused, 1);
}

void TestVaultView::audit_report_data() {
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<Theme>("theme");
    QTest::addColumn<QString>("weak_line");
    QTest::addColumn<QString>("reused_line");
    QTest::addColumn<QString>("weak_colour");
    QTest::addColumn<QString>("reused_colour");
    // A count of zero is shown in #00E676; weak passwords above zero turn their line to #FF5252
    // and reused ones to #FFD740. The rows cover each line in both states.
    QTest::newRow("empty vault") << QStringList() << Theme::Dark << "⚠️ Weak Passwords Found:  0"
                                 << "🔄 Reused Passwords Found: 0"
                                 << "#00E676"
                                 << "#00E676";
    QTest::newRow("one weak") << QStringList{"weak"} << Theme::Dark << "⚠️ Weak Passwords Found:  1"
                              << "🔄 Reused Passwords Found: 0"
                              << "#FF5252"
                              << "#00E676";
    QTest::newRow("one reused") << QStringList{"Xk9#mP2$vL7q", "Xk9#mP2$vL7q"} << Theme::Dark
                                << "⚠️ Weak Passwords Found:  0"
                                << "🔄 Reused Passwords Found: 1"
                                << "#00E676"
                                << "#FFD740";
    // The dialog stays dark under a light theme, so its lines keep the dark colours that stay
    // readable on it.
    QTest::newRow("light theme in force")
        << QStringList{"weak", "weak"} << Theme::Light << "⚠️ Weak Passwords Found:  2"
        << "🔄 Reused Passwords Found: 1"
        << "#FF5252"
        << "#FFD740";
}

void TestVaultView::audit_report() {
    QFETCH(QStringList, passwords);
    QFETCH(Theme, theme);
    QFETCH(QString, weak_line);
    QFETCH(QString, reused_line);
    QFETCH(QString, weak_colour);
    QFETCH(QString, reused_colour);
    for (const QString& password : passwords)
        add({"t", "u", password, ""});
    StyleRes::apply(*qApp, theme);
    VaultView* view = show_view();

    // Filled in the callback and compared afterwards, because the report and its labels exist only
    // while it is open.
    QString title, sheet, heading, advice;
    QStringList lines, line_colours;
    int min_width = 0, max_width = 0, heading_width = 0;
    QMargins margins, card_margins;
    int spacing = 0, card_spacing = 0;
    bool wraps = false;
    Modal::answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        title = dialog->windowTitle();
        sheet = dialog->styleSheet();
        min_width = dialog->minimumWidth();
        max_width = dialog->maximumWidth();
        margins = dialog->layout()->contentsMargins();
        spacing = dialog->layout()->spacing();
        auto* heading_label = dialog->findChild<QLabel*>(QStringLiteral("heading"));
        heading = heading_label->text();
        heading_width = heading_label->fontMetrics().horizontalAdvance(heading);
        // Below the reasons for weak passwords, when there are any.
        auto* advice_label = dialog->findChildren<QLabel*>(QStringLiteral("detail_text")).constLast();
        advice = advice_label->text();
        wraps = advice_label->wordWrap();
        auto* card = dialog->findChild<QFrame*>(QStringLiteral("card"));
        card_margins = card->layout()->contentsMargins();
        card_spacing = card->layout()->spacing();
        // Only the labels inside the card are read, in the order weak then reused, which the
        // comparison below expects.
        for (auto* label : card->findChildren<QLabel*>()) {
            lines << label->text();
            // name() gives small letters, as in "#ff5252", so the text is raised to the spelling
            // used in the test data.
            line_colours << label->palette().color(label->foregroundRole()).name().toUpper();
            QCOMPARE(label->font().pixelSize(), 16);
            QVERIFY(label->font().bold());
        }
        button_with_text(dialog, QStringLiteral("Got it"))->click();
    });
    button_with_text(view, QStringLiteral("🛡️ Audit"))->click();

    QCOMPARE(title, QStringLiteral("Security Health Check"));
    QCOMPARE(sheet, StyleRes::style_sheet(Theme::Dark));
    // 450 wide, or as wide as the heading needs.
    QCOMPARE(min_width, max_width);
    QVERIFY(min_width >= 450);
    // The 70 is the left and right margin of 35 each, so the heading fits without being cut off.
    QVERIFY(min_width >= heading_width + 70);
    QCOMPARE(margins, QMargins(35, 35, 35, 35));
    QCOMPARE(spacing, 25);
    QCOMPARE(card_margins, QMargins(25, 25, 25, 25));
    QCOMPARE(card_spacing, 15);
    QCOMPARE(heading, QStringLiteral("Vault Health Report"));
    QCOMPARE(advice, QStringLiteral("We recommend using the integrated Password Generator to replace any flagged "
                                    "credentials and reach 'Excellent' status."));
    QVERIFY(wraps);
    QCOMPARE(lines, QStringList({weak_line, reused_line}));
    QCOMPARE(line_colours, QStringList({weak_colour, reused_colour}));
}

void TestVaultView::return_in_each_field_saves_data() {
    // The place of the field in the list used by the test: title, account, password, notes.
    QTest::addColumn<int>("field");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("service") << 0 << Qt::KeyboardModifiers();
    QTest::newRow("account") << 1 << Qt::KeyboardModifiers();
    QTest::newRow("password") << 2 << Qt::KeyboardModifiers();
    QTest::newRow("password, Ctrl+Return") << 2 << Qt::KeyboardModifiers(Qt::ControlModifier);
    // Return starts a new line of the notes; Ctrl+Return saves from them.
    QTest::newRow("notes, Ctrl+Return") << 3 << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestVaultView::return_in_each_field_saves() {
    QFETCH(int, field);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    VaultView* view = show_view();
    bool opened_hidden = false;
    // Both flags start with the value that fails, so the test cannot pass if the dialog did not
    // open and the callback did not run.
    bool reveal_is_default = true;
    answer_item_dialog([&](ItemDialog* dialog) {
        opened_hidden = dialog->p_in()->echoMode() == QLineEdit::Password;
        // A default button takes Return from the line edits. If this one did, Return would reveal
        // the password where it should save.
        reveal_is_default = dialog->show_btn()->isDefault() || dialog->show_btn()->autoDefault();
        // The same order as the stored texts below, so one index serves both.
        QWidget* fields[] = {dialog->t_in(), dialog->u_in(), dialog->p_in(), dialog->n_in()};
        fields[field]->setFocus();
        Person::type(fields[field], QStringLiteral("typed"));
        QTest::keyClick(fields[field], Qt::Key_Return, modifiers);
    });
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(opened_hidden);
    QVERIFY(!reveal_is_default);
    const std::vector<VaultItem> stored = items();
    QCOMPARE(stored.size(), std::size_t(1));
    const QStringList texts = {stored[0].title, stored[0].username.value_or(QString()),
                               open(stored[0].password_encrypted).value_or(QString()),
                               open(stored[0].notes_encrypted).value_or(QString())};
    // The typed text must be in its own field and in no other, and a record with the other fields
    // empty can be saved.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(texts[i], i == field ? QStringLiteral("typed") : QString());
}

void TestVaultView::escape_asks_only_about_changes_data() {
    QTest::addColumn<bool>("changed");
    // 0 means the default button, as Return would press it; in the row without changes no question
    // is asked and the value is not used.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stays_open");
    QTest::newRow("nothing changed: closes at once") << false << 0 << false;
    QTest::newRow("changed, keep editing") << true << int(QMessageBox::Cancel) << true;
    QTest::newRow("changed, Return keeps editing") << true << 0 << true;
    QTest::newRow("changed, discard") << true << int(QMessageBox::Discard) << false;
}

void TestVaultView::escape_asks_only_about_changes() {
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, stays_open);
    add({"Mail", "alice", "pw", "notes"});
    const std::vector<VaultItem> before = items();
    VaultView* view = show_view();
    std::optional<Modal::BoxLog> unasked;
    Modal::BoxSeen question;
    bool open_after = false;
    answer_item_dialog([&](ItemDialog* dialog) {
        if (changed) {
            // The notes are changed because they are a different kind of editor from the line
            // edits, with their own handling of changes.
            Person::type(dialog->n_in(), " more");
            Modal::answer_box(&question, answer);
        } else {
            unasked.emplace();
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
        open_after = dialog->isVisible();
        // A dialog that stays open would keep the click below from returning, so it is dismissed
        // here without another question.
        if (open_after)
            dialog->discard();
    });
    QVERIFY(Person::click_row_button(view->table(), 0, "Edit"));
    QCOMPARE(open_after, stays_open);
    if (changed) {
        QCOMPARE(question.title, QStringLiteral("Discard Changes"));
        QCOMPARE(question.text, QStringLiteral("Discard the changes you made to this record?"));
    } else {
        QCOMPARE(unasked->count(), 0);
    }
    // Nothing was saved in any of the cases, whether the dialog closed or went on.
    QCOMPARE(items(), before);
}

void TestVaultView::keyboard_data() {
    QTest::addColumn<QString>("keys");
    for (const char* keys : {"Ctrl+F", "Escape in the search", "Ctrl+N", "Return", "Delete", "Ctrl+C", "Ctrl+B", "Tab",
                             "focus marks a row"})
        QTest::newRow(keys) << QString(keys);
}

void TestVaultView::keyboard() {
    QFETCH(QString, keys);
    const QString secret = unique_password();
    add({"Alpha", "a@example.com", unique_password(), ""});
    add({"Beta", "b@example.com", secret, "beta notes"});
    VaultView* view = show_view();
    // Shortcuts and focus work only in the active window, so the test waits until this is the one.
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));
    QTableView* table = view->table();
    table->setFocus();
    // Beta and not the first row, so an action that fell back to row 0 would give the wrong
    // record.
    table->selectRow(1);

    if (keys == "Ctrl+F") {
        view->search_bar()->setText(QStringLiteral("old"));
        QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(view->search_bar()->hasFocus());
        // The old text is selected, so the next key typed replaces it.
        QCOMPARE(view->search_bar()->selectedText(), QStringLiteral("old"));
        QVERIFY(view->search_bar()->toolTip().contains("Ctrl+F"));
    } else if (keys == "Escape in the search") {
        view->search_bar()->setFocus();
        Person::type(view->search_bar(), "alp");
        QCOMPARE(Person::shown_titles(table), QStringList{"Alpha"});
        QTest::keyClick(view->search_bar(), Qt::Key_Escape);
        QVERIFY(view->search_bar()->text().isEmpty());
        QCOMPARE(Person::shown_titles(table), (QStringList{"Alpha", "Beta"}));
    } else if (keys == "Ctrl+N") {
        bool opened = false;
        answer_item_dialog([&](ItemDialog* dialog) {
            // An empty title tells the dialog for a new record from one opened for the selected
            // Beta.
            opened = dialog->t_in()->text().isEmpty();
            press(dialog, QStringLiteral("Cancel"));
        });
        QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(opened);
        QVERIFY(Person::button_with_text(view, "➕ Add New")->toolTip().contains("Ctrl+N"));
    } else if (keys == "Return") {
        PlainCredential shown;
        answer_item_dialog([&](ItemDialog* dialog) {
            shown = dialog->get_data();
            press(dialog, QStringLiteral("Cancel"));
        });
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(shown.title, QStringLiteral("Beta"));
        QCOMPARE(shown.password.text(), secret);
    } else if (keys == "Delete") {
        Modal::BoxSeen box;
        Modal::answer_box(&box, QMessageBox::Yes);
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(box.title, QStringLiteral("Delete Record"));
        QCOMPARE(items().size(), std::size_t(1));
        QCOMPARE(items()[0].title, QStringLiteral("Alpha"));
    } else if (keys == "Ctrl+C") {
        // Even with the bullets cell current, what is copied is the password, with the hint.
        table->setCurrentIndex(table->model()->index(1, 2));
        Modal::BoxLog boxes;
        // Qt's item views have their own Ctrl+C, which copies the text of the current cell; here
        // that would be the bullets, so the view must handle the key itself.
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(view->copy_notice()->text().startsWith(QStringLiteral("Password of Beta copied")));
        QCOMPARE(QGuiApplication::clipboard()->text(), secret);
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(ClipboardService::PASSWORD_MANAGER_HINT));
    } else if (keys == "Ctrl+B") {
        Modal::BoxLog boxes;
        QTest::keyClick(table, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b@example.com"));
        // Time for a queued box to appear, so that a count of zero means none came.
        QTest::qWait(50);
        QCOMPARE(boxes.count(), 0);
    } else if (keys == "Tab") {
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY(!table->hasFocus());
        // The focus must leave the table altogether and not just pass to one of its inner widgets.
        QVERIFY(!table->isAncestorOf(QApplication::focusWidget()));
    } else {
        // A table reached by Tab, with nothing selected yet, marks the row the keys act on.
        table->clearSelection();
        view->search_bar()->setFocus();
        table->setFocus(Qt::TabFocusReason);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        // The first row is taken when none was selected, so the marked row and the row that the
        // keys would use are the same.
        QCOMPARE(table->selectionModel()->selectedRows()[0].row(), 0);
    }
}

void TestVaultView::second_writer_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("action");
    // True when the outside change hit Beta itself. The search rows do not use the value, since a
    // search has no single record to refuse.
    QTest::addColumn<bool>("refused");
    // The table shows Alpha, Beta, Gamma; every action is on the row of Beta.
    for (const char* action : {"double click", "delete", "copy", "search"}) {
        QTest::addRow("Beta deleted elsewhere, %s", action) << "delete shown" << QString(action) << true;
        QTest::addRow("Beta renamed elsewhere, %s", action) << "edit shown" << QString(action) << true;
        QTest::addRow("Alpha deleted elsewhere, %s", action) << "delete other" << QString(action) << false;
        QTest::addRow("a record added elsewhere, %s", action) << "add other" << QString(action) << false;
    }
}

void TestVaultView::second_writer() {
    // Four actions times four outside changes make sixteen runs; in each the table was read before
    // the change and is out of date when the action comes.
    QFETCH(QString, change);
    QFETCH(QString, action);
    QFETCH(bool, refused);
    const QString secret = unique_password();
    const qint64 alpha = add({"Alpha", "a", unique_password(), "alpha notes"});
    const qint64 beta = add({"Beta", "b", secret, "beta notes"});
    add({"Gamma", "g", unique_password(), "gamma notes"});
    VaultView* view = show_view();
    QTableView* table = view->table();

    // Another program with its own connection to the same file.
    DatabaseService other(db_->db_path());
    if (change == "delete shown")
        other.delete_vault_item(uid_, stored(beta));
    else if (change == "edit shown")
        other.update_vault_item(uid_, stored(beta), {"Beta renamed", "b", seal(secret), seal("beta notes")});
    else if (change == "delete other")
        other.delete_vault_item(uid_, stored(alpha));
    else
        other.add_vault_item(uid_, {"Delta", "d", seal("x"), seal("beta notes too")});
    // Taken after the outside write, so later comparisons with it show just what the view itself
    // wrote.
    const std::vector<VaultItem> after_change = items();

    Modal::BoxSeen box;
    PlainCredential shown;
    if (action == "double click") {
        if (refused)
            Modal::answer_box(&box);
        else
            answer_item_dialog([&](ItemDialog* dialog) {
                shown = dialog->get_data();
                press(dialog, QStringLiteral("Cancel"));
            });
        Person::double_click(table->viewport(), cell_centre(table, 1, 0));
        if (!refused)
            QCOMPARE(shown.title, QStringLiteral("Beta"));
    } else if (action == "delete") {
        // One answer for either outcome: the question if Beta is unchanged, or the notice if it is
        // not. The title checked below tells which of the two came up.
        Modal::answer_box(&box, QMessageBox::Yes);
        QVERIFY(Person::click_row_button(table, 1, "Delete"));
    } else if (action == "copy") {
        // Refused with a box; copied without one.
        if (refused)
            Modal::answer_box(&box);
        QVERIFY(Person::click_row_button(table, 1, "Copy"));
        // If Beta was changed the clipboard must still hold the text set by init, even in the case
        // where the password itself stayed the same.
        QCOMPARE(QGuiApplication::clipboard()->text(), refused ? QStringLiteral("sentinel") : secret);
    } else {
        Person::type(view->search_bar(), "beta notes");
    }

    if (action == "search") {
        // The search works on the file as it is: the table was rebuilt from it first.
        QStringList expected;
        // The expected titles are worked out by decrypting the notes with the separate key. With
        // Delta added, for instance, both Beta and Delta match, as "beta notes too" contains the
        // text.
        for (const VaultItem& item : after_change)
            if (open(item.notes_encrypted).value_or(QString()).contains("beta notes"))
                expected << item.title;
        QCOMPARE(Person::shown_titles(table), expected);
        QCOMPARE(items(), after_change);
        return;
    }
    if (refused) {
        QCOMPARE(box.title, QStringLiteral("Record Changed"));
        QCOMPARE(box.text,
                 QStringLiteral("This record was changed or deleted elsewhere; the list has been refreshed."));
        QCOMPARE(items(), after_change);
    } else if (action == "delete") {
        QCOMPARE(box.title, QStringLiteral("Delete Record"));
        std::vector<VaultItem> expected = after_change;
        // Just Beta is missing afterwards; the outside change, such as the deletion of Alpha or
        // the new Delta, stays as it was.
        std::erase_if(expected, [&](const VaultItem& item) { return item.id == beta; });
        QCOMPARE(items(), expected);
    } else if (action == "copy") {
        QVERIFY(view->copy_notice()->text().startsWith(QStringLiteral("Password of Beta copied")));
    }
    // Whatever happened, the table now shows the file.
    QCOMPARE(rows(table), int(items().size()));
    // Applies to the unrefused copy and double click too: they also bring the table up to date
    // with the change made elsewhere.
    for (int r = 0; r < rows(table); ++r)
        QCOMPARE(cell(table, r, 0), items()[std::size_t(r)].title);
}

void TestVaultView::edit_of_a_record_changed_elsewhere_asks_data() {
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("stays_open");
    // The records left in the file, written as "title|password"; an empty list means that none is
    // left.
    QTest::addColumn<QStringList>("stored_texts");
    const QStringList theirs{"Renamed elsewhere|theirs"};
    QTest::newRow("renamed, cancel") << false << "Cancel" << true << theirs;
    // An empty choice stands for pressing Return in the box, which must have the same result as
    // Cancel.
    QTest::newRow("renamed, Return") << false << "" << true << theirs;
    QTest::newRow("renamed, take theirs") << false << "Take Theirs" << false << theirs;
    QTest::newRow("renamed, keep mine") << false << "Keep Mine" << false << QStringList{"Mine|pw"};
    QTest::newRow("deleted, cancel") << true << "Cancel" << true << QStringList();
    QTest::newRow("deleted, take theirs") << true << "Take Theirs" << false << QStringList();
    // The record is written again although it was deleted. Its password is still "pw", as only the
    // title was retyped.
    QTest::newRow("deleted, keep mine") << true << "Keep Mine" << false << QStringList{"Mine|pw"};
}

void TestVaultView::edit_of_a_record_changed_elsewhere_asks() {
    QFETCH(bool, deleted);
    QFETCH(QString, choice);
    QFETCH(bool, stays_open);
    QFETCH(QStringList, stored_texts);
    const qint64 id = add({"Mail", "alice", "pw", "notes"});
    VaultView* view = show_view();
    DatabaseService other(db_->db_path());
    QString title, text, kept_title, theirs_look;
    bool open_after = false;
    answer_item_dialog([&](ItemDialog* dialog) {
        // The outside change is made while the dialog is open, after it has read the record, so it
        // is first noticed when saving.
        if (deleted)
            other.delete_vault_item(uid_, stored(id));
        else
            other.update_vault_item(uid_, stored(id), {"Renamed elsewhere", "alice", seal("theirs"), seal("notes")});
        Person::retype(dialog->t_in(), "Mine");
        // Queued before Save is pressed, since the question opens on top of the dialog during the
        // save.
        Modal::answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            // Looked up with a check for null; without such a button the text stays empty and the
            // comparison after the dialog fails.
            if (QPushButton* take = button_with_text(box, QStringLiteral("Take Theirs")))
                theirs_look = take->objectName();
            // Nothing is written without a choice: Return alone goes back to the typed text.
            if (choice.isEmpty())
                QTest::keyClick(box, Qt::Key_Return);
            else
                button_with_text(box, choice)->click();
        });
        press(dialog, QStringLiteral("Save Record"));
        // Read once the question has been answered: Cancel and Return leave the dialog open with
        // the typed title, the other two choices close it.
        open_after = dialog->isVisible();
        kept_title = dialog->t_in()->text();
        if (open_after)
            dialog->discard();
    });
    QVERIFY(Person::click_row_button(view->table(), 0, "Edit"));
    QCOMPARE(title, QStringLiteral("Record Changed Elsewhere"));
    QVERIFY2(text.startsWith(QStringLiteral("\"Mail\" (alice) was %1 elsewhere").arg(deleted ? "deleted" : "changed")),
             qPrintable(text));
    QCOMPARE(theirs_look, QStringLiteral("danger_btn"));
    QCOMPARE(open_after, stays_open);
    if (stays_open)
        QCOMPARE(kept_title, QStringLiteral("Mine"));
    QStringList texts;
    for (const VaultItem& item : items())
        texts << item.title + u'|' + open(item.password_encrypted).value_or(QString());
    QCOMPARE(texts, stored_texts);
    // The table shows the file as it is now, whatever was chosen.
    QStringList titles;
    // Takes the part before the bar, so "Renamed elsewhere|theirs" gives "Renamed elsewhere", and
    // the table is compared with what was just read from the file.
    for (const QString& stored_text : texts)
        titles << stored_text.section(u'|', 0, 0);
    QCOMPARE(Person::shown_titles(view->table()), titles);
}

void TestVaultView::copy_delay_stays_in_range_data() {
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("used");
    // The delay is kept between 5 and 300 seconds: 0 and -5 become 5, 600 becomes 300 and 45
    // passes unchanged.
    QTest::newRow("0") << qint64(0) << qint64(5);
    QTest::newRow("negative") << qint64(-5) << qint64(5);
    QTest::newRow("beyond the range") << qint64(600) << qint64(300);
    QTest::newRow("inside") << qint64(45) << qint64(45);
}

void TestVaultView::copy_delay_stays_in_range() {
    QFETCH(qint64, stored);
    QFETCH(qint64, used);
    add({"Mail", "alice", unique_password(), ""});
    // Written directly to the database and not through the settings service, so the file really
    // holds the value outside the range when the settings are read.
    db_->update_settings(uid_, 10, stored, QStringLiteral("dark"));
    SettingsService settings(*db_, uid_);
    VaultView* view = show_view(&settings);
    QVERIFY(Person::click_row_button(view->table(), 0, "Copy"));
    QCOMPARE(view->copy_notice()->text(), QStringLiteral("Password of Mail copied — clears in %1 s").arg(used));
}

QTEST_MAIN(TestVaultView)
#include "test_vault_view.moc"

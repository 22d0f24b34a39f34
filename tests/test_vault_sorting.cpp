/*
 * Checks that sorting the credential table changes what is shown and that actions still reach the
 * record a row displays, by driving the running application through header clicks, keys and
 * dialogs. A new unlocked application with the same five records is built before a test and
 * dropped after it, so sort order, search text and added records do not carry over. Expected
 * orders are compared through one reader that ties a row's id to the database and to its cell
 * text. An answer for a dialog is queued before the click or key that opens it, because the
 * opening call returns only once the dialog is closed.
 */
#include "core/storage/database_service.h"
#include "core/vault.h"
#include "corvane_app.h"
#include "support/modal.h"
#include "support/person.h"
#include "support/unlocked_app.h"
#include "ui/item_dialog.h"
#include "ui/vault_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

using Record = UnlockedApp::Record;

// Stored in this order (ids 1 to 5); names differ in case and accents.
const QList<Record> RECORDS{{"zeta", "b", "pw-zeta-X9!q"},
                            {"Émile", "a", "pw-emile-X9!q"},
                            {"apple", "C", "pw-apple1-X9!q"},
                            {"Apple", "a", "pw-apple2-X9!q"},
                            {"eagle", "B", "pw-eagle-X9!q"}};

// Clicks the header of a column as a person does, on the header itself.
void click_header(QTableView* table, int section) {
    QHeaderView* header = table->horizontalHeader();
    // The point is in the coordinates of the header's viewport, with scrolling taken into account:
    // a section that starts at 200 and is 110 wide is clicked at x = 255. The middle keeps clear
    // of the section edges, where a press would start a resize instead of a sort.
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data feeds rows
// to the slot it is named after, so the row action test runs six times, with init and cleanup
// around each run.
class TestVaultSorting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Dropped here and not left to the next init, where make_unique would build the new
    // application before the assignment destroyed the old one, so that two would exist side by
    // side.
    void cleanup() { app_.reset(); }
    void header_clicks_sort_as_people_read();
    void order_holds_across_refreshes();
    void row_actions_act_on_the_displayed_record_data();
    void row_actions_act_on_the_displayed_record();
    void audit_line_opens_the_right_record_after_a_sort();

private:
    // What each row shows in a column: the stored field of the record the row stands for, which
    // the cell must say too.
    QStringList column_texts(QTableView* table, int column) const;
    // Looked up at each call and not stored, so no pointer can outlast the application it came
    // from. Both accessors need app_ to be set, which holds between init and cleanup.
    VaultView* view() const { return app_->app().vault_view(); }
    QTableView* table() const { return view()->table(); }

    std::unique_ptr<UnlockedApp> app_;
};

QStringList TestVaultSorting::column_texts(QTableView* table, int column) const {
    CorvaneApp& app = app_->app();
    QHash<qint64, QString> stored;
    // Column 0 is compared with the title and any other column with the account name, so the
    // helper fits columns 0 and 1. A NULL account counts as an empty text.
    for (const VaultItem& item : app.db().get_vault_items(app.vault()->user_id()))
        stored.insert(item.id, column == 0 ? item.title : item.username.value_or(QString()));
    QStringList texts;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        // A row without an id looks up -1, which no record has, and so yields the "<no record>"
        // marker. The marker lands in the returned list and makes the caller's comparison fail
        // with a readable reason.
        const QString text = stored.value(view()->id_at(row).value_or(-1), QStringLiteral("<no record>"));
        // A cell that disagrees with its record is reported in place: "apple" shown for the record
        // "Apple" gives "<cell apple shows Apple>".
        if (const QString cell = table->model()->index(row, column).data().toString(); cell != text)
            texts << QStringLiteral("<cell %1 shows %2>").arg(cell, text);
        else
            texts << text;
    }
    return texts;
}

void TestVaultSorting::initTestCase() {
    // Set before the first application is built, so that comparisons made with the default locale
    // do not depend on the language of the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestVaultSorting::init() {
    app_ = std::make_unique<UnlockedApp>(RECORDS);
    QVERIFY(app_->ok());
}

void TestVaultSorting::header_clicks_sort_as_people_read() {
    QHeaderView* header = table()->horizontalHeader();
    // Stored order until the person asks for another.
    QCOMPARE(column_texts(table(), 0), QStringList({"zeta", "Émile", "apple", "Apple", "eagle"}));
    QVERIFY(!header->isSortIndicatorShown());

    // The first click sorts upwards without regard to case or accents. By plain character codes
    // "Apple" would come before "apple", and "Émile" would land after "zeta".
    click_header(table(), 0);
    // "apple" and "Apple" compare equal and keep their stored order.
    QCOMPARE(column_texts(table(), 0), QStringList({"apple", "Apple", "eagle", "Émile", "zeta"}));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // The second click turns the order round, but equal names still keep their stored order. The
    // result is therefore not the first list reversed: "apple" (id 3) stays ahead of "Apple" (id
    // 4).
    click_header(table(), 0);
    QCOMPARE(column_texts(table(), 0), QStringList({"zeta", "Émile", "eagle", "apple", "Apple"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A newly chosen column starts upwards although the last sort ran downwards. Ties follow the
    // ids: "a" gives Émile (2) then Apple (4), "b" gives zeta (1) then eagle (5).
    click_header(table(), 1);
    QCOMPARE(column_texts(table(), 1), QStringList({"a", "a", "b", "B", "C"}));
    QCOMPARE(column_texts(table(), 0), QStringList({"Émile", "Apple", "zeta", "eagle", "apple"}));
    QCOMPARE(header->sortIndicatorSection(), 1);

    // The password and actions headers sort nothing and leave the indicator where it was.
    click_header(table(), 2);
    click_header(table(), 3);
    QCOMPARE(column_texts(table(), 1), QStringList({"a", "a", "b", "B", "C"}));
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

void TestVaultSorting::order_holds_across_refreshes() {
    click_header(table(), 0);

    // A record added in the dialog lands in its place.
    Person::DialogSeen seen;
    Person::fill_next_credential_dialog({"Bank", "me", "Strong#Pass9word", "", false}, &seen);
    Person::click(Person::button_with_text(view(), QStringLiteral("➕ Add New")));
    QVERIFY(seen.saved);
    QCOMPARE(column_texts(table(), 0), QStringList({"apple", "Apple", "Bank", "eagle", "Émile", "zeta"}));

    // So does one another copy of the program wrote, once the screen sees the file changed.
    app_->add_records({{"Delta", "d", "pw-delta-X9!q"}});
    view()->refresh_if_file_changed();
    QCOMPARE(column_texts(table(), 0), QStringList({"apple", "Apple", "Bank", "Delta", "eagle", "Émile", "zeta"}));

    // A search keeps the order of the rows it leaves, and sorting keeps the search.
    Person::type(view()->search_bar(), QStringLiteral("l"));
    // "l" drops Bank with account "me" and zeta with account "b"; the other five names contain the
    // letter.
    QCOMPARE(column_texts(table(), 0), QStringList({"apple", "Apple", "Delta", "eagle", "Émile"}));
    click_header(table(), 0);
    QCOMPARE(column_texts(table(), 0), QStringList({"Émile", "eagle", "Delta", "apple", "Apple"}));
    QCOMPARE(view()->search_bar()->text(), QString("l"));
}

void TestVaultSorting::row_actions_act_on_the_displayed_record_data() {
    QTest::addColumn<QString>("action");
    for (const char* action :
         {"double click", "return key", "edit button", "copy button", "delete button", "delete key"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void TestVaultSorting::row_actions_act_on_the_displayed_record() {
    QFETCH(QString, action);
    click_header(table(), 0);
    click_header(table(), 0);
    // Descending: zeta, Émile, eagle, apple, Apple. Row 1 shows Émile, stored second.
    const int row = 1;
    QCOMPARE(table()->model()->index(row, 0).data().toString(), QString("Émile"));

    if (action == QLatin1String("copy button")) {
        Modal::BoxLog boxes;
        QVERIFY(Person::click_row_button(table(), row, QStringLiteral("Copy")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("pw-emile-X9!q"));
        return;
    }
    if (action.startsWith(QLatin1String("delete"))) {
        Modal::BoxSeen asked;
        Modal::answer_box(&asked, QMessageBox::Yes);
        if (action == QLatin1String("delete button")) {
            QVERIFY(Person::click_row_button(table(), row, QStringLiteral("Delete")));
        } else {
            // The key acts on the selected row of the focused table, whereas the button is found
            // by its position, so this path needs both steps first.
            table()->setFocus();
            table()->selectRow(row);
            QTest::keyClick(table(), Qt::Key_Delete);
        }
        QVERIFY(asked.seen);
        QCOMPARE(column_texts(table(), 0), QStringList({"zeta", "eagle", "apple", "Apple"}));
        return;
    }
    QString opened;
    Person::answer_next_dialog(QStringLiteral("Cancel"), [&](QDialog* dialog) {
        auto* item = qobject_cast<ItemDialog*>(dialog);
        QVERIFY(item);
        // Copied out as "title|password" while the dialog exists. The text stays empty as long as
        // no dialog has come up, which the single click below relies on.
        opened = item->t_in()->text() + u'|' + item->p_in()->text();
    });
    if (action == QLatin1String("double click")) {
        Person::double_click(table()->viewport(), table()->visualRect(table()->model()->index(row, 1)).center());
    } else if (action == QLatin1String("return key")) {
        // A click selects the row; Return opens it.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                          table()->visualRect(table()->model()->index(row, 1)).center());
        QVERIFY(opened.isEmpty());
        QTest::keyClick(table(), Qt::Key_Return);
    } else
        QVERIFY(Person::click_row_button(table(), row, QStringLiteral("Edit")));
    QCOMPARE(opened, QString("Émile|pw-emile-X9!q"));
}

void TestVaultSorting::audit_line_opens_the_right_record_after_a_sort() {
    // Two of the records now share a password; the audit names them whatever the table's order.
    app_->add_records({{"Mirror", "m", "pw-eagle-X9!q"}});
    view()->refresh_if_file_changed();
    click_header(table(), 1);
    click_header(table(), 1);
    QString opened;
    Person::answer_next_dialog(QString(), [&](QDialog* report) {
        auto* list = report->findChild<QListView*>(QStringLiteral("audit_list"));
        QVERIFY(list);
        QCOMPARE(list->model()->index(1, 0).data().toString(), QString("Mirror — m   ·   reused: set 1 of 2 records"));
        // The answers are nested because the windows are: the one for the editor is queued before
        // the line is clicked, and the one for the returning report before the editor closes.
        Person::answer_next_dialog(QStringLiteral("Cancel"), [&](QDialog* editor) {
            opened = qobject_cast<ItemDialog*>(editor)->t_in()->text();
            // The report comes back; this time it is closed.
            Person::answer_next_dialog(QStringLiteral("Got it"), [](QDialog*) {});
        });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    });
    Person::click(Person::button_with_text(view(), QStringLiteral("🛡️ Audit")));
    QCOMPARE(opened, QString("Mirror"));
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestVaultSorting)
#include "test_vault_sorting.moc"

#pragma once

#include "core/search/record_order.h"
#include "core/storage/database.h"
#include "core/vault.h"

#include <QString>
#include <QtGlobal>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Vault;
class VaultActions;
class VaultSearch;
class SettingsService;
class QEvent;
class QKeyEvent;
class QFrame;
class QLineEdit;
class QPoint;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

// The credential table of the unlocked user with search, add, edit, delete, copy and the audit.
//
// The table holds the rows of one listing of the user's records; its row r shows the listing's
// record at shown position r, so the search decides which rows there are and in what order, and
// every click, key, menu and button acts on the record its row shows, which the flow reads again
// by its id. The listing is read anew when the file's change counter shows that someone wrote
// to it since. A click on the service or account header sorts the shown rows by it; the order
// holds through every new reading and search of this session. Cells and buttons exist only for
// rows in or near the viewport: at 100,000 records, items and widgets for every row would cost
// seconds and hundreds of megabytes.
class VaultView : public QWidget {
    Q_OBJECT

public:
    VaultView(std::shared_ptr<Vault> vault, SettingsService* settings_service = nullptr, QWidget* parent = nullptr);
    ~VaultView() override;

    // Reads the records anew and shows every one of them, whatever the search field holds.
    void refresh_table();
    // Shows the rows that match text. A large vault is searched in steps between which input is
    // handled; the table changes once the search is done, when search_finished is emitted.
    void filter_items(const QString& text);
    bool search_pending() const;
    // Reads the records anew when someone wrote to the file since they were read, and shows
    // every one. A failed read keeps the table; with an action named, the person is told.
    void refresh_if_file_changed(const QString& action = {});
    // Empties the search field and the table: for the lock, after which the screen is never
    // shown again.
    void clear_session();

    void on_row_double_clicked(QTableWidgetItem* item);
    void on_cell_clicked(int row, int col);
    void show_context_menu(const QPoint& pos);

    // The id of the record that table row shows; nullopt outside the table.
    std::optional<qint64> id_at(int row) const;

    // Sorts by the column of that header section (0 service, 1 account), or turns the order around
    // when it is already sorted by it; other sections leave the order as it is.
    void sort_by_section(int section);
    const RecordOrder& order() const { return order_; }

    QLineEdit* search_bar() const { return search_bar_; }
    QFrame* table_container() const { return table_container_; }
    QTableWidget* table() const { return table_; }
    VaultActions& actions() const { return *actions_; }

signals:
    void search_finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Coming back to the window re-reads a file changed meanwhile; a new application sheet
    // recolours the masked passwords of the rows already built.
    void changeEvent(QEvent* event) override;

private:
    void init_ui();
    // Reads the listing; on failure shows the box and keeps the rows the table has.
    bool _load_rows(const QString& action);
    // Lines the search and the shown order up with a listing just read.
    void _rows_changed();
    // The listing's positions in the chosen order, and each position's place in it.
    void _arrange();
    void _order_positions(std::vector<std::size_t>& positions) const;
    void _show_all_rows();
    // Shows these listing positions as the table's rows, the selection following its record.
    void _show_rows(std::vector<std::size_t> positions);
    void _continue_search();
    void _show_matches();
    void _bind_rows();
    void _fill_row(int row);
    QWidget* _action_cell(int row);
    void _recolour_masked();
    QPushButton* _act_btn(const QString& icon, const QString& tip, std::function<void()> cb);
    // The record that table row shows, read again by its id; when the file no longer holds it
    // as shown, the row's texts, so that the flow finds the difference and says so.
    std::optional<VaultItem> _record_at(int row);
    void _act_on_row(int row, void (VaultActions::*action)(const VaultItem&));
    bool _table_key(const QKeyEvent& key);
    void _mark_current_row();

    std::shared_ptr<Vault> vault_;

    QLineEdit* search_bar_ = nullptr;
    QFrame* table_container_ = nullptr;
    QTableWidget* table_ = nullptr;
    VaultActions* actions_ = nullptr;
    QTimer* search_step_ = nullptr;

    // The listing the table was built from, the file's change counter when it was read, and the
    // listing positions of the table's rows in their order.
    VaultRows listing_;
    std::vector<std::size_t> shown_;
    std::unique_ptr<VaultSearch> search_;
    RecordOrder order_;
    std::vector<std::size_t> arranged_;
    std::vector<std::size_t> rank_;

    // Table rows that have items and buttons, and the listing position each row's items show
    // (-1 for none). A bounded number of them outlive their row leaving the viewport, since
    // people scroll back and retype.
    std::vector<int> bound_rows_;
    std::vector<std::ptrdiff_t> bound_position_;
    bool rebuilding_ = false;
    // The palette text colour the masked passwords were last drawn in.
    QString masked_colour_;
};

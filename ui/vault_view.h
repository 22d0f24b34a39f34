#pragma once

#include "core/database.h"
#include "core/record_order.h"

#include <QString>
#include <QtGlobal>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class AuthService;
class VaultActions;
class SettingsService;
class QBrush;
class QEvent;
class QKeyEvent;
class QFrame;
class QLineEdit;
class QPoint;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The credential table of the unlocked user with search, add, edit, delete, copy and the audit.
//
// Table row r shows the r-th record of the query that built the table in the chosen order, kept
// by row. Every action on a row works on that record's id and re-reads it first; the table is
// rebuilt when the file's change counter shows that someone wrote to it since. A click on the
// service or account header sorts by it; the order holds through every rebuild of this session.
class VaultView : public QWidget {
    Q_OBJECT

public:
    VaultView(AuthService& auth_service, DatabaseService& db_service, SettingsService* settings_service = nullptr,
              QWidget* parent = nullptr);
    ~VaultView() override;

    void refresh_table();
    void filter_items(const QString& text);
    void on_row_double_clicked(QTableWidgetItem* item);
    void on_cell_clicked(int row, int col);
    void show_context_menu(const QPoint& pos);
    // Rebuilds the table when someone wrote to the file since it was built. A failed read keeps
    // the table; with an action named, the person is told that it failed.
    void refresh_if_file_changed(const QString& action = {});
    // Empties the search field and the table: for the lock, after which the screen is never
    // shown again.
    void clear_session();

    // Sorts by the column of that header section (0 service, 1 account), or turns the order around
    // when it is already sorted by it; other sections leave the order as it is.
    void sort_by_section(int section);
    const RecordOrder& order() const { return order_; }

    QLineEdit* search_bar() const { return search_bar_; }
    QFrame* table_container() const { return table_container_; }
    QTableWidget* table() const { return table_; }
    VaultActions& actions() const { return *actions_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init_ui();
    void _fill_table(std::vector<VaultItem> items);
    void _fill_row(int row, const VaultItem& item, const QBrush& dim);
    QWidget* _action_cell(const VaultItem& item);
    QPushButton* _act_btn(const QString& icon, const QString& tip, std::function<void()> cb);
    void _sync_action_cells();
    // Runs action on the record that table row shows, as it was when the table was built.
    void _act_on_row(int row, void (VaultActions::*action)(const VaultItem&));
    bool _table_key(const QKeyEvent& key);
    void _mark_current_row();
    void _show_sort_indicator();
    std::optional<std::vector<VaultItem>> _query_items(const QString& action);

    AuthService& auth_;
    DatabaseService& db_;

    QLineEdit* search_bar_ = nullptr;
    QFrame* table_container_ = nullptr;
    QTableWidget* table_ = nullptr;
    VaultActions* actions_ = nullptr;

    // The records of the query that built the table, by row: a row's buttons are bound to these
    // values when they are made. Buttons exist only for shown rows in or near the viewport, since
    // thousands of cell widgets cost seconds and hundreds of megabytes; they are made as rows
    // scroll into view, and a bounded number of them outlive their row leaving it.
    std::vector<VaultItem> bound_rows_;
    std::vector<int> rows_with_buttons_;
    // The service and account cells' texts, lower-cased, by row: what the search compares.
    std::vector<std::array<QString, 2>> lowered_cells_;
    bool rebuilding_ = false;
    // The file's change counter when the table was last built.
    std::optional<quint32> built_counter_;
    RecordOrder order_;
};

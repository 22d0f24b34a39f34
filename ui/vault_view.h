#pragma once

#include "core/database.h"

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
class QFrame;
class QLineEdit;
class QPoint;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The credential table of the unlocked user with search, add, edit, delete, copy and the audit.
//
// Table row r always shows the r-th record of get_vault_items. Clicks, the context menu and the
// search query the database again and take the record at the row's position; the only values
// kept from the query that built the table are those its row buttons are bound to.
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

    QLineEdit* search_bar() const { return search_bar_; }
    QFrame* table_container() const { return table_container_; }
    QTableWidget* table() const { return table_; }
    VaultActions& actions() const { return *actions_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void init_ui();
    void _fill_row(int row, const VaultItem& item, const QBrush& dim);
    void _on_item_changed(QTableWidgetItem* item);
    QWidget* _action_cell(const VaultItem& item);
    QPushButton* _act_btn(const QString& icon, const QString& tip, std::function<void()> cb);
    void _sync_action_cells();
    void _open_record_at(int row);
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
};

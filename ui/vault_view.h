#pragma once

#include "core/search/record_order.h"
#include "core/storage/database_service.h"
#include "ui/row_actions_delegate.h"
#include "ui/vault_table_model.h"

#include <QString>
#include <QtGlobal>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CopyNotice;
class SignInActions;
class SignInRows;
class Vault;
class VaultActions;
class VaultSearch;
class SettingsService;
class QEvent;
class QKeyEvent;
class QFrame;
class QLineEdit;
class QModelIndex;
class QPoint;
class QTableView;
class QTimer;

// The credential table of the unlocked user with search, add, edit, delete, copy and the audit.
//
// The table shows a model of one listing of the user's records, of which the search chose the
// rows and a header click their order; every key, menu and button acts on the record its row
// shows, which the flow reads again by its id. A click selects a row, a double click or Return
// opens it. The listing is read anew after every write and whenever the file's change counter
// shows that someone wrote to it since; the search, the order and the selected record (by its
// id) hold through every new reading, and a record that is gone leaves nothing selected. The
// screen's keys work wherever the focus is in its window while it shows; what a copy did is said
// by a line under the table, which takes no focus.
class VaultView : public QWidget {
    Q_OBJECT

public:
    VaultView(std::shared_ptr<Vault> vault, SettingsService* settings_service = nullptr, QWidget* parent = nullptr);
    ~VaultView() override;

    // Reads the records anew; the search, the order and the selection stay.
    void refresh_table();
    // Shows the rows that match text. A large vault is searched in steps between which input is
    // handled; the table changes once the search is done, when search_finished is emitted.
    void filter_items(const QString& text);
    bool search_pending() const;
    // Reads the records anew when someone wrote to the file since they were read; the search,
    // the order and the selection stay. A failed read keeps the table; with an action named, the
    // person is told.
    void refresh_if_file_changed(const QString& action = {});
    // Empties the search field and the table: for the lock, after which the screen is never
    // shown again.
    void clear_session();

    void on_row_double_clicked(const QModelIndex& index);
    void show_context_menu(const QPoint& pos);

    // The id of the record that table row shows; nullopt outside the table.
    std::optional<qint64> id_at(int row) const;
    // The id of the selected record; nullopt when none is selected.
    std::optional<qint64> selected_id() const;

    // Sorts by the column of that header section (0 service, 1 account), or turns the order around
    // when it is already sorted by it; other sections leave the order as it is.
    void sort_by_section(int section);
    const RecordOrder& order() const;

    QLineEdit* search_bar() const { return search_bar_; }
    QFrame* table_container() const { return table_container_; }
    QTableView* table() const { return table_; }
    VaultTableModel* model() const { return model_; }
    RowActionsDelegate* row_actions() const { return row_actions_; }
    CopyNotice* copy_notice() const { return notice_; }
    VaultActions& actions() const { return *actions_; }
    SignInActions& sign_in_actions() const { return *sign_in_actions_; }
    SignInRows& sign_in_rows() const { return *sign_in_rows_; }

signals:
    void search_finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Coming back to the window re-reads a file changed meanwhile; a new application sheet
    // recolours the masked passwords.
    void changeEvent(QEvent* event) override;

private:
    void init_ui();
    // Reads the listing; on failure shows the box and keeps the rows the table has.
    bool _load_rows(const QString& action, VaultTableModel::Shown shown);
    // Reads the listing anew under the search in the field (silently when action is empty) and
    // then selects the record select when it is shown.
    bool _reload(const QString& action, std::optional<qint64> select = std::nullopt);
    // Lines the search up with a listing just read, and the bullets with the palette.
    void _rows_changed();
    // Searches for text; pick_first selects the first match when no shown record is selected.
    void _start_search(const QString& text, bool pick_first);
    void _select(qint64 id);
    // Runs a change of the model's rows, after which the selection is back on its record.
    void _keeping_selection(const std::function<void()>& change);
    void _continue_search();
    void _show_order();
    // The record that table row shows, read again by its id; when the file no longer holds it
    // as shown, the row's texts, so that the flow finds the difference and says so.
    std::optional<VaultItem> _record_at(int row);
    void _act_on_row(int row, void (VaultActions::*action)(const VaultItem&));
    void _sign_in_on_row(int row, void (SignInActions::*action)(const VaultItem&));
    void _sign_in_on_selected(void (SignInActions::*action)(const VaultItem&));
    void _on_row_button(int row, RowActionsDelegate::Button button);
    // The selected row's record, for the keys; nothing when no row is selected.
    void _act_on_selected(void (VaultActions::*action)(const VaultItem&));
    bool _table_key(const QKeyEvent& key);
    bool _search_key(const QKeyEvent& key);
    void _mark_current_row();

    std::shared_ptr<Vault> vault_;

    QLineEdit* search_bar_ = nullptr;
    QFrame* table_container_ = nullptr;
    QTableView* table_ = nullptr;
    RowActionsDelegate* row_actions_ = nullptr;
    VaultActions* actions_ = nullptr;
    VaultTableModel* model_ = nullptr;
    CopyNotice* notice_ = nullptr;
    QTimer* search_step_ = nullptr;
    std::unique_ptr<VaultSearch> search_;
    // What the search under way selects once it is done.
    bool pick_first_match_ = false;
    std::optional<qint64> select_after_search_;
    SignInActions* sign_in_actions_ = nullptr;
    std::unique_ptr<SignInRows> sign_in_rows_;
};

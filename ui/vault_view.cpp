#include "ui/vault_view.h"

#include "ui/vault_actions.h"

#include "core/auth.h"
#include "core/encryption.h"
#include "ui/error_dialog.h"
#include "ui/secret_field.h"
#include "ui/styles.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace {

constexpr int ACTIONS_COLUMN = 3;
// Room for the 40-pixel row buttons inside their 5-pixel margins.
constexpr int ROW_HEIGHT = 50;
// Row button cells kept at most, besides those of the rows in the viewport.
constexpr std::size_t KEPT_CELLS = 64;

const QString MASKED_PASSWORD = QStringLiteral("••••••••");

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

// Gives the actions cell widget the whole cell. The stock delegate fits a cell widget into the
// cell's text area, which the application sheet's 18-pixel item padding leaves 0 pixels high, so
// the row buttons would be neither visible nor clickable.
class WholeCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }
};

} // namespace

VaultView::VaultView(AuthService& auth_service, DatabaseService& db_service, SettingsService* settings_service,
                     QWidget* parent)
    : QWidget(parent), auth_(auth_service), db_(db_service),
      actions_(new VaultActions(auth_service, db_service, settings_service, this)) {
    connect(actions_, &VaultActions::records_changed, this, &VaultView::refresh_table);
    init_ui();
}

VaultView::~VaultView() {
    // The table, its scroll bar and its viewport still report while the children are torn down.
    disconnect(table_, nullptr, this, nullptr);
    disconnect(table_->verticalScrollBar(), nullptr, this, nullptr);
    table_->viewport()->removeEventFilter(this);
}

void VaultView::init_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(60, 60, 60, 60);
    layout->setSpacing(35);

    auto* header = new QVBoxLayout;
    header->addWidget(named_label(QStringLiteral("Credential Vault"), QStringLiteral("heading")));
    header->addWidget(
        named_label(QStringLiteral("Protected with military-grade AES-256-GCM encryption. All data stays local."),
                    QStringLiteral("detail_text")));
    layout->addLayout(header);

    search_bar_ = new QLineEdit;
    search_bar_->setPlaceholderText(QStringLiteral("🔍 Search by title, username, or notes..."));
    search_bar_->setClearButtonEnabled(true);
    search_bar_->setToolTip(QStringLiteral("Search (Ctrl+F); Escape clears the search"));
    search_bar_->installEventFilter(this);
    connect(search_bar_, &QLineEdit::textChanged, this, &VaultView::filter_items);

    auto* audit = new QPushButton(QStringLiteral("🛡️ Audit"));
    audit->setObjectName(QStringLiteral("secondary"));
    audit->setFixedWidth(130);
    connect(audit, &QPushButton::clicked, actions_, &VaultActions::run_audit);

    auto* add = new QPushButton(QStringLiteral("➕ Add New"));
    add->setObjectName(QStringLiteral("accent_btn"));
    add->setFixedWidth(150);
    add->setToolTip(QStringLiteral("Add a record (Ctrl+N)"));
    connect(add, &QPushButton::clicked, actions_, &VaultActions::show_add_dialog);

    auto* action_bar = new QHBoxLayout;
    action_bar->setSpacing(15);
    action_bar->addWidget(search_bar_, 4);
    action_bar->addWidget(audit, 1);
    action_bar->addWidget(add, 1);
    layout->addLayout(action_bar);

    table_container_ = new QFrame;
    table_container_->setObjectName(QStringLiteral("card"));
    auto* card_layout = new QVBoxLayout(table_container_);
    card_layout->setContentsMargins(5, 5, 5, 5);

    table_ = new QTableWidget(0, 4);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("SERVICE"), QStringLiteral("ACCOUNT"), QStringLiteral("PASSWORD"), QStringLiteral("ACTIONS")});
    QHeaderView* columns = table_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Stretch);
    columns->setSectionResizeMode(ACTIONS_COLUMN, QHeaderView::Fixed);
    columns->resizeSection(ACTIONS_COLUMN, 160);
    // The table's own sorting stays off: it would move items away from the records the rows are
    // bound to. A header click rebuilds the rows in the new order instead.
    columns->setSectionsClickable(true);
    connect(columns, &QHeaderView::sectionClicked, this, &VaultView::sort_by_section);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    table_->setItemDelegateForColumn(ACTIONS_COLUMN, new WholeCellDelegate(table_));
    table_->setShowGrid(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells only show the file: a text typed into one would never be saved, yet the search
    // would match it. Tab leaves the table instead of walking its cells.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->installEventFilter(this);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    card_layout->addWidget(table_);
    layout->addWidget(table_container_);

    connect(table_, &QTableWidget::customContextMenuRequested, this, &VaultView::show_context_menu);
    connect(table_, &QTableWidget::itemDoubleClicked, this, &VaultView::on_row_double_clicked);
    connect(table_, &QTableWidget::cellClicked, this, &VaultView::on_cell_clicked);

    // Row buttons follow the viewport: scrolling, a new row count and a resize bring rows into view.
    QScrollBar* scroll = table_->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this, &VaultView::_sync_action_cells);
    connect(scroll, &QScrollBar::rangeChanged, this, &VaultView::_sync_action_cells);
    table_->viewport()->installEventFilter(this);

    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* key = new QShortcut(keys, this, slot);
        key->setContext(Qt::WidgetWithChildrenShortcut);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        search_bar_->setFocus(Qt::ShortcutFocusReason);
        search_bar_->selectAll();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { actions_->show_add_dialog(); });

    refresh_table();
}

bool VaultView::eventFilter(QObject* watched, QEvent* event) {
    // The search field reports before the table exists.
    if (!table_)
        return QWidget::eventFilter(watched, event);
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        _sync_action_cells();
    if (watched == table_ && event->type() == QEvent::FocusIn)
        _mark_current_row();
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == search_bar_ && key->key() == Qt::Key_Escape && !search_bar_->text().isEmpty()) {
            search_bar_->clear();
            return true;
        }
        if (watched == table_ && _table_key(*key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool VaultView::_table_key(const QKeyEvent& key) {
    using Action = void (VaultActions::*)(const VaultItem&);
    Action action = nullptr;
    if (key.matches(QKeySequence::Copy))
        action = &VaultActions::copy_password;
    else if (key.key() == Qt::Key_B && key.modifiers() == Qt::ControlModifier)
        action = &VaultActions::copy_account;
    else if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && key.modifiers() == Qt::NoModifier)
        action = &VaultActions::show_edit_dialog;
    else if (key.key() == Qt::Key_Delete && key.modifiers() == Qt::NoModifier)
        action = &VaultActions::delete_item;
    if (!action)
        return false;
    // Taken even without a selected row: the table would otherwise copy the bullets of the
    // password cell.
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        _act_on_row(selected.first().row(), action);
    return true;
}

void VaultView::_mark_current_row() {
    // The sheet draws no focus frame; a selected row is what shows where the keys will act.
    if (table_->selectionModel()->hasSelection())
        return;
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (!table_->isRowHidden(row)) {
            table_->selectRow(row);
            return;
        }
    }
}

void VaultView::_act_on_row(int row, void (VaultActions::*action)(const VaultItem&)) {
    if (row < 0 || row >= static_cast<int>(bound_rows_.size()))
        return;
    // A copy: the flow may run windows during which the table is rebuilt.
    const VaultItem shown = bound_rows_[static_cast<std::size_t>(row)];
    (actions_->*action)(shown);
    refresh_if_file_changed();
}

void VaultView::refresh_if_file_changed(const QString& action) {
    const std::optional<qint64> user_id = auth_.current_user_id();
    if (!user_id || !auth_.is_authenticated())
        return;
    // Read before the query, as in refresh_table.
    const std::optional<quint32> counter = db_.file_change_counter();
    if (counter == built_counter_)
        return;
    std::optional<std::vector<VaultItem>> items;
    if (!action.isEmpty()) {
        items = _query_items(action);
    } else {
        // Unasked for, so unannounced: the next action on a row reads that record and reports.
        try {
            items = db_.get_vault_items(*user_id);
        } catch (const std::exception&) {
        }
    }
    // A failed read keeps the rows shown: every action re-reads its record by id anyway.
    if (!items)
        return;
    built_counter_ = counter;
    _fill_table(std::move(*items));
}

void VaultView::changeEvent(QEvent* event) {
    // Coming back from another program, perhaps one that wrote to the vault.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh_if_file_changed();
    QWidget::changeEvent(event);
}

void VaultView::clear_session() {
    {
        const QSignalBlocker quiet(search_bar_);
        SecretField::wipe(search_bar_);
    }
    rows_with_buttons_.clear();
    table_->setRowCount(0);
    bound_rows_.clear();
    lowered_cells_.clear();
}

std::optional<std::vector<VaultItem>> VaultView::_query_items(const QString& action) {
    std::vector<VaultItem> items;
    const std::optional<qint64> user_id = auth_.current_user_id();
    if (!user_id)
        return items;
    if (!ErrorDialog::guard(this, action, [&] { items = db_.get_vault_items(*user_id); }))
        return std::nullopt;
    return items;
}

void VaultView::refresh_table() {
    // Read before the query: a write in between makes the next check refresh once more rather
    // than miss it.
    built_counter_ = db_.file_change_counter();
    std::optional<std::vector<VaultItem>> items = _query_items(QStringLiteral("Loading the vault"));
    // After a failed query the table is emptied: what it showed may be gone.
    if (!items)
        items.emplace();
    _fill_table(std::move(*items));
}

void VaultView::sort_by_section(int section) {
    if (section == 0)
        order_.toggle(RecordOrder::Column::Service);
    else if (section == 1)
        order_.toggle(RecordOrder::Column::Account);
    // The header flips its indicator on any click; it must show the order the rows have.
    _show_sort_indicator();
    if (section > 1)
        return;
    std::optional<qint64> selected;
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (!rows.isEmpty() && rows.first().row() < static_cast<int>(bound_rows_.size()))
        selected = bound_rows_[static_cast<std::size_t>(rows.first().row())].id;

    // The rows already read, in the new order: sorting reads nothing from the file.
    _fill_table(std::move(bound_rows_));
    if (!search_bar_->text().isEmpty())
        filter_items(search_bar_->text());
    // The record that was selected stays selected, wherever it went.
    for (int row = 0; selected && row < table_->rowCount(); ++row) {
        if (bound_rows_[static_cast<std::size_t>(row)].id == *selected) {
            table_->selectRow(row);
            table_->scrollToItem(table_->item(row, 0));
            break;
        }
    }
}

void VaultView::_show_sort_indicator() {
    QHeaderView* columns = table_->horizontalHeader();
    const RecordOrder::Column column = order_.column();
    columns->setSortIndicatorShown(column != RecordOrder::Column::Stored);
    if (column != RecordOrder::Column::Stored)
        columns->setSortIndicator(column == RecordOrder::Column::Service ? 0 : 1, order_.direction());
}

void VaultView::_fill_table(std::vector<VaultItem> items) {
    const bool by_service = order_.column() == RecordOrder::Column::Service;
    const std::vector<std::size_t> positions = order_.arrange(items.size(), [&](std::size_t i) {
        return by_service ? items[i].title : items[i].username.value_or(QString());
    });
    std::vector<VaultItem> ordered;
    ordered.reserve(items.size());
    for (std::size_t position : positions)
        ordered.push_back(std::move(items[position]));
    items = std::move(ordered);

    // One row count and one pass of items, without a repaint or a signal per cell.
    rebuilding_ = true;
    table_->setUpdatesEnabled(false);
    {
        const QSignalBlocker blocker(table_);
        table_->setRowCount(0);
        rows_with_buttons_.clear();
        bound_rows_ = std::move(items);
        lowered_cells_.assign(bound_rows_.size(), {});
        table_->setRowCount(static_cast<int>(bound_rows_.size()));
        // Read from the palette now, so rows built after a theme change take its colour.
        const QBrush dim{QColor(StyleRes::TEXT_DIM)};
        // Each new item would report a change of its cell; the whole table is repainted anyway.
        const QSignalBlocker quiet_model(table_->model());
        for (int row = 0; row < table_->rowCount(); ++row)
            _fill_row(row, bound_rows_[static_cast<std::size_t>(row)], dim);
    }
    table_->setUpdatesEnabled(true);
    rebuilding_ = false;
    // Scroll range and offset now, not at the next event: the buttons are placed from them.
    table_->doItemsLayout();
    _sync_action_cells();
}

void VaultView::_fill_row(int row, const VaultItem& item, const QBrush& dim) {
    const QString username = item.username.value_or(QString());
    table_->setItem(row, 0, new QTableWidgetItem(item.title));
    table_->setItem(row, 1, new QTableWidgetItem(username));
    lowered_cells_[static_cast<std::size_t>(row)] = {item.title.toLower(), username.toLower()};
    auto* masked = new QTableWidgetItem(MASKED_PASSWORD);
    masked->setForeground(dim);
    masked->setTextAlignment(Qt::AlignCenter);
    table_->setItem(row, 2, masked);
}

QWidget* VaultView::_action_cell(const VaultItem& item) {
    auto* cell = new QWidget(table_->viewport());
    cell->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(10);
    const auto run = [this, item](void (VaultActions::*action)(const VaultItem&)) {
        return [this, item, action] {
            (actions_->*action)(item);
            refresh_if_file_changed();
        };
    };
    layout->addWidget(
        _act_btn(QStringLiteral("📋"), QStringLiteral("Copy password (Ctrl+C)"), run(&VaultActions::copy_password)));
    layout->addWidget(
        _act_btn(QStringLiteral("✏️"), QStringLiteral("Edit (Return)"), run(&VaultActions::show_edit_dialog)));
    layout->addWidget(
        _act_btn(QStringLiteral("🗑️"), QStringLiteral("Delete (Delete)"), run(&VaultActions::delete_item)));
    return cell;
}

QPushButton* VaultView::_act_btn(const QString& icon, const QString& tip, std::function<void()> cb) {
    auto* button = new QPushButton(icon);
    button->setToolTip(tip);
    button->setFixedSize(40, 40);
    button->setObjectName(QStringLiteral("secondary"));
    connect(button, &QPushButton::clicked, this, std::move(cb));
    return button;
}

void VaultView::_sync_action_cells() {
    if (rebuilding_)
        return;
    // The rows reaching into the viewport, partly shown ones included; none when no row shows.
    const int low = table_->rowAt(0);
    int high = -1;
    if (low >= 0) {
        const int bottom = table_->viewport()->height() - 1;
        high = bottom > 0 ? table_->rowAt(bottom) : low;
        // No row at the bottom edge: the shown rows end inside the viewport.
        if (high < 0)
            high = table_->rowCount() - 1;
    }
    for (int row = std::max(low, 0); row <= high; ++row) {
        if (!table_->isRowHidden(row) && !table_->cellWidget(row, ACTIONS_COLUMN)) {
            table_->setCellWidget(row, ACTIONS_COLUMN, _action_cell(bound_rows_[static_cast<std::size_t>(row)]));
            rows_with_buttons_.push_back(row);
        }
    }

    // Cells of rows that scrolled away or were hidden by the search stay for a while, since
    // people scroll back and retype; beyond the limit the farthest ones go.
    if (rows_with_buttons_.size() <= KEPT_CELLS)
        return;
    const auto distance = [&](int row) { return row < low ? low - row : row > high ? row - high : 0; };
    std::sort(rows_with_buttons_.begin(), rows_with_buttons_.end(),
              [&](int a, int b) { return distance(a) < distance(b); });
    while (rows_with_buttons_.size() > KEPT_CELLS && distance(rows_with_buttons_.back()) > 0) {
        const int row = rows_with_buttons_.back();
        rows_with_buttons_.pop_back();
        QWidget* cell = table_->cellWidget(row, ACTIONS_COLUMN);
        cell->hide();
        table_->removeCellWidget(row, ACTIONS_COLUMN);
    }
}

void VaultView::filter_items(const QString& text) {
    // Results come from the file as it is, and the notes compared are those of the rows shown.
    refresh_if_file_changed(QStringLiteral("Searching the vault"));
    const QString needle = text.toLower();
    const SecureBytes* key = auth_.get_session_key();

    table_->setUpdatesEnabled(false);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto at = static_cast<std::size_t>(row);
        const std::array<QString, 2>& shown = lowered_cells_[at];
        bool match = needle.isEmpty() || shown[0].contains(needle) || shown[1].contains(needle);
        if (!match) {
            std::optional<QString> notes = EncryptionService::decrypt(bound_rows_[at].notes_encrypted, key);
            if (notes && !notes->isEmpty()) {
                // Lower-cased in its own buffer, so only one copy of the notes needs wiping.
                QString lowered = std::move(*notes).toLower();
                match = lowered.contains(needle);
                SecretField::wipe(lowered);
            }
        }
        table_->setRowHidden(row, !match);
    }
    table_->setUpdatesEnabled(true);
    table_->doItemsLayout();
    _sync_action_cells();
}

void VaultView::on_row_double_clicked(QTableWidgetItem* item) {
    if (item)
        _act_on_row(item->row(), &VaultActions::show_edit_dialog);
}

void VaultView::on_cell_clicked(int row, int) {
    _act_on_row(row, &VaultActions::show_edit_dialog);
}

void VaultView::show_context_menu(const QPoint& pos) {
    // The actions column holds a widget and no item, and nothing lies below the last row.
    const QTableWidgetItem* cell = table_->itemAt(pos);
    if (!cell)
        return;
    const int row = cell->row();
    const std::optional<qint64> user_id = auth_.current_user_id();

    auto* menu = new QMenu(this);
    menu->setStyleSheet(StyleRes::GLOBAL_STYLE);
    using Flow = void (VaultActions::*)(const VaultItem&);
    // The keys after the tab are shown at the right of each entry; they are no shortcuts of the
    // menu, where Return and Delete must keep their usual meaning.
    const std::array<std::pair<QAction*, Flow>, 4> choices = {{
        {menu->addAction(QStringLiteral("📋 Copy Password\tCtrl+C")), &VaultActions::copy_password},
        {menu->addAction(QStringLiteral("👤 Copy Account\tCtrl+B")), &VaultActions::copy_account},
        {menu->addAction(QStringLiteral("✏️ Edit Record\tReturn")), &VaultActions::show_edit_dialog},
        {menu->addAction(QStringLiteral("🗑️ Delete Record\tDelete")), &VaultActions::delete_item},
    }};
    QPointer<QMenu> alive(menu);
    const QAction* chosen = menu->exec(table_->viewport()->mapToGlobal(pos));
    if (!alive)
        return;
    delete menu;
    // A lock closes the menu; nothing is done for a vault that is no longer open.
    if (!chosen || !actions_->still_unlocked(user_id))
        return;
    for (const auto& [action, flow] : choices)
        if (action == chosen)
            _act_on_row(row, flow);
}

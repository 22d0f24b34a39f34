#include "ui/vault_view.h"

#include "ui/vault_actions.h"

#include "core/search/shown_text.h"
#include "core/search/vault_search.h"
#include "core/vault.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/secret_field.h"
#include "ui/styles.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QDeadlineTimer>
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
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <limits>
#include <utility>

namespace {

constexpr int ACTIONS_COLUMN = 3;
// Room for the 40-pixel row buttons inside their 5-pixel margins.
constexpr int ROW_HEIGHT = 50;
// Rows with items and buttons kept at most, besides those in the viewport.
constexpr std::size_t KEPT_ROWS = 64;
// The search's share of one turn of the event loop: with the event that started it and the
// repaint, a turn stays within a frame, so typing never waits for the search.
constexpr int SEARCH_STEP_MS = 8;
// Which table row a row button belongs to; the record comes from the row when it is clicked.
constexpr const char* ROW_PROPERTY = "table_row";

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

VaultView::VaultView(std::shared_ptr<Vault> vault, SettingsService* settings_service, QWidget* parent)
    : QWidget(parent), vault_(std::move(vault)), actions_(new VaultActions(vault_, settings_service, this)),
      search_(std::make_unique<VaultSearch>(*vault_)) {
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
    // The placeholder is cut short with an ellipsis where the window is narrow; the whole hint stays
    // one hover away, with the keys that work in the field.
    search_bar_->setToolTip(search_bar_->placeholderText() +
                            QStringLiteral("\nSearch (Ctrl+F); Escape clears the search"));
    search_bar_->installEventFilter(this);
    connect(search_bar_, &QLineEdit::textChanged, this, &VaultView::filter_items);

    auto* audit = new QPushButton(QStringLiteral("🛡️ Audit"));
    audit->setObjectName(QStringLiteral("secondary"));
    Fit::fixed_width(audit, 130);
    connect(audit, &QPushButton::clicked, actions_, &VaultActions::run_audit);

    auto* add = new QPushButton(QStringLiteral("➕ Add New"));
    add->setObjectName(QStringLiteral("accent_btn"));
    Fit::fixed_width(add, 150);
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
    // The table's own sorting stays off: it would move items away from the records the rows
    // show. A header click orders the shown positions instead.
    columns->setSectionsClickable(true);
    connect(columns, &QHeaderView::sectionClicked, this, &VaultView::sort_by_section);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    table_->setItemDelegateForColumn(ACTIONS_COLUMN, new WholeCellDelegate(table_));
    table_->setShowGrid(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells only show the file: a text typed into one would never be saved, yet the search
    // would match it. Tab leaves the table instead of walking its cells.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->installEventFilter(this);
    card_layout->addWidget(table_);
    layout->addWidget(table_container_);

    connect(table_, &QTableWidget::customContextMenuRequested, this, &VaultView::show_context_menu);
    connect(table_, &QTableWidget::itemDoubleClicked, this, &VaultView::on_row_double_clicked);
    connect(table_, &QTableWidget::cellClicked, this, &VaultView::on_cell_clicked);

    // Row buttons follow the viewport: scrolling, a new row count and a resize bring rows into view.
    QScrollBar* scroll = table_->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this, &VaultView::_bind_rows);
    connect(scroll, &QScrollBar::rangeChanged, this, &VaultView::_bind_rows);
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

    search_step_ = new QTimer(this);
    search_step_->setSingleShot(true);
    search_step_->setInterval(0);
    connect(search_step_, &QTimer::timeout, this, &VaultView::_continue_search);

    refresh_table();
}

bool VaultView::eventFilter(QObject* watched, QEvent* event) {
    // The search field reports before the table exists.
    if (!table_)
        return QWidget::eventFilter(watched, event);
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        _bind_rows();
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
    if (!table_->selectionModel()->hasSelection() && table_->rowCount() > 0)
        table_->selectRow(0);
}

void VaultView::changeEvent(QEvent* event) {
    // Coming back from another program, perhaps one that wrote to the vault.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh_if_file_changed();
    // A new theme is in force by the time its sheet arrives; dark bullets kept on a light table
    // (or light ones on a dark table) could not be read.
    if (event->type() == QEvent::StyleChange && masked_colour_ != StyleRes::palette_in_force().text_dim)
        _recolour_masked();
    QWidget::changeEvent(event);
}

void VaultView::_recolour_masked() {
    masked_colour_ = StyleRes::palette_in_force().text_dim;
    const QBrush dim{QColor(masked_colour_)};
    const QSignalBlocker quiet_model(table_->model());
    for (int row = 0; row < table_->rowCount(); ++row)
        if (QTableWidgetItem* masked = table_->item(row, 2))
            masked->setForeground(dim);
    table_->viewport()->update();
}

void VaultView::clear_session() {
    {
        const QSignalBlocker quiet(search_bar_);
        SecretField::wipe(search_bar_);
    }
    search_step_->stop();
    table_->setRowCount(0);
    // Released, not only emptied: a retired screen waits for its deletion holding nothing, which
    // at a hundred thousand records is tens of megabytes.
    bound_rows_ = {};
    bound_position_ = {};
    shown_ = {};
    arranged_ = {};
    rank_ = {};
    listing_ = {};
    search_->reset(listing_.rows);
}

void VaultView::refresh_if_file_changed(const QString& action) {
    if (!vault_->is_unlocked() || !vault_->changed_since(listing_))
        return;
    bool loaded = false;
    if (!action.isEmpty()) {
        loaded = _load_rows(action);
    } else {
        // Unasked for, so unannounced: the next action on a row reads that record and reports.
        try {
            vault_->reread(listing_);
            _rows_changed();
            loaded = true;
        } catch (const std::exception&) {
        }
    }
    if (loaded)
        _show_all_rows();
}

bool VaultView::_load_rows(const QString& action) {
    if (!ErrorDialog::guard(this, action, [&] { vault_->reread(listing_); }))
        return false;
    _rows_changed();
    return true;
}

void VaultView::_rows_changed() {
    search_step_->stop();
    search_->reset(listing_.rows);
    // Opened on threads of their own while the person looks at the table, the notes are ready
    // by the time a search needs them.
    if (vault_->is_unlocked())
        search_->prepare();
    // Positions name other records in a new listing: every bound row is filled again.
    std::fill(bound_position_.begin(), bound_position_.end(), -1);
    _arrange();
}

void VaultView::_arrange() {
    const bool by_service = order_.column() == RecordOrder::Column::Service;
    arranged_ = order_.arrange(listing_.rows.size(), [&](std::size_t i) {
        return by_service ? listing_.rows[i].title : listing_.rows[i].username.value_or(QString());
    });
    rank_.resize(arranged_.size());
    for (std::size_t place = 0; place < arranged_.size(); ++place)
        rank_[arranged_[place]] = place;
}

void VaultView::sort_by_section(int section) {
    if (section == 0)
        order_.toggle(RecordOrder::Column::Service);
    else if (section == 1)
        order_.toggle(RecordOrder::Column::Account);
    // The header flips its indicator on any click; it must show the order the rows have.
    QHeaderView* columns = table_->horizontalHeader();
    const RecordOrder::Column column = order_.column();
    columns->setSortIndicatorShown(column != RecordOrder::Column::Stored);
    if (column != RecordOrder::Column::Stored)
        columns->setSortIndicator(column == RecordOrder::Column::Service ? 0 : 1, order_.direction());
    if (section > 1)
        return;
    // The rows already read and shown, in the new order: sorting reads nothing and keeps the
    // search's choice of rows.
    _arrange();
    std::vector<std::size_t> shown = shown_;
    _order_positions(shown);
    _show_rows(std::move(shown));
}

void VaultView::_order_positions(std::vector<std::size_t>& positions) const {
    if (order_.column() != RecordOrder::Column::Stored)
        std::sort(positions.begin(), positions.end(),
                  [this](std::size_t a, std::size_t b) { return rank_[a] < rank_[b]; });
}

void VaultView::refresh_table() {
    // After a failed read the table is emptied rather than left stale.
    if (!_load_rows(QStringLiteral("Loading the vault"))) {
        listing_ = {};
        _rows_changed();
    }
    _show_all_rows();
}

void VaultView::_show_all_rows() {
    shown_ = arranged_;

    rebuilding_ = true;
    table_->setUpdatesEnabled(false);
    // Dropping every row takes its items and buttons with it.
    table_->setRowCount(0);
    bound_rows_.clear();
    bound_position_.assign(shown_.size(), -1);
    table_->setRowCount(static_cast<int>(shown_.size()));
    table_->setUpdatesEnabled(true);
    rebuilding_ = false;
    // Scroll range and offset now, not at the next event: the rows are bound from them.
    table_->doItemsLayout();
    _bind_rows();
}

bool VaultView::search_pending() const {
    return search_step_->isActive();
}

void VaultView::filter_items(const QString& text) {
    // Someone wrote to the file since the rows were read: search what it holds now.
    if (!vault_->is_unlocked())
        return;
    if (vault_->changed_since(listing_) && !_load_rows(QStringLiteral("Searching the vault")))
        return;
    search_->start(text);
    _continue_search();
}

void VaultView::_continue_search() {
    // Locked meanwhile: the notes are gone with the key, and the table is never shown again.
    if (!vault_->is_unlocked())
        return;
    bool done = false;
    if (!ErrorDialog::guard(this, QStringLiteral("Searching the vault"),
                            [&] { done = search_->run(QDeadlineTimer(SEARCH_STEP_MS)); }))
        return;
    if (!done) {
        search_step_->start();
        return;
    }
    _show_matches();
    emit search_finished();
}

void VaultView::_show_matches() {
    std::vector<std::size_t> matches = search_->matches();
    _order_positions(matches);
    _show_rows(std::move(matches));
}

void VaultView::_show_rows(std::vector<std::size_t> positions) {
    const std::optional<qint64> current = id_at(table_->currentRow());
    shown_ = std::move(positions);
    const int count = static_cast<int>(shown_.size());

    rebuilding_ = true;
    table_->setUpdatesEnabled(false);
    if (count != table_->rowCount()) {
        // Rows past the new end go with their items and buttons.
        table_->setRowCount(count);
        bound_position_.resize(shown_.size(), -1);
        std::erase_if(bound_rows_, [count](int row) { return row >= count; });
    }
    for (int row : bound_rows_)
        _fill_row(row);
    table_->clearSelection();
    table_->setUpdatesEnabled(true);
    rebuilding_ = false;
    table_->doItemsLayout();
    _bind_rows();

    // The selection follows its record, never stays on a row that now shows another one.
    if (current) {
        for (int row = 0; row < count; ++row) {
            if (listing_.rows[shown_[static_cast<std::size_t>(row)]].id == *current) {
                table_->selectRow(row);
                break;
            }
        }
    }
}

std::optional<qint64> VaultView::id_at(int row) const {
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return std::nullopt;
    return listing_.rows[shown_[static_cast<std::size_t>(row)]].id;
}

void VaultView::_fill_row(int row) {
    const std::size_t position = shown_[static_cast<std::size_t>(row)];
    std::ptrdiff_t& bound = bound_position_[static_cast<std::size_t>(row)];
    if (bound == static_cast<std::ptrdiff_t>(position))
        return;
    bound = static_cast<std::ptrdiff_t>(position);
    const VaultListing& record = listing_.rows[position];
    const QString title = ShownText::elided(record.title, ShownText::CELL_CHARACTERS);
    const QString username = ShownText::elided(record.username.value_or(QString()), ShownText::CELL_CHARACTERS);
    if (QTableWidgetItem* title_item = table_->item(row, 0)) {
        title_item->setText(title);
        table_->item(row, 1)->setText(username);
        return;
    }
    table_->setItem(row, 0, new QTableWidgetItem(title));
    table_->setItem(row, 1, new QTableWidgetItem(username));
    auto* masked = new QTableWidgetItem(MASKED_PASSWORD);
    // The colour of the theme in force, which the table's sheet belongs to.
    masked_colour_ = StyleRes::palette_in_force().text_dim;
    masked->setForeground(QBrush(QColor(masked_colour_)));
    masked->setTextAlignment(Qt::AlignCenter);
    table_->setItem(row, 2, masked);
}

QWidget* VaultView::_action_cell(int row) {
    auto* cell = new QWidget(table_->viewport());
    cell->setProperty(ROW_PROPERTY, row);
    // Transparent through a rule of the application sheet: a sheet of the cell's own would reach
    // its buttons too and wipe out their look.
    cell->setObjectName(QStringLiteral("row_actions"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(10);
    // Each button asks at the click which record its row shows by then.
    const auto run = [this, cell](void (VaultActions::*action)(const VaultItem&)) {
        return [this, cell, action] { _act_on_row(cell->property(ROW_PROPERTY).toInt(), action); };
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
    // Without the button padding the icon fits into its 40 pixels.
    button->setProperty("compact", true);
    // Not a tab stop: the table's own keys do what the row buttons do, and Tab leaves the table
    // instead of walking three buttons per row.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, std::move(cb));
    return button;
}

void VaultView::_bind_rows() {
    if (rebuilding_)
        return;
    // The rows reaching into the viewport, partly shown ones included; none when no row shows.
    const int low = table_->rowAt(0);
    int high = -1;
    if (low >= 0) {
        const int bottom = table_->viewport()->height() - 1;
        high = bottom > 0 ? table_->rowAt(bottom) : low;
        // No row at the bottom edge: the rows end inside the viewport.
        if (high < 0)
            high = table_->rowCount() - 1;
    }
    for (int row = std::max(low, 0); row <= high; ++row) {
        _fill_row(row);
        if (!table_->cellWidget(row, ACTIONS_COLUMN)) {
            table_->setCellWidget(row, ACTIONS_COLUMN, _action_cell(row));
            bound_rows_.push_back(row);
        }
    }

    if (bound_rows_.size() <= KEPT_ROWS)
        return;
    // Beyond the limit the rows farthest from the viewport lose their items and buttons.
    const auto distance = [&](int row) { return row < low ? low - row : row > high ? row - high : 0; };
    std::sort(bound_rows_.begin(), bound_rows_.end(), [&](int a, int b) { return distance(a) < distance(b); });
    while (bound_rows_.size() > KEPT_ROWS && distance(bound_rows_.back()) > 0) {
        const int row = bound_rows_.back();
        bound_rows_.pop_back();
        bound_position_[static_cast<std::size_t>(row)] = -1;
        QWidget* cell = table_->cellWidget(row, ACTIONS_COLUMN);
        cell->hide();
        table_->removeCellWidget(row, ACTIONS_COLUMN);
        for (int column = 0; column < ACTIONS_COLUMN; ++column)
            delete table_->takeItem(row, column);
    }
}

std::optional<VaultItem> VaultView::_record_at(int row) {
    const std::optional<qint64> id = id_at(row);
    if (!id || !vault_->is_unlocked())
        return std::nullopt;
    const VaultListing& listed = listing_.rows[shown_[static_cast<std::size_t>(row)]];
    VaultItem shown{listed.id,
                    listed.title,
                    listed.username,
                    std::nullopt,
                    listed.notes_encrypted ? std::optional<QString>(QString::fromUtf8(*listed.notes_encrypted))
                                           : std::nullopt,
                    std::nullopt,
                    std::nullopt};
    // A failed read is the flow's to report, when it reads the record itself.
    try {
        std::optional<VaultItem> now = vault_->record(*id);
        // The listing keeps the sealed notes as stored bytes.
        const bool same_notes = now && now->notes_encrypted.has_value() == listed.notes_encrypted.has_value() &&
                                (!listed.notes_encrypted || now->notes_encrypted->toUtf8() == *listed.notes_encrypted);
        if (now && now->title == shown.title && now->username == shown.username && same_notes)
            return now;
    } catch (const std::exception&) {
    }
    return shown;
}

void VaultView::_act_on_row(int row, void (VaultActions::*action)(const VaultItem&)) {
    const std::optional<VaultItem> shown = _record_at(row);
    if (!shown)
        return;
    (actions_->*action)(*shown);
    refresh_if_file_changed();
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

    auto* menu = new QMenu(this);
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
    if (!chosen || !actions_->still_unlocked())
        return;
    for (const auto& [action, flow] : choices)
        if (action == chosen)
            _act_on_row(row, flow);
}

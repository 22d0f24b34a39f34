#include "ui/vault_view.h"

#include "ui/vault_actions.h"

#include "core/auth.h"
#include "core/encryption.h"
#include "ui/error_dialog.h"
#include "ui/styles.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int ACTIONS_COLUMN = 3;
// Room for the 40-pixel row buttons inside their 5-pixel margins.
constexpr int ROW_HEIGHT = 50;
// Row button cells kept at most, besides those of the rows in the viewport.
constexpr std::size_t KEPT_CELLS = 64;

const QString MASKED_PASSWORD = QStringLiteral("••••••••");

// Overwrites a decrypted secret held only here. A copy that shares the buffer (the clipboard's,
// a line edit's) makes the fill detach, so the owner of that copy keeps its text.
void wipe(QString& secret) {
    secret.fill(QChar(u'\0'));
}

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
    connect(search_bar_, &QLineEdit::textChanged, this, &VaultView::filter_items);

    auto* audit = new QPushButton(QStringLiteral("🛡️ Audit"));
    audit->setObjectName(QStringLiteral("secondary"));
    audit->setFixedWidth(130);
    connect(audit, &QPushButton::clicked, actions_, &VaultActions::run_audit);

    auto* add = new QPushButton(QStringLiteral("➕ Add New"));
    add->setObjectName(QStringLiteral("accent_btn"));
    add->setFixedWidth(150);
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
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    table_->setItemDelegateForColumn(ACTIONS_COLUMN, new WholeCellDelegate(table_));
    table_->setShowGrid(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    card_layout->addWidget(table_);
    layout->addWidget(table_container_);

    connect(table_, &QTableWidget::customContextMenuRequested, this, &VaultView::show_context_menu);
    connect(table_, &QTableWidget::itemDoubleClicked, this, &VaultView::on_row_double_clicked);
    connect(table_, &QTableWidget::cellClicked, this, &VaultView::on_cell_clicked);
    // A cell edited in place changes what the search compares against.
    connect(table_, &QTableWidget::itemChanged, this, &VaultView::_on_item_changed);

    // Row buttons follow the viewport: scrolling, a new row count and a resize bring rows into view.
    QScrollBar* scroll = table_->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this, &VaultView::_sync_action_cells);
    connect(scroll, &QScrollBar::rangeChanged, this, &VaultView::_sync_action_cells);
    table_->viewport()->installEventFilter(this);

    refresh_table();
}

bool VaultView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::Resize)
        _sync_action_cells();
    return QWidget::eventFilter(watched, event);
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
    std::optional<std::vector<VaultItem>> items = _query_items(QStringLiteral("Loading the vault"));
    // After a failed query the table is emptied rather than left stale: a stale row would map
    // clicks to whatever record now holds its position.
    if (!items)
        items.emplace();

    // One row count and one pass of items, without a repaint or a signal per cell.
    rebuilding_ = true;
    table_->setUpdatesEnabled(false);
    {
        const QSignalBlocker blocker(table_);
        table_->setRowCount(0);
        rows_with_buttons_.clear();
        bound_rows_ = std::move(*items);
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

void VaultView::_on_item_changed(QTableWidgetItem* item) {
    const int column = item->column();
    const auto row = static_cast<std::size_t>(item->row());
    if (column < 2 && row < lowered_cells_.size())
        lowered_cells_[row][static_cast<std::size_t>(column)] = item->text().toLower();
}

QWidget* VaultView::_action_cell(const VaultItem& item) {
    auto* cell = new QWidget(table_->viewport());
    cell->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(10);
    layout->addWidget(_act_btn(QStringLiteral("📋"), QStringLiteral("Copy"),
                               [this, pass_enc = item.password_encrypted] { actions_->copy_password(pass_enc); }));
    layout->addWidget(
        _act_btn(QStringLiteral("✏️"), QStringLiteral("Edit"), [this, item] { actions_->show_edit_dialog(item); }));
    layout->addWidget(_act_btn(QStringLiteral("🗑️"), QStringLiteral("Delete"),
                               [this, id = item.id] { actions_->delete_item(id); }));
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
    const QString needle = text.toLower();
    const std::optional<std::vector<VaultItem>> items = _query_items(QStringLiteral("Searching the vault"));
    if (!items)
        return;
    const SecureBytes* key = auth_.get_session_key();

    table_->setUpdatesEnabled(false);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const std::array<QString, 2>& shown = lowered_cells_[static_cast<std::size_t>(row)];
        bool match = needle.isEmpty() || shown[0].contains(needle) || shown[1].contains(needle);
        if (!match && row < static_cast<int>(items->size())) {
            std::optional<QString> notes =
                EncryptionService::decrypt((*items)[static_cast<std::size_t>(row)].notes_encrypted, key);
            if (notes && !notes->isEmpty()) {
                // Lower-cased in its own buffer, so only one copy of the notes needs wiping.
                QString lowered = std::move(*notes).toLower();
                match = lowered.contains(needle);
                wipe(lowered);
            }
        }
        table_->setRowHidden(row, !match);
    }
    table_->setUpdatesEnabled(true);
    table_->doItemsLayout();
    _sync_action_cells();
}

void VaultView::_open_record_at(int row) {
    std::optional<std::vector<VaultItem>> items = _query_items(QStringLiteral("Opening the record"));
    if (!items || row < 0 || row >= static_cast<int>(items->size()))
        return;
    const VaultItem record = std::move((*items)[static_cast<std::size_t>(row)]);
    items.reset();
    actions_->show_edit_dialog(record);
}

void VaultView::on_row_double_clicked(QTableWidgetItem* item) {
    if (item)
        _open_record_at(item->row());
}

void VaultView::on_cell_clicked(int row, int) {
    _open_record_at(row);
}

void VaultView::show_context_menu(const QPoint& pos) {
    // The actions column holds a widget and no item, and nothing lies below the last row.
    const QTableWidgetItem* cell = table_->itemAt(pos);
    if (!cell)
        return;
    const int row = cell->row();
    const std::optional<qint64> user_id = auth_.current_user_id();
    std::optional<std::vector<VaultItem>> items = _query_items(QStringLiteral("Opening the record"));
    if (!items || row >= static_cast<int>(items->size()))
        return;
    const VaultItem record = std::move((*items)[static_cast<std::size_t>(row)]);
    items.reset();

    enum { COPY, EDIT, DELETE };
    auto* menu = new QMenu(this);
    menu->setStyleSheet(StyleRes::GLOBAL_STYLE);
    const QList<QAction*> actions = {menu->addAction(QStringLiteral("📋 Copy Password")),
                                     menu->addAction(QStringLiteral("✏️ Edit Record")),
                                     menu->addAction(QStringLiteral("🗑️ Delete Record"))};
    QPointer<QMenu> alive(menu);
    const qsizetype choice = actions.indexOf(menu->exec(table_->viewport()->mapToGlobal(pos)));
    if (!alive)
        return;
    delete menu;
    if (choice < 0)
        return;

    if (!actions_->still_unlocked(user_id)) {
        actions_->tell_locked(choice == COPY ? QStringLiteral("nothing was copied")
                                             : QStringLiteral("nothing was changed"));
        return;
    }
    if (choice == COPY)
        actions_->copy_password(record.password_encrypted);
    else if (choice == EDIT)
        actions_->show_edit_dialog(record);
    else
        actions_->delete_item(record.id);
}

#include "ui/vault_view.h"

#include "ui/vault_actions.h"

#include "core/search/vault_search.h"
#include "core/vault.h"
#include "ui/copy_notice.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/secret_field.h"
#include "ui/service_cell_delegate.h"
#include "ui/sign_in_actions.h"
#include "ui/sign_in_rows.h"
#include "ui/style_res.h"
#include "ui/visible_codes.h"

#include <QAction>
#include <QColor>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <exception>
#include <utility>

namespace {

// The least height that holds the row buttons: as many rows as fit show at once.
constexpr int ROW_HEIGHT = RowActionsDelegate::CELL_HEIGHT;
// The bullets of the password column and the three row buttons need no more; the names take
// the rest, and grow and shrink with the window.
constexpr int PASSWORD_COLUMN_WIDTH = 110;
constexpr int CODE_COLUMN_WIDTH = 120;
// The search's share of one turn of the event loop: with the event that started it and the
// repaint, a turn stays within a frame, so typing never waits for the search.
constexpr int SEARCH_STEP_MS = 8;

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

} // namespace

VaultView::VaultView(std::shared_ptr<Vault> vault, SettingsService* settings_service, QWidget* parent)
    : QWidget(parent), vault_(std::move(vault)), actions_(new VaultActions(vault_, settings_service, this)),
      model_(new VaultTableModel(this)), search_(std::make_unique<VaultSearch>(*vault_)),
      sign_in_actions_(new SignInActions(vault_, settings_service, this)),
      sign_in_rows_(std::make_unique<SignInRows>(vault_)) {
    connect(actions_, &VaultActions::records_changed, this, &VaultView::refresh_table);
    connect(actions_, &VaultActions::record_saved, this, [this](qint64 id) { _reload(tr("Loading the vault"), id); });
    connect(sign_in_actions_, &SignInActions::records_changed, this, &VaultView::refresh_table);
    model_->set_sign_in(sign_in_rows_.get());
    init_ui();
}

VaultView::~VaultView() {
    // The table still reports while the children are torn down.
    disconnect(table_, nullptr, this, nullptr);
    table_->removeEventFilter(this);
    // The sign-in rows go before the model that reads them.
    model_->set_sign_in(nullptr);
}

void VaultView::init_ui() {
    // Tighter than the other screens: every pixel of height is another row of the table.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 16);
    layout->setSpacing(20);

    auto* header = new QVBoxLayout;
    header->addWidget(named_label(tr("Credential Vault"), QStringLiteral("heading")));
    header->addWidget(named_label(tr("Protected with military-grade AES-256-GCM encryption. All data stays local."),
                                  QStringLiteral("detail_text")));
    layout->addLayout(header);

    search_bar_ = new QLineEdit;
    search_bar_->setPlaceholderText(tr("🔍 Search by title, username, or notes..."));
    search_bar_->setClearButtonEnabled(true);
    search_bar_->setAccessibleName(tr("Search"));
    search_bar_->setAccessibleDescription(
        tr("Search by title, username, or notes. Ctrl+F comes here; Escape clears the search."));
    // The placeholder is cut short with an ellipsis where the window is narrow; the whole hint stays
    // one hover away, with the keys that work in the field.
    search_bar_->setToolTip(search_bar_->placeholderText() +
                            tr("\nSearch (Ctrl+F); Escape clears the search; Down goes to the table; "
                               "Ctrl+C copies the selected record's password"));
    search_bar_->installEventFilter(this);
    connect(search_bar_, &QLineEdit::textChanged, this, &VaultView::filter_items);

    auto* audit = new QPushButton(tr("🛡️ Audit"));
    audit->setObjectName(QStringLiteral("secondary"));
    Fit::fixed_width(audit, 130);
    audit->setAccessibleName(tr("Audit"));
    audit->setAccessibleDescription(tr("Find weak and reused passwords"));
    connect(audit, &QPushButton::clicked, actions_, &VaultActions::run_audit);

    auto* add = new QPushButton(tr("➕ Add New"));
    add->setObjectName(QStringLiteral("accent_btn"));
    Fit::fixed_width(add, 150);
    add->setAccessibleName(tr("Add New"));
    add->setToolTip(tr("Add a record (Ctrl+N)"));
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

    table_ = new QTableView;
    table_->setModel(model_);
    QHeaderView* columns = table_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Stretch);
    columns->setSectionResizeMode(VaultTableModel::PASSWORD, QHeaderView::Fixed);
    columns->resizeSection(VaultTableModel::PASSWORD, PASSWORD_COLUMN_WIDTH);
    columns->setSectionResizeMode(VaultTableModel::ACTIONS, QHeaderView::Fixed);
    columns->resizeSection(VaultTableModel::ACTIONS, RowActionsDelegate::CELL_WIDTH);
    // Room for a six-digit "123 456 · 30s" inside the cell padding (an eight-digit code keeps its
    // digits and loses the seconds); a share of the stretch would cut more at the opening size,
    // and a wider column would cut the account names.
    columns->setSectionResizeMode(VaultTableModel::CODE, QHeaderView::Fixed);
    columns->resizeSection(VaultTableModel::CODE, CODE_COLUMN_WIDTH);
    // The view's own sorting stays off: the model orders the rows with the person's language. A
    // header click asks it to.
    columns->setSectionsClickable(true);
    connect(columns, &QHeaderView::sectionClicked, this, &VaultView::sort_by_section);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    row_actions_ = new RowActionsDelegate(table_);
    table_->setItemDelegateForColumn(VaultTableModel::ACTIONS, row_actions_);
    table_->setItemDelegateForColumn(VaultTableModel::SERVICE, new ServiceCellDelegate(table_));
    new VisibleCodes(table_, model_);
    connect(row_actions_, &RowActionsDelegate::clicked, this, &VaultView::_on_row_button);
    table_->setShowGrid(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Nothing is edited in place, and Tab leaves the table instead of walking its cells.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->installEventFilter(this);
    table_->setAccessibleName(tr("Credentials"));
    table_->setAccessibleDescription(tr("Ctrl+C copies the selected record's password, Ctrl+B its account; Return "
                                        "edits it, Delete deletes it."));
    card_layout->addWidget(table_);
    layout->addWidget(table_container_, 1);

    notice_ = new CopyNotice;
    layout->addWidget(notice_);
    connect(actions_, &VaultActions::password_copied, notice_, &CopyNotice::password_copied);
    connect(actions_, &VaultActions::account_copied, notice_, &CopyNotice::account_copied);
    connect(sign_in_actions_, &SignInActions::code_copied, notice_, &CopyNotice::code_copied);

    // A click only selects, so that the keys and the menu can act on a row chosen with the mouse.
    connect(table_, &QTableView::customContextMenuRequested, this, &VaultView::show_context_menu);
    connect(table_, &QTableView::doubleClicked, this, &VaultView::on_row_double_clicked);

    // The screen's keys work wherever the focus is in the window while the screen shows: right
    // after the unlock it sits in the search field, after a click on the sidebar on its button.
    const auto shortcut = [this](const QKeySequence& keys, auto slot) {
        auto* key = new QShortcut(keys, this, slot);
        key->setContext(Qt::WindowShortcut);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        search_bar_->setFocus(Qt::ShortcutFocusReason);
        search_bar_->selectAll();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { actions_->show_add_dialog(); });
    // A line edit takes Ctrl+C for its own text; the search field hands it on when none of its
    // text is selected.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_C), [this] { _act_on_selected(&VaultActions::copy_password); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { _act_on_selected(&VaultActions::copy_account); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_U), [this] { _sign_in_on_selected(&SignInActions::open_address); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [this] { _sign_in_on_selected(&SignInActions::copy_code); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
             [this] { _sign_in_on_selected(&SignInActions::type_into_previous_window); });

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
    // Reached by Tab, the table marks the row the keys will act on, since the sheet draws no
    // focus frame. Focus that comes back by itself (a dialog closed, the window raised) chooses
    // nothing: the keys must never act on a row the person did not pick. A click brings the
    // focus before the click lands, and selects by itself.
    if (watched == table_ && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            _mark_current_row();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == search_bar_ && _search_key(*key))
            return true;
        if (watched == table_ && _table_key(*key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool VaultView::_search_key(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape && !search_bar_->text().isEmpty()) {
        search_bar_->clear();
        return true;
    }
    // Found and copied without leaving the field: the search has selected its first match.
    if (key.matches(QKeySequence::Copy) && !search_bar_->hasSelectedText()) {
        _act_on_selected(&VaultActions::copy_password);
        return true;
    }
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && key.modifiers() == Qt::NoModifier) {
        _act_on_selected(&VaultActions::show_edit_dialog);
        return true;
    }
    if (key.key() == Qt::Key_Down && key.modifiers() == Qt::NoModifier && model_->rowCount() > 0) {
        table_->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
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
    _act_on_selected(action);
    return true;
}

void VaultView::_act_on_selected(void (VaultActions::*action)(const VaultItem&)) {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        _act_on_row(selected.first().row(), action);
}

std::optional<qint64> VaultView::selected_id() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    return selected.isEmpty() ? std::nullopt : model_->id_at(selected.first().row());
}

void VaultView::_mark_current_row() {
    if (!table_->selectionModel()->hasSelection() && model_->rowCount() > 0)
        table_->selectRow(0);
}

void VaultView::_select(qint64 id) {
    const int row = model_->row_of(id);
    if (row < 0)
        return;
    table_->selectRow(row);
    table_->scrollTo(model_->index(row, VaultTableModel::SERVICE));
}

void VaultView::changeEvent(QEvent* event) {
    // Coming back from another program, perhaps one that wrote to the vault.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refresh_if_file_changed();
    // The sheet is replaced right after its theme's palette was loaded; dark bullets kept on a
    // light table (or light ones on a dark table) could not be read.
    if (event->type() == QEvent::StyleChange)
        model_->set_masked_colour(QColor(StyleRes::palette_in_force().text_dim));
    QWidget::changeEvent(event);
}

void VaultView::clear_session() {
    {
        const QSignalBlocker quiet(search_bar_);
        SecretField::wipe(search_bar_);
    }
    search_step_->stop();
    // Released, not only emptied: a retired screen waits for its deletion holding nothing, which
    // at a hundred thousand records is tens of megabytes.
    model_->clear();
    sign_in_rows_->clear();
    search_->reset(model_->listing().rows);
}

void VaultView::refresh_if_file_changed(const QString& action) {
    if (!vault_->is_unlocked() || !vault_->changed_since(model_->listing()))
        return;
    // Unasked for, so unannounced unless an action was named: the next action on a row reads
    // that record and reports.
    _reload(action);
}

bool VaultView::_load_rows(const QString& action, VaultTableModel::Shown shown) {
    if (!ErrorDialog::guard(this, action, [&] { _keeping_selection([&] { model_->reread(*vault_, shown); }); }))
        return false;
    _rows_changed();
    return true;
}

bool VaultView::_reload(const QString& action, std::optional<qint64> select) {
    // Under a search the rows it showed stay until it has looked at the new reading, so that no
    // row the search excluded shows meanwhile, nor takes a key meant for a match.
    const QString text = search_bar_->text();
    const VaultTableModel::Shown shown = text.isEmpty() ? VaultTableModel::Shown::Every : VaultTableModel::Shown::Same;
    if (action.isEmpty()) {
        try {
            _keeping_selection([&] { model_->reread(*vault_, shown); });
        } catch (const std::exception&) {
            return false;
        }
        _rows_changed();
    } else if (!_load_rows(action, shown)) {
        return false;
    }
    if (!text.isEmpty()) {
        select_after_search_ = select;
        _start_search(text, false);
    } else if (select) {
        _select(*select);
    }
    return true;
}

void VaultView::_rows_changed() {
    search_step_->stop();
    search_->reset(model_->listing().rows);
    // Opened on threads of their own while the person looks at the table, the notes are ready
    // by the time a search needs them.
    if (vault_->is_unlocked())
        search_->prepare();
    // Read from the palette now, so rows read after a theme change take its colour.
    model_->set_masked_colour(QColor(StyleRes::palette_in_force().text_dim));
}

void VaultView::_keeping_selection(const std::function<void()>& change) {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    const std::optional<qint64> id = selected.isEmpty() ? std::nullopt : model_->id_at(selected.first().row());
    // Also after a change that failed: the model was reset all the same.
    const auto reselect = qScopeGuard([&] {
        // The new rows laid out now, not at the next turn of the event loop: their paint then
        // comes once, with the change, instead of again after the next input.
        table_->doItemsLayout();
        const int row = id ? model_->row_of(*id) : -1;
        if (row >= 0)
            table_->selectRow(row);
    });
    change();
}

void VaultView::sort_by_section(int section) {
    if (section == 0 || section == 1) {
        const RecordOrder::Column column = section == 0 ? RecordOrder::Column::Service : RecordOrder::Column::Account;
        _keeping_selection([&] { model_->sort_by(column); });
    }
    _show_order();
}

void VaultView::_show_order() {
    // The header flips its indicator on any click; it must show the order the rows have.
    QHeaderView* columns = table_->horizontalHeader();
    const RecordOrder::Column column = model_->order().column();
    columns->setSortIndicatorShown(column != RecordOrder::Column::Stored);
    if (column != RecordOrder::Column::Stored)
        columns->setSortIndicator(column == RecordOrder::Column::Service ? VaultTableModel::SERVICE
                                                                         : VaultTableModel::ACCOUNT,
                                  model_->order().direction());
}

const RecordOrder& VaultView::order() const {
    return model_->order();
}

void VaultView::refresh_table() {
    // After a failed read the table is emptied rather than left stale.
    if (!_reload(tr("Loading the vault"))) {
        model_->clear();
        _rows_changed();
    }
}

bool VaultView::search_pending() const {
    return search_step_->isActive();
}

void VaultView::filter_items(const QString& text) {
    if (!vault_->is_unlocked())
        return;
    // Someone wrote to the file since the rows were read: search what it holds now. Until the
    // search is done the table keeps the records it showed.
    if (vault_->changed_since(model_->listing()) &&
        !_load_rows(tr("Searching the vault"), VaultTableModel::Shown::Same))
        return;
    select_after_search_.reset();
    _start_search(text, true);
}

void VaultView::_start_search(const QString& text, bool pick_first) {
    pick_first_match_ = pick_first && !text.isEmpty();
    search_->start(text);
    _continue_search();
}

void VaultView::_continue_search() {
    // Locked meanwhile: the notes are gone with the key, and the table is never shown again.
    if (!vault_->is_unlocked())
        return;
    bool done = false;
    if (!ErrorDialog::guard(this, tr("Searching the vault"),
                            [&] { done = search_->run(QDeadlineTimer(SEARCH_STEP_MS)); }))
        return;
    if (!done) {
        search_step_->start();
        return;
    }
    _keeping_selection([this] { model_->show_positions(search_->matches()); });
    if (select_after_search_)
        _select(*select_after_search_);
    // What the person typed picks the first match, so that Ctrl+C right away copies it; a new
    // reading under the same search picks nothing the person did not pick.
    else if (pick_first_match_ && !table_->selectionModel()->hasSelection() && model_->rowCount() > 0)
        table_->selectRow(0);
    select_after_search_.reset();
    pick_first_match_ = false;
    emit search_finished();
}

std::optional<qint64> VaultView::id_at(int row) const {
    return model_->id_at(row);
}

std::optional<VaultItem> VaultView::_record_at(int row) {
    const VaultListing* listed = model_->record_at(row);
    if (!listed || !vault_->is_unlocked())
        return std::nullopt;
    VaultItem shown{listed->id,
                    listed->title,
                    listed->username,
                    std::nullopt,
                    listed->notes_encrypted ? std::optional<QString>(QString::fromUtf8(*listed->notes_encrypted))
                                            : std::nullopt,
                    std::nullopt,
                    std::nullopt};
    // A failed read is the flow's to report, when it reads the record itself.
    try {
        std::optional<VaultItem> now = vault_->record(listed->id);
        // The listing keeps the sealed notes as stored bytes.
        const bool same_notes =
            now && now->notes_encrypted.has_value() == listed->notes_encrypted.has_value() &&
            (!listed->notes_encrypted || now->notes_encrypted->toUtf8() == *listed->notes_encrypted);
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

void VaultView::_sign_in_on_row(int row, void (SignInActions::*action)(const VaultItem&)) {
    const std::optional<VaultItem> shown = _record_at(row);
    if (!shown)
        return;
    (sign_in_actions_->*action)(*shown);
    refresh_if_file_changed();
}

void VaultView::_sign_in_on_selected(void (SignInActions::*action)(const VaultItem&)) {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        _sign_in_on_row(selected.first().row(), action);
}

void VaultView::_on_row_button(int row, RowActionsDelegate::Button button) {
    switch (button) {
    case RowActionsDelegate::Button::Copy:
        _act_on_row(row, &VaultActions::copy_password);
        break;
    case RowActionsDelegate::Button::Edit:
        _act_on_row(row, &VaultActions::show_edit_dialog);
        break;
    case RowActionsDelegate::Button::Delete:
        _act_on_row(row, &VaultActions::delete_item);
        break;
    }
}

void VaultView::on_row_double_clicked(const QModelIndex& index) {
    // The actions cell holds buttons, no record text to open.
    if (index.isValid() && index.column() != VaultTableModel::ACTIONS)
        _act_on_row(index.row(), &VaultActions::show_edit_dialog);
}

void VaultView::show_context_menu(const QPoint& pos) {
    // The actions column holds buttons, and nothing lies below the last row.
    const QModelIndex cell = table_->indexAt(pos);
    if (!cell.isValid() || cell.column() == VaultTableModel::ACTIONS)
        return;
    const int row = cell.row();

    // No sheet of its own: the application's, of the theme in force.
    auto* menu = new QMenu(this);
    using Flow = void (VaultActions::*)(const VaultItem&);
    // The keys after the tab are shown at the right of each entry; they are no shortcuts of the
    // menu, where Return and Delete must keep their usual meaning.
    const std::array<std::pair<QAction*, Flow>, 4> choices = {{
        {menu->addAction(tr("📋 Copy Password\tCtrl+C")), &VaultActions::copy_password},
        {menu->addAction(tr("👤 Copy Account\tCtrl+B")), &VaultActions::copy_account},
        {menu->addAction(tr("✏️ Edit Record\tReturn")), &VaultActions::show_edit_dialog},
        {menu->addAction(tr("🗑️ Delete Record\tDelete")), &VaultActions::delete_item},
    }};
    menu->addSeparator();
    using SignIn = void (SignInActions::*)(const VaultItem&);
    const std::array<std::pair<QAction*, SignIn>, 3> sign_in_choices = {{
        {menu->addAction(tr("🌐 Open URL\tCtrl+U")), &SignInActions::open_address},
        {menu->addAction(tr("🔢 Copy One-Time Code\tCtrl+T")), &SignInActions::copy_code},
        {menu->addAction(tr("⌨️ Type into Previous Window\tCtrl+Shift+V")),
         &SignInActions::type_into_previous_window},
    }};
    if (const QString why = sign_in_actions_->typing_unavailable(); !why.isEmpty()) {
        sign_in_choices[2].first->setEnabled(false);
        sign_in_choices[2].first->setToolTip(why);
        menu->setToolTipsVisible(true);
    }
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
    for (const auto& [action, flow] : sign_in_choices)
        if (action == chosen)
            _sign_in_on_row(row, flow);
}

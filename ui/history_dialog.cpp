/*
 * Lists a credential's earlier versions and acts on the selected one. The constructor reads them
 * once into versions_ and builds one table row for each; _selected() maps the selected row back to
 * its version for both restoring and copying. Vault calls run inside ErrorDialog::guard, and
 * outcomes that are not errors appear in the notice line.
 */
#include "ui/history_dialog.h"

#include "core/vault.h"
#include "platform/clipboard_service.h"
#include "ui/error_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

HistoryDialog::HistoryDialog(std::shared_ptr<Vault> vault, const VaultItem& record, qint64 clear_after_seconds,
                             QWidget* parent)
    : QDialog(parent), vault_(std::move(vault)), record_(record), clear_after_(clear_after_seconds) {
    setWindowTitle(tr("History of %1").arg(record.title));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Earlier versions"), this);
    heading->setObjectName(QStringLiteral("heading"));
    layout->addWidget(heading);

    model_ = new QStandardItemModel(0, 3, this);
    model_->setHorizontalHeaderLabels({tr("Replaced"), tr("Service"), tr("Account")});
    // The box for a failed read gets the parent, as this dialog is not on screen yet.
    ErrorDialog::guard(parent, tr("Reading the history"), [&] { versions_ = vault_->history(record_); });
    // Rows follow the order of versions_, and _selected() uses the row number as its index, so
    // sorting or filtering the table would pick the wrong version.
    for (const CredentialVersion& version : versions_) {
        QList<QStandardItem*> row{new QStandardItem(version.clock.local_text()), new QStandardItem(version.title),
                                  new QStandardItem(version.username.value_or(QString()))};
        for (QStandardItem* cell : row)
            cell->setEditable(false);
        model_->appendRow(row);
    }
    view_ = new QTreeView(this);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->header()->setStretchLastSection(true);
    // When each version was replaced is what tells them apart: never elided.
    view_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view_->setMinimumWidth(480);
    layout->addWidget(view_);

    notice_ = new QLabel(versions_.empty() ? tr("This credential has no earlier versions.")
                                           : tr("Newest first. Restoring keeps the current version in "
                                                "history."),
                         this);
    notice_->setObjectName(QStringLiteral("detail_text"));
    notice_->setWordWrap(true);
    layout->addWidget(notice_);

    auto* buttons = new QHBoxLayout;
    restore_btn_ = new QPushButton(tr("Restore"), this);
    copy_btn_ = new QPushButton(tr("Copy password"), this);
    copy_btn_->setObjectName(QStringLiteral("secondary"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("secondary"));
    buttons->addWidget(restore_btn_);
    buttons->addWidget(copy_btn_);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    const auto follow_selection = [this] {
        const bool chosen = _selected() != nullptr;
        restore_btn_->setEnabled(chosen);
        copy_btn_->setEnabled(chosen);
    };
    // Connected after setModel(), which gives the view a new selection model; a connection to an
    // earlier one would hear nothing.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow_selection);
    if (!versions_.empty())
        view_->setCurrentIndex(model_->index(0, 0));
    // Called by hand because an empty list emits no selection change, and the buttons start out
    // enabled.
    follow_selection();
    connect(restore_btn_, &QPushButton::clicked, this, &HistoryDialog::restore_selected);
    connect(copy_btn_, &QPushButton::clicked, this, &HistoryDialog::copy_selected);
    // Close rejects, and accept() is called only after a restore, so the dialog's result tells the
    // two apart.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

const CredentialVersion* HistoryDialog::_selected() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    const auto row = static_cast<std::size_t>(rows.front().row());
    // The pointer stays valid while the dialog lives, as versions_ is filled only in the
    // constructor.
    return row < versions_.size() ? &versions_[row] : nullptr;
}

void HistoryDialog::restore_selected() {
    const CredentialVersion* version = _selected();
    // The vault can lock while the dialog is open, so its state is checked at each press and not
    // just at opening.
    if (!version || !vault_->is_unlocked())
        return;
    WriteOutcome outcome = WriteOutcome::Written;
    if (!ErrorDialog::guard(this, tr("Restoring a version"), [&] { outcome = vault_->restore(record_, *version); }))
        return;
    // Not an error to the guard, so it is handled apart: the dialog stays open with the reason and
    // restored_ stays false.
    if (outcome == WriteOutcome::ChangedElsewhere) {
        notice_->setText(tr("The credential was changed elsewhere meanwhile; nothing was restored."));
        return;
    }
    // Set before accept(), whose signals may lead a caller to ask restored() at once.
    restored_ = true;
    accept();
}

void HistoryDialog::copy_selected() {
    const CredentialVersion* version = _selected();
    if (!version || !vault_->is_unlocked())
        return;
    ErrorDialog::guard(this, tr("Copying the password"), [&] {
        const std::optional<SecretString> password = vault_->password_of(*version);
        if (!password) {
            notice_->setText(tr("That version's password cannot be decrypted."));
            // Leaves only the lambda: the clipboard keeps what it had, and the notice takes the
            // place of an error box.
            return;
        }
        ClipboardService::copy(password->text(), clear_after_);
        notice_->setText(
            tr("Password of %1 copied. It will auto-clear in %2s.").arg(version->clock.local_text()).arg(clear_after_));
    });
}

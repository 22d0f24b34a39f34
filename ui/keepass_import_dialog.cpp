/*
 * Builds the form that collects the answers for a KeePass import and hands them out on request; no
 * database is opened here. The constructor decides once, by needs_key, whether password and key
 * file fields exist, and the other methods go by those pointers, null for an XML export. Accepting
 * only closes the dialog: the widgets keep their state, so password(), key_file() and choices()
 * read the answers straight from them. After a failed try, ask_again() prepares the same dialog
 * for another round.
 */
#include "ui/keepass_import_dialog.h"

#include "ui/secret_field.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KeePassImportDialog::KeePassImportDialog(const QString& path, bool needs_key, QWidget* parent) : QDialog(parent) {
    setWindowTitle(needs_key ? tr("Open KeePass Database") : tr("Import KeePass XML"));
    setFixedWidth(480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);
    auto* heading = new QLabel(QFileInfo(path).fileName());
    heading->setObjectName(QStringLiteral("heading"));
    // A file name is the person's words, never markup.
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);

    // Without needs_key this block is skipped and password_ and key_file_ stay null, so every
    // later use of them has to check first.
    if (needs_key) {
        auto* detail = new QLabel(tr("The password and, if the database has one, the key file that "
                                     "open it in KeePass. Leave the password empty for a database that "
                                     "opens with its key file alone."));
        detail->setObjectName(QStringLiteral("detail_text"));
        detail->setWordWrap(true);
        layout->addWidget(detail);

        password_ = new QLineEdit;
        password_->setEchoMode(QLineEdit::Password);
        key_file_ = new QLineEdit;
        key_file_->setPlaceholderText(tr("None"));
        auto* browse = new QPushButton(tr("Browse…"));
        browse->setObjectName(QStringLiteral("secondary"));
        connect(browse, &QPushButton::clicked, this, &KeePassImportDialog::_choose_key_file);
        auto* key_row = new QHBoxLayout;
        key_row->addWidget(key_file_, 1);
        key_row->addWidget(browse);
        auto* form = new QFormLayout;
        form->addRow(tr("Password"), password_);
        form->addRow(tr("Key file"), key_row);
        layout->addLayout(form);
    }

    recycle_bin_ = new QCheckBox(tr("Bring in the Recycle Bin's entries, marked"));
    expired_ = new QCheckBox(tr("Bring in expired entries, marked"));
    // The boxes start from a default-constructed ImportChoices, so a changed default there shows
    // here too. A box has two states: any default other than Mark appears unchecked, and choices()
    // then returns Skip for it.
    const ImportChoices defaults;
    recycle_bin_->setChecked(defaults.recycle_bin == SetAside::Mark);
    expired_->setChecked(defaults.expired == SetAside::Mark);
    layout->addWidget(recycle_bin_);
    layout->addWidget(expired_);
    auto* marks = new QLabel(tr("A mark is a line at the end of the notes: \"Recycle Bin: yes\" or "
                                "\"Expired:\" and the date."));
    marks->setObjectName(QStringLiteral("detail_text"));
    marks->setWordWrap(true);
    layout->addWidget(marks);

    // Takes no room until ask_again() gives it a reason and shows it.
    notice_ = new QLabel;
    notice_->setObjectName(QStringLiteral("detail_text"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->hide();
    layout->addWidget(notice_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* import = buttons->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
    import->setObjectName(QStringLiteral("accent_btn"));
    import->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (password_)
        password_->setFocus();
}

// The wipe has to come here, in the destructor's body: the field is a child widget, deleted only
// later by the base class.
KeePassImportDialog::~KeePassImportDialog() {
    if (password_)
        SecretField::wipe(password_);
}

// The key file counts as trimmed by key_file(): an empty password with only spaces as the path
// gives the empty password, not nullopt. The password itself is never trimmed, so a single space
// is a password.
std::optional<SecretString> KeePassImportDialog::password() const {
    if (!password_ || (password_->text().isEmpty() && !key_file().isEmpty()))
        return std::nullopt;
    return SecretString(password_->text());
}

QString KeePassImportDialog::key_file() const {
    return key_file_ ? key_file_->text().trimmed() : QString();
}

ImportChoices KeePassImportDialog::choices() const {
    ImportChoices choices;
    choices.recycle_bin = recycle_bin_->isChecked() ? SetAside::Mark : SetAside::Skip;
    choices.expired = expired_->isChecked() ? SetAside::Mark : SetAside::Skip;
    return choices;
}

// The key file path and both boxes keep their values, so only the password has to be typed again.
void KeePassImportDialog::ask_again(const QString& reason) {
    if (password_) {
        SecretField::wipe(password_);
        password_->setFocus();
    }
    notice_->setText(reason);
    notice_->show();
}

void KeePassImportDialog::_choose_key_file() {
    // Only chosen, never changed: the dialog must not let the key file be renamed or removed.
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Key File"), QString(), tr("Key files (*.keyx *.key);;All files (*)"), nullptr, QFileDialog::ReadOnly);
    // A cancelled file dialog returns an empty path, and the key file entered before stays.
    if (!path.isEmpty())
        key_file_->setText(path);
}

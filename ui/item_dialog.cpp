#include "ui/item_dialog.h"

#include "core/quality/estimator_service.h"
#include "core/search/shown_text.h"
#include "ui/danger_box.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/one_time_code_field.h"
#include "ui/secret_field.h"
#include "ui/sign_in_fields.h"
#include "ui/strength_meter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

// The dialog's width, or what its content needs when more.
constexpr int FIXED_WIDTH = 440;

// The dialog relays out a field's whole text at every keystroke, a few milliseconds per ten
// thousand characters; longer texts are shown in part and kept whole.
constexpr qsizetype EDITABLE_CHARACTERS = 100000;
// Lines of notes in view at once; more scroll.
constexpr int NOTES_LINES = 4;

// A line edit that holds any length: the toolkit's default limit of 32767 characters would cut
// long names when a record is edited and saved.
QLineEdit* unlimited_line_edit(const QString& text) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setText(text);
    return edit;
}

QLabel* named_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

bool saves(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

ItemDialog::ItemDialog(QWidget* parent, const QString& title, const QString& user, const QString& pwd,
                       const QString& note)
    : QDialog(parent) {
    setWindowTitle(tr("Credential Details"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);
    layout->addWidget(named_label(tr("Manage Record"), QStringLiteral("heading")));

    t_in_ = _field(title, TITLE);
    u_in_ = _field(user, USERNAME);
    p_in_ = _field(pwd, PASSWORD);
    p_in_->setEchoMode(QLineEdit::Password);
    sign_in_ = std::make_unique<SignInFields>(note);
    n_in_ = _notes(sign_in_->other_notes());
    // Kept whole, so that notes nobody changed are stored exactly as they were.
    original_notes_ = SecretString(note);

    show_btn_ = new QPushButton(QStringLiteral("👁️"));
    show_btn_->setObjectName(QStringLiteral("secondary"));
    show_btn_->setToolTip(tr("Show or hide the password"));
    // Without the button padding the eye fits into its 40 pixels; it stands as tall as the field.
    show_btn_->setProperty("compact", true);
    show_btn_->setFixedWidth(40);
    show_btn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    show_btn_->setCheckable(true);
    connect(show_btn_, &QPushButton::clicked, this,
            [this](bool checked) { p_in_->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password); });
    // The eye says what a press will do, whoever turned it: the person or a generated password.
    const auto name_eye = [this](bool shown) {
        show_btn_->setAccessibleName(shown ? tr("Hide password") : tr("Show password"));
        show_btn_->setToolTip(show_btn_->accessibleName());
    };
    name_eye(false);
    connect(show_btn_, &QPushButton::toggled, this, name_eye);

    generate_btn_ = new QPushButton(QStringLiteral("🎲"));
    generate_btn_->setObjectName(QStringLiteral("secondary"));
    generate_btn_->setToolTip(tr("Generate a new password (Ctrl+G)"));
    generate_btn_->setAccessibleName(tr("Generate a new password"));
    // Like the eye: no button padding, as tall as the field.
    generate_btn_->setProperty("compact", true);
    generate_btn_->setFixedWidth(40);
    generate_btn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(generate_btn_, &QPushButton::clicked, this, &ItemDialog::generate_password);
    // From any field: a new record with a made-up password is Ctrl+N, the names, Ctrl+G, Return.
    auto* generate_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(generate_key, &QShortcut::activated, this, &ItemDialog::generate_password);

    auto* password_row = new QHBoxLayout;
    password_row->addWidget(p_in_);
    password_row->addWidget(show_btn_);
    password_row->addWidget(generate_btn_);

    // A credential's password is at risk when the service's own password store leaks, where
    // guesses are cheap: the estimate assumes a fast hash.
    strength_meter_ = new StrengthMeter(EstimatorService::Attack::LeakedHash);
    strength_meter_->set_password(pwd);
    connect(p_in_, &QLineEdit::textChanged, strength_meter_, &StrengthMeter::set_password);
    // Its label stands beside the column of field and meter, so it names no widget by itself.
    p_in_->setAccessibleName(tr("Password"));
    auto* password_column = new QVBoxLayout;
    password_column->setSpacing(8);
    password_column->addLayout(password_row);
    password_column->addWidget(strength_meter_);

    form_ = new QFormLayout;
    form_->setSpacing(10);
    // Service, account and password first, Tab after Tab, as a person fills in a new one; the
    // sign-in fields follow.
    form_->addRow(tr("Service"), t_in_);
    form_->addRow(tr("Account"), u_in_);
    form_->addRow(tr("Password"), password_column);
    form_->addRow(tr("URL"), sign_in_->url_in());
    form_->addRow(tr("One-time code"), sign_in_->code_field());
    form_->addRow(tr("Notes"), n_in_);
    layout->addLayout(form_);

    QLabel* info = named_label(tr("The password and the notes are encrypted (AES-256-GCM) with a key made "
                                  "from your master password; the service and the account are stored "
                                  "as they are, readable in the vault file."),
                               QStringLiteral("detail_text"));
    info->setWordWrap(true);
    layout->addWidget(info);

    save_btn_ = new QPushButton(tr("Save Record"));
    save_btn_->setToolTip(tr("Save (Return, or Ctrl+Return from the notes)"));
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("secondary"));
    // Return in any line saves. Left to itself the dialog would make the first button that
    // takes focus its default, the reveal toggle, so Return would show the password instead.
    show_btn_->setAutoDefault(false);
    generate_btn_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    save_btn_->setDefault(true);
    connect(save_btn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Hidden until a history handler is set: only a stored credential has earlier versions.
    history_btn_ = new QPushButton(tr("History"));
    history_btn_->setObjectName(QStringLiteral("secondary"));
    history_btn_->setAutoDefault(false);
    history_btn_->hide();
    buttons_ = new QHBoxLayout;
    buttons_->addWidget(save_btn_);
    buttons_->addWidget(history_btn_);
    buttons_->addWidget(cancel);
    layout->addLayout(buttons_);
    Fit::fixed_width(this, FIXED_WIDTH);
    // Tall enough for the wrapped lines at that width: left to itself the window would take the
    // height the info line needs unwrapped, and squeeze the fields.
    resize(width(), layout->totalHeightForWidth(width()));
}

ItemDialog::~ItemDialog() {
    _wipe_fields();
}

QLineEdit* ItemDialog::_field(const QString& text, Field field) {
    QLineEdit* edit = unlimited_line_edit(ShownText::elided(text, EDITABLE_CHARACTERS));
    if (text.size() > EDITABLE_CHARACTERS) {
        // Not editable here, so that saving the record stores the whole text exactly as it was.
        kept_whole_[field].emplace(text);
        edit->setReadOnly(true);
        edit->setToolTip(tr("%L1 characters, too long to edit here. Saving keeps the whole text.").arg(text.size()));
    }
    return edit;
}

QPlainTextEdit* ItemDialog::_notes(const QString& text) {
    auto* edit = new QPlainTextEdit;
    // Notes are plain text: a paste keeps its lines and drops any formatting.
    edit->setPlainText(ShownText::elided(text, EDITABLE_CHARACTERS));
    // Undo would keep every removed piece of a secret text for as long as the dialog is open.
    edit->setUndoRedoEnabled(false);
    edit->document()->setModified(false);
    // Tab moves on to the next control, as in every other field of the form.
    edit->setTabChangesFocus(true);
    edit->setToolTip(tr("Return starts a new line; Ctrl+Return saves; Tab moves on"));
    edit->installEventFilter(this);
    // The sheet's padding and the font decide the room for the lines.
    edit->ensurePolished();
    const QMargins frame = edit->contentsMargins();
    edit->setFixedHeight(NOTES_LINES * QFontMetrics(edit->font()).lineSpacing() + frame.top() + frame.bottom() +
                         2 * int(edit->document()->documentMargin()));
    original_notes_ = SecretString(text);
    if (text.size() > EDITABLE_CHARACTERS) {
        edit->setReadOnly(true);
        edit->setToolTip(tr("%L1 characters, too long to edit here. Saving keeps the whole text.").arg(text.size()));
    }
    return edit;
}

void ItemDialog::keyPressEvent(QKeyEvent* event) {
    // A line edit or button hands on the Ctrl+Return it does not use; the dialog's own handling
    // presses the default button only for Return without modifiers.
    if (saves(*event)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ItemDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == n_in_ && event->type() == QEvent::KeyPress && saves(*static_cast<QKeyEvent*>(event))) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ItemDialog::generate_password() {
    SecretString password;
    if (!ErrorDialog::guard(this, tr("Generating a password"),
                            [&] { password = SecretString(generator_choices_.make_password()); }))
        return;
    // The old text may be a decrypted password: overwritten, not just dropped.
    SecretField::wipe(p_in_);
    p_in_->setText(password.text());
    // A change like a typed one: closing without saving asks before the new password is lost.
    p_in_->setModified(true);
    // Shown, so the person sees what will be saved and can copy it for the service's own form.
    show_btn_->setChecked(true);
    p_in_->setEchoMode(QLineEdit::Normal);
}

PlainCredential ItemDialog::get_data() const {
    const auto value = [this](const QString& shown, Field field) {
        return kept_whole_[field] ? kept_whole_[field]->text() : shown;
    };
    const bool notes_typed = n_in_->document()->isModified();
    SecretString notes = notes_typed || sign_in_->has_changes()
                             ? sign_in_->notes(notes_typed ? _typed_notes() : sign_in_->other_notes())
                             : original_notes_.copy();
    return {value(t_in_->text(), TITLE), value(u_in_->text(), USERNAME), SecretString(value(p_in_->text(), PASSWORD)),
            std::move(notes)};
}

QString ItemDialog::_typed_notes() const {
    // The plain text would turn no-break spaces into spaces and line separators into line feeds.
    QString text = n_in_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

bool ItemDialog::has_changes() const {
    return t_in_->isModified() || u_in_->isModified() || p_in_->isModified() || n_in_->document()->isModified() ||
           sign_in_->has_changes();
}

void ItemDialog::set_save_handler(std::function<bool(const PlainCredential&)> handler) {
    save_handler_ = std::move(handler);
}

void ItemDialog::set_history_handler(std::function<void()> open_history) {
    connect(history_btn_, &QPushButton::clicked, this, std::move(open_history));
    history_btn_->show();
    // A third button in the row: the width is fixed again, so that every button keeps its text.
    // Polished first: the sheet's paddings decide what each text needs.
    ensurePolished();
    int row = 0;
    for (int i = 0; i < buttons_->count(); ++i)
        if (QWidget* button = buttons_->itemAt(i)->widget()) {
            button->ensurePolished();
            row += button->sizeHint().width();
        }
    const QMargins margins = layout()->contentsMargins();
    row += (buttons_->count() - 1) * std::max(0, buttons_->spacing()) + margins.left() + margins.right();
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    Fit::fixed_width(this, std::max(width(), row));
}

void ItemDialog::discard() {
    _wipe_fields();
    QDialog::reject();
}

void ItemDialog::accept() {
    if (save_handler_) {
        const bool may_close = save_handler_(get_data());
        // A save that failed keeps the dialog and everything typed, so the person can retry.
        if (!may_close)
            return;
    }
    QDialog::accept();
}

void ItemDialog::reject() {
    if (has_changes()) {
        const std::unique_ptr<QMessageBox> ask(DangerBox::make(
            this, QMessageBox::Question, tr("Discard Changes"), tr("Discard the changes you made to this record?"),
            QMessageBox::Discard, tr("Discard"), QMessageBox::Cancel, tr("Keep Editing")));
        // Still open when the answer comes: a lock discards the dialog while the box is up.
        if (ask->exec() != QMessageBox::Discard || !isVisible())
            return;
    }
    QDialog::reject();
}

void ItemDialog::_wipe_fields() {
    SecretField::wipe(p_in_);
    SecretField::wipe(n_in_);
    sign_in_->wipe();
    for (std::optional<SecretString>& whole : kept_whole_)
        whole.reset();
    original_notes_.wipe();
}

/*
 * Lets a person type, paste or scan a one-time-code key and shows the code it gives right now.
 * Every change of the key's text runs _show_code(), which parses the key, fills the label and
 * starts tick_ for the next second; the timer calls the same method again, so the display keeps
 * itself going while the key parses. Both QR paths meet in _read_qr(), which checks the text
 * before set_key() puts it into the field. The key lives in the line edit alone, and wipe() clears
 * it together with the code made from it.
 */
#include "ui/one_time_code_field.h"

#include "core/signin/one_time_code.h"
#include "platform/qr_code_reader.h"
#include "ui/screen_region_picker.h"
#include "ui/secret_field.h"

#include <QDateTime>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>
#include <limits>
#include <optional>

namespace {

// The button is returned without a parent; it gets one when the row's layout is installed on the
// field.
QPushButton* compact_button(const QString& text, const QString& tip) {
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("secondary"));
    button->setToolTip(tip);
    // Like the password row's buttons: no padding, as tall as the field.
    button->setProperty("compact", true);
    button->setFixedWidth(40);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Inside a dialog a push button is auto-default unless told otherwise, and Return could then
    // press it instead of the dialog's own default button.
    button->setAutoDefault(false);
    return button;
}

// "123456" as "123 456", "12345678" as "1234 5678": read aloud or typed in halves.
QString grouped(const QString& code) {
    // An odd length puts the extra digit in the first half: 7 digits give (7 + 1) / 2 = 4, so
    // "1234567" becomes "1234 567".
    const qsizetype half = (code.size() + 1) / 2;
    return code.left(half) + u' ' + code.mid(half);
}

} // namespace

OneTimeCodeField::OneTimeCodeField(const QString& key, QWidget* parent) : QWidget(parent) {
    key_in_ = new QLineEdit;
    // A line edit cuts text at 32767 characters by default; a key cut short would be a different
    // key.
    key_in_->setMaxLength(std::numeric_limits<int>::max());
    key_in_->setEchoMode(QLineEdit::Password);
    key_in_->setPlaceholderText(tr("otpauth://… or a Base32 key"));
    // Its label names the whole row; a screen reader in the field hears this.
    key_in_->setAccessibleName(tr("One-time code key"));
    // Set before textChanged is connected, because _show_code() uses code_label_, which is still
    // null here. setText() also leaves the field unmodified, so is_modified() starts out false.
    key_in_->setText(key);
    connect(key_in_, &QLineEdit::textChanged, this, &OneTimeCodeField::_show_code);

    show_btn_ = compact_button(QStringLiteral("👁️"), tr("Show the key"));
    show_btn_->setCheckable(true);
    connect(show_btn_, &QPushButton::toggled, this,
            [this](bool shown) { key_in_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });

    qr_btn_ = compact_button(QStringLiteral("▦"), tr("Read QR code…"));
    auto* from = new QMenu(qr_btn_);
    connect(from->addAction(tr("From a picture file…")), &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Read QR Code"), QString(),
                                                          tr("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
        if (!path.isEmpty())
            read_qr_file(path);
    });
    connect(from->addAction(tr("From a part of the screen…")), &QAction::triggered, this,
            &OneTimeCodeField::read_qr_screen);
    qr_btn_->setMenu(from);

    code_label_ = new QLabel;
    code_label_->setObjectName(QStringLiteral("detail_text"));
    code_label_->setTextFormat(Qt::PlainText);
    code_label_->setWordWrap(true);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(key_in_);
    row->addWidget(show_btn_);
    row->addWidget(qr_btn_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(row);
    column->addWidget(code_label_);

    // Single shot, because _show_code() works out a new delay on each run. A coarse timer may fire
    // up to 5% early, still within the second already shown.
    tick_.setSingleShot(true);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &OneTimeCodeField::_show_code);
    // The initial key was set before the connection existed, so its code is shown by this call.
    _show_code();
}

// The body runs while tick_ and the child widgets still exist; QWidget's destructor deletes the
// children only afterwards.
OneTimeCodeField::~OneTimeCodeField() {
    wipe();
}

QString OneTimeCodeField::key() const {
    return key_in_->text();
}

bool OneTimeCodeField::is_modified() const {
    return key_in_->isModified();
}

void OneTimeCodeField::set_key(const QString& key) {
    // The old key is wiped before the new one takes its place. setText() resets the modified flag,
    // so setModified(true) has to come last.
    SecretField::wipe(key_in_);
    key_in_->setText(key);
    key_in_->setModified(true);
}

void OneTimeCodeField::wipe() {
    tick_.stop();
    SecretField::wipe(key_in_);
    code_label_->clear();
}

void OneTimeCodeField::_show_code() {
    // Any pending tick is dropped first, so an empty or unusable key leaves the timer stopped
    // until the text changes again.
    tick_.stop();
    const QString key = key_in_->text().trimmed();
    if (key.isEmpty()) {
        code_label_->hide();
        return;
    }
    code_label_->show();
    try {
        const OneTimeCode code = OneTimeCode::parse(key);
        // One reading of the clock serves the code, the seconds left and the delay, so they agree.
        // At 5250 ms, now is 5 and the next run comes after 1000 - 250 = 750 ms; the delay stays
        // within 1 to 1000.
        const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
        const qint64 now = now_ms / 1000;
        const int left = code.seconds_left_at(now);
        code_label_->setText(tr("Code %1 · %2 s left").arg(grouped(code.code_at(now))).arg(left));
        // Again at the start of the next second, when the count goes down.
        tick_.start(int(1000 - now_ms % 1000));
    } catch (const OneTimeCodeError& error) {
        code_label_->setText(QString::fromStdString(error.what()));
    }
}

void OneTimeCodeField::read_qr_file(const QString& path) {
    _read_qr(tr("Reading the picture"), [&] { return QrCodeReader::read_file(path); });
}

void OneTimeCodeField::read_qr_screen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A cancelled choice gives nullopt and ends quietly, with no message and the key untouched.
    const std::optional<QImage> part = ScreenRegionPicker::pick(screen, this);
    if (part)
        _read_qr(tr("Reading the screen"), [&] { return QrCodeReader::read(*part); });
}

void OneTimeCodeField::_read_qr(const QString& action, const std::function<QString()>& read) {
    QString text;
    try {
        text = read();
        // Checked before it replaces anything: a QR code of a web address is no key.
        OneTimeCode::parse(text);
    } catch (const std::exception& error) {
        // Wiped before the box opens, since exec() does not return until the person closes it.
        SecretField::wipe(text);
        QMessageBox box(QMessageBox::Warning, tr("No One-Time Code"),
                        tr("%1 gave no one-time-code key: %2").arg(action, QString::fromStdString(error.what())),
                        QMessageBox::Ok, this);
        // The reader's or parser's message is shown literally, even if it contains something that
        // looks like markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    // Reached only with text that parsed; set_key() marks the field modified and so counts the
    // scan as an edit.
    set_key(text);
    SecretField::wipe(text);
}

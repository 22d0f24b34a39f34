#include "ui/copy_notice.h"

#include "core/search/shown_text.h"
#include "platform/clipboard_service.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace {

// A name longer than this says nothing more on one line.
constexpr qsizetype SHOWN_NAME_CHARACTERS = 60;

} // namespace

CopyNotice::CopyNotice(QWidget* parent) : QLabel(parent), tick_(new QTimer(this)), fade_(new QTimer(this)) {
    setObjectName(QStringLiteral("copy_notice"));
    // A service name is shown as it is, never taken for markup.
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    tick_->setInterval(250);
    connect(tick_, &QTimer::timeout, this, &CopyNotice::_tick);
    fade_->setSingleShot(true);
    connect(fade_, &QTimer::timeout, this, &CopyNotice::clear_notice);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CopyNotice::_clipboard_changed);
}

QString CopyNotice::_shown_name(const QString& service) {
    return ShownText::elided(service, SHOWN_NAME_CHARACTERS);
}

void CopyNotice::password_copied(const QString& service, qint64 clear_seconds) {
    _count_down(false, service, clear_seconds);
}

void CopyNotice::code_copied(const QString& service, qint64 clear_seconds) {
    _count_down(true, service, clear_seconds);
}

void CopyNotice::_count_down(bool code, const QString& service, qint64 clear_seconds) {
    fade_->stop();
    shown_code_ = code;
    shown_service_ = service;
    clear_ms_ = std::max<qint64>(clear_seconds, 0) * 1000;
    since_copy_.start();
    tick_->start();
    _tick();
}

void CopyNotice::account_copied(const QString& service) {
    tick_->stop();
    clear_ms_ = 0;
    // Whole sentences, so that a translation can put the name where its language wants it.
    setText(service.isEmpty() ? tr("Account copied") : tr("Account of %1 copied").arg(_shown_name(service)));
    fade_->start(ACCOUNT_NOTICE_MS);
}

void CopyNotice::clear_notice() {
    tick_->stop();
    fade_->stop();
    clear_ms_ = 0;
    clear();
}

qint64 CopyNotice::seconds_left() const {
    if (!tick_->isActive())
        return 0;
    // Rounded up: "1 s" stands until the clear is due.
    return std::max<qint64>(0, (clear_ms_ - since_copy_.elapsed() + 999) / 1000);
}

void CopyNotice::_tick() {
    const qint64 left = seconds_left();
    if (left <= 0) {
        clear_notice();
        return;
    }
    if (shown_code_)
        setText(shown_service_.isEmpty()
                    ? tr("One-time code copied — clears in %1 s").arg(left)
                    : tr("One-time code of %1 copied — clears in %2 s").arg(_shown_name(shown_service_)).arg(left));
    else
        setText(shown_service_.isEmpty()
                    ? tr("Password copied — clears in %1 s").arg(left)
                    : tr("Password of %1 copied — clears in %2 s").arg(_shown_name(shown_service_)).arg(left));
}

void CopyNotice::_clipboard_changed() {
    // The person copied something else: that is not cleared, so no countdown may suggest it.
    if (tick_->isActive() && !ClipboardService::holds_last_copy())
        clear_notice();
}

QSize CopyNotice::sizeHint() const {
    const QSize text = QLabel::sizeHint();
    const int line = fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom();
    return {text.width(), std::max(text.height(), line)};
}

QSize CopyNotice::minimumSizeHint() const {
    const QSize text = QLabel::minimumSizeHint();
    return {text.width(), sizeHint().height()};
}

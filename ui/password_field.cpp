#include "ui/password_field.h"

#include "platform/caps_lock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordField::PasswordField(const QString& placeholder, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    input_ = new QLineEdit;
    input_->setPlaceholderText(placeholder);
    input_->setEchoMode(QLineEdit::Password);
    input_->installEventFilter(this);
    // The field stands in for its frame: a click on the label or Tab lands in it.
    setFocusProxy(input_);

    reveal_ = new QPushButton(QStringLiteral("👁️"));
    reveal_->setObjectName(QStringLiteral("secondary"));
    reveal_->setToolTip(tr("Show or hide the password"));
    reveal_->setProperty("compact", true);
    reveal_->setFixedWidth(40);
    reveal_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    reveal_->setCheckable(true);
    reveal_->setFocusPolicy(Qt::NoFocus);
    reveal_->setAutoDefault(false);
    connect(reveal_, &QPushButton::toggled, this,
            [this](bool shown) { input_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    // The eye says what a press will do.
    const auto name_eye = [this](bool shown) {
        reveal_->setAccessibleName(shown ? tr("Hide password") : tr("Show password"));
    };
    name_eye(false);
    connect(reveal_, &QPushButton::toggled, this, name_eye);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(input_);
    row->addWidget(reveal_);
    column->addLayout(row);

    caps_warning_ = new QLabel(tr("⇪ Caps Lock is on"));
    caps_warning_->setObjectName(QStringLiteral("caps_warning"));
    caps_warning_->hide();
    column->addWidget(caps_warning_);
}

bool PasswordField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_) {
        switch (event->type()) {
        // The lock's state is read again whenever it may have changed: its own key, or the focus
        // coming back from another window where it was pressed.
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            _update_caps_warning();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PasswordField::_update_caps_warning() {
    caps_warning_->setVisible(input_->hasFocus() && CapsLock::is_on().value_or(false));
}

#include "ui/generator_view.h"

#include "core/clipboard.h"
#include "core/generator.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/secret_field.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

struct StrengthBarStyle {
    const char* rating;
    const char* colour;
    int percent;
};

constexpr std::array<StrengthBarStyle, 6> STRENGTH_BARS{{
    {"Weak", "#e74c3c", 20},
    {"Fair", "#e67e22", 40},
    {"Good", "#3498db", 60},
    {"Strong", "#2ecc71", 80},
    {"Very Strong", "#27ae60", 90},
    {"Excellent", "#9b59b6", 100},
}};

const StrengthBarStyle& bar_style_for(const QString& rating) {
    const auto* found = std::find_if(STRENGTH_BARS.begin(), STRENGTH_BARS.end(),
                                     [&](const StrengthBarStyle& row) { return rating == QLatin1String(row.rating); });
    // check_strength only ever answers with one of the words above.
    return found != STRENGTH_BARS.end() ? *found : STRENGTH_BARS.front();
}

} // namespace

GeneratorView::GeneratorView(AuthService& auth_service, DatabaseService& db_service, QWidget* parent)
    : QWidget(parent), auth_(auth_service), db_(db_service) {
    init_ui();
}

void GeneratorView::init_ui() {
    // The screen needs more height than the smallest window gives it: it scrolls rather than
    // squashing the password field, the slider and the boxes.
    QScrollArea* scroll = Fit::scroll_page(this);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(60, 60, 60, 60);
    layout->setSpacing(35);

    auto* header = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Password Generator"));
    title->setObjectName(QStringLiteral("heading"));
    auto* detail =
        new QLabel(QStringLiteral("Create cryptographically strong passwords locally using random selection."));
    detail->setObjectName(QStringLiteral("detail_text"));
    header->addWidget(title);
    header->addWidget(detail);
    layout->addLayout(header);

    auto* result_frame = new QFrame;
    result_frame->setObjectName(QStringLiteral("card"));
    result_frame->setContentsMargins(25, 25, 25, 25);
    auto* result_layout = new QHBoxLayout(result_frame);
    password_display_ = new QLineEdit;
    password_display_->setObjectName(QStringLiteral("password_display"));
    password_display_->setReadOnly(true);
    auto* copy_button = new QPushButton(QStringLiteral("\U0001F4CB Copy"));
    copy_button->setObjectName(QStringLiteral("secondary"));
    copy_button->setFixedSize(120, 45);
    connect(copy_button, &QPushButton::clicked, this, &GeneratorView::copy_to_clipboard);
    result_layout->addWidget(password_display_);
    result_layout->addWidget(copy_button);
    layout->addWidget(result_frame);

    strength_label_ = new QLabel;
    strength_label_->setObjectName(QStringLiteral("detail_text"));
    strength_label_->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 10px;"));
    layout->addWidget(strength_label_);

    // The track's and the length's colours are rules of the application sheet, found by object
    // name, so they follow a theme change.
    strength_container_ = new QFrame;
    strength_container_->setObjectName(QStringLiteral("strength_track"));
    strength_container_->setFixedHeight(10);
    // The track can change width without the screen doing so (a scroll bar comes or goes).
    strength_container_->installEventFilter(this);
    strength_bar_ = new QFrame(strength_container_);
    strength_bar_->setObjectName(QStringLiteral("strength_bar"));
    strength_bar_->setFixedHeight(10);
    layout->addWidget(strength_container_);

    layout->addSpacing(30);

    auto* options_frame = new QFrame;
    options_frame->setObjectName(QStringLiteral("card"));
    options_frame->setContentsMargins(20, 20, 20, 20);
    auto* options_layout = new QVBoxLayout(options_frame);

    auto* length_row = new QHBoxLayout;
    length_row->addWidget(new QLabel(QStringLiteral("Password Length")));
    length_row->addStretch();
    length_label_ = new QLabel(QStringLiteral("16"));
    length_label_->setObjectName(QStringLiteral("length_value"));
    length_row->addWidget(length_label_);
    options_layout->addLayout(length_row);

    // Values are set before the signals are connected, so building the screen generates only once,
    // at the end.
    length_slider_ = new QSlider(Qt::Horizontal);
    length_slider_->setRange(8, 64);
    length_slider_->setValue(16);
    connect(length_slider_, &QSlider::valueChanged, this, &GeneratorView::on_length_change);
    options_layout->addWidget(length_slider_);
    options_layout->addSpacing(20);

    auto* class_row = new QHBoxLayout;
    cb_upper_ = new QCheckBox(QStringLiteral("ABC"));
    cb_lower_ = new QCheckBox(QStringLiteral("abc"));
    cb_digits_ = new QCheckBox(QStringLiteral("123"));
    // "&&" shows one ampersand: a single "&" marks a shortcut and would not be drawn.
    cb_symbols_ = new QCheckBox(QStringLiteral("#$&&"));
    for (QCheckBox* box : {cb_upper_, cb_lower_, cb_digits_, cb_symbols_}) {
        box->setChecked(true);
        connect(box, &QCheckBox::stateChanged, this, &GeneratorView::generate);
        class_row->addWidget(box);
    }
    options_layout->addLayout(class_row);
    layout->addWidget(options_frame);

    layout->addSpacing(20);

    auto* generate_button = new QPushButton(QStringLiteral("\U0001F504 Generate New Password"));
    generate_button->setObjectName(QStringLiteral("accent_btn"));
    generate_button->setFixedHeight(60);
    connect(generate_button, &QPushButton::clicked, this, &GeneratorView::generate);
    layout->addWidget(generate_button);

    layout->addStretch();
    scroll->setWidget(content);

    generate();
}

void GeneratorView::on_length_change(int v) {
    length_label_->setText(QString::number(v));
    generate();
}

void GeneratorView::generate() {
    QString password;
    StrengthResult strength;
    const bool made = ErrorDialog::guard(this, QStringLiteral("Generating a password"), [&] {
        password =
            GeneratorService::generate_password(length_slider_->value(), cb_upper_->isChecked(), cb_lower_->isChecked(),
                                                cb_digits_->isChecked(), cb_symbols_->isChecked());
        strength = GeneratorService::check_strength(password);
    });
    if (!made)
        return;

    password_display_->setText(password);
    strength_label_->setText(QStringLiteral("Strength: ") + strength.rating);
    rating_ = strength.rating;
    const StrengthBarStyle& bar = bar_style_for(strength.rating);
    strength_bar_->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: 5px;").arg(QLatin1String(bar.colour)));
    _fit_bar();
}

void GeneratorView::_fit_bar() {
    strength_bar_->setFixedWidth(strength_container_->width() * bar_style_for(rating_).percent / 100);
}

bool GeneratorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == strength_container_ && event->type() == QEvent::Resize)
        _fit_bar();
    return QWidget::eventFilter(watched, event);
}

void GeneratorView::clear_session() {
    SecretField::wipe(password_display_);
}

void GeneratorView::copy_to_clipboard() {
    // Always the service's default delay: the screen does not consult the user's setting.
    ErrorDialog::guard(this, QStringLiteral("Copying the password"),
                       [&] { ClipboardService::copy(password_display_->text()); });
}

void GeneratorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    generate();
}

#include "ui/generator_view.h"

#include "core/quality/generator_service.h"
#include "core/quality/passphrase_service.h"
#include "platform/clipboard_service.h"
#include "ui/error_dialog.h"
#include "ui/fit.h"
#include "ui/secret_field.h"
#include "ui/wheel_guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// The password's size as the sheet gives it, and the least it shrinks to so that a long one shows
// whole; a passphrase longer still scrolls in its field.
constexpr int PASSWORD_PIXELS = 24;
constexpr int LEAST_PASSWORD_PIXELS = 12;

struct StrengthBarStyle {
    const char* rating;
    const char* colour;
    int percent;
};

constexpr std::array<StrengthBarStyle, 6> STRENGTH_BARS{{
    {QT_TRANSLATE_NOOP("GeneratorView", "Weak"), "#e74c3c", 20},
    {QT_TRANSLATE_NOOP("GeneratorView", "Fair"), "#e67e22", 40},
    {QT_TRANSLATE_NOOP("GeneratorView", "Good"), "#3498db", 60},
    {QT_TRANSLATE_NOOP("GeneratorView", "Strong"), "#2ecc71", 80},
    {QT_TRANSLATE_NOOP("GeneratorView", "Very Strong"), "#27ae60", 90},
    {QT_TRANSLATE_NOOP("GeneratorView", "Excellent"), "#9b59b6", 100},
}};

const StrengthBarStyle& bar_style_for(const QString& rating) {
    const auto* found = std::find_if(STRENGTH_BARS.begin(), STRENGTH_BARS.end(),
                                     [&](const StrengthBarStyle& row) { return rating == QLatin1String(row.rating); });
    // check_strength only ever answers with one of the words above.
    return found != STRENGTH_BARS.end() ? *found : STRENGTH_BARS.front();
}

// A caption on the left and a slider's value on the right, in bold primary; returns the value label.
QLabel* add_value_row(QVBoxLayout* into, const QString& caption, const QString& value) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    row->addStretch();
    auto* label = new QLabel(value);
    // Coloured by a rule of the application sheet, so it follows a theme change at once.
    label->setObjectName(QStringLiteral("length_value"));
    row->addWidget(label);
    into->addLayout(row);
    return label;
}

} // namespace

GeneratorView::GeneratorView(QWidget* parent) : QWidget(parent) {
    init_ui();
}

void GeneratorView::init_ui() {
    // At the window's opening size everything shows at once, the generate button included; a
    // smaller window scrolls rather than squashing the password field, the slider and the boxes.
    QScrollArea* scroll = Fit::scroll_page(this);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 30, 40, 20);
    layout->setSpacing(16);

    auto* header = new QVBoxLayout;
    auto* title = new QLabel(tr("Password Generator"));
    title->setObjectName(QStringLiteral("heading"));
    auto* detail = new QLabel(tr("Create cryptographically strong passwords locally using random selection."));
    detail->setObjectName(QStringLiteral("detail_text"));
    header->addWidget(title);
    header->addWidget(detail);
    layout->addLayout(header);

    auto* result_frame = new QFrame;
    result_frame->setObjectName(QStringLiteral("card"));
    result_frame->setContentsMargins(16, 12, 16, 12);
    auto* result_layout = new QHBoxLayout(result_frame);
    password_display_ = new QLineEdit;
    password_display_->setObjectName(QStringLiteral("password_display"));
    password_display_->setReadOnly(true);
    // The field keeps the height of the sheet's size when a long password shows smaller.
    password_display_->ensurePolished();
    password_display_->setFixedHeight(password_display_->sizeHint().height());
    password_display_->installEventFilter(this);
    auto* copy_button = new QPushButton(tr("📋 Copy"));
    copy_button->setObjectName(QStringLiteral("secondary"));
    // Wider where a translation's word needs it ("Kopieren").
    Fit::fixed_width(copy_button, 120);
    copy_button->setFixedHeight(45);
    copy_button->setAccessibleName(tr("Copy password"));
    copy_button->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy_button->setToolTip(tr("Copy the password (Ctrl+Shift+C)"));
    password_display_->setAccessibleName(tr("Generated password"));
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
    strength_container_->setAccessibleName(tr("Strength"));
    // The track can change width without the screen doing so (a scroll bar comes or goes).
    strength_container_->installEventFilter(this);
    strength_bar_ = new QFrame(strength_container_);
    strength_bar_->setObjectName(QStringLiteral("strength_bar"));
    strength_bar_->setFixedHeight(10);
    layout->addWidget(strength_container_);

    layout->addSpacing(8);

    auto* options_frame = new QFrame;
    options_frame->setObjectName(QStringLiteral("card"));
    options_frame->setContentsMargins(16, 12, 16, 12);
    auto* options_layout = new QVBoxLayout(options_frame);

    // Characters stay the default; a passphrase is easier to type and remember at equal strength.
    auto* mode_row = new QHBoxLayout;
    auto* mode_label = new QLabel(tr("Mode"));
    mode_row->addWidget(mode_label);
    mode_row->addStretch();
    mode_combo_ = new QComboBox;
    // A screen reader names a combo box by its choice and says the label it is labelled by.
    mode_label->setBuddy(mode_combo_);
    mode_combo_->addItems({tr("Characters"), tr("Passphrase")});
    Fit::fixed_width(mode_combo_, 180);
    mode_combo_->setAccessibleName(tr("Mode"));
    mode_row->addWidget(mode_combo_);
    options_layout->addLayout(mode_row);

    // Each mode's settings on a page of their own; only the chosen mode's page shows.
    options_pages_ = new QStackedWidget;
    // The pages stand on the card: without this the application sheet's window colour would
    // paint a dark box inside it. The selector reaches the stack and its pages, not their contents.
    options_pages_->setObjectName(QStringLiteral("options_pages"));
    options_pages_->setStyleSheet(QStringLiteral("#options_pages, #options_page { background-color: transparent; }"));
    auto* characters_page = new QWidget;
    characters_page->setObjectName(QStringLiteral("options_page"));
    auto* characters_layout = new QVBoxLayout(characters_page);
    characters_layout->setContentsMargins(0, 0, 0, 0);

    length_label_ = add_value_row(characters_layout, tr("Password Length"), QStringLiteral("16"));

    // Values are set before the signals are connected, so building the screen generates only once,
    // at the end.
    length_slider_ = new QSlider(Qt::Horizontal);
    length_slider_->setRange(8, 64);
    length_slider_->setValue(16);
    length_slider_->setAccessibleName(tr("Password Length"));
    connect(length_slider_, &QSlider::valueChanged, this, &GeneratorView::on_length_change);
    characters_layout->addWidget(length_slider_);
    characters_layout->addSpacing(12);

    auto* class_row = new QHBoxLayout;
    cb_upper_ = new QCheckBox(QStringLiteral("ABC"));
    cb_lower_ = new QCheckBox(QStringLiteral("abc"));
    cb_digits_ = new QCheckBox(QStringLiteral("123"));
    // "&&" shows one ampersand: a single "&" marks a shortcut and would not be drawn.
    cb_symbols_ = new QCheckBox(QStringLiteral("#$&&"));
    // "ABC" read out letter by letter says nothing of what the box chooses.
    cb_upper_->setAccessibleName(tr("Upper-case letters"));
    cb_lower_->setAccessibleName(tr("Lower-case letters"));
    cb_digits_->setAccessibleName(tr("Digits"));
    cb_symbols_->setAccessibleName(tr("Symbols"));
    for (QCheckBox* box : {cb_upper_, cb_lower_, cb_digits_, cb_symbols_}) {
        box->setChecked(true);
        connect(box, &QCheckBox::stateChanged, this, &GeneratorView::_on_choice_changed);
        class_row->addWidget(box);
    }
    characters_layout->addLayout(class_row);
    options_pages_->addWidget(characters_page);
    options_pages_->addWidget(_build_passphrase_page());
    options_layout->addWidget(options_pages_);
    layout->addWidget(options_frame);

    connect(mode_combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        options_pages_->setCurrentIndex(index);
        _on_choice_changed();
    });

    layout->addSpacing(8);

    auto* generate_button = new QPushButton(tr("🔄 Generate New Password"));
    generate_button->setObjectName(QStringLiteral("accent_btn"));
    generate_button->setFixedHeight(60);
    generate_button->setAccessibleName(tr("Generate New Password"));
    generate_button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    generate_button->setToolTip(tr("Generate a new password (Ctrl+G)"));
    connect(generate_button, &QPushButton::clicked, this, &GeneratorView::generate);
    layout->addWidget(generate_button);

    layout->addStretch();
    scroll->setWidget(content);

    // Changed only on purpose: a wheel turn while scrolling the page scrolls it.
    for (QWidget* control : std::initializer_list<QWidget*>{mode_combo_, length_slider_, words_slider_})
        WheelGuard::guard(control);

    generate();
}

QWidget* GeneratorView::_build_passphrase_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("options_page"));
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);

    words_label_ = add_value_row(page_layout, tr("Words"), QString::number(PassphraseService::DEFAULT_WORDS));

    words_slider_ = new QSlider(Qt::Horizontal);
    words_slider_->setRange(PassphraseService::MIN_WORDS, PassphraseService::MAX_WORDS);
    words_slider_->setValue(PassphraseService::DEFAULT_WORDS);
    words_slider_->setAccessibleName(tr("Words"));
    connect(words_slider_, &QSlider::valueChanged, this, [this](int words) {
        words_label_->setText(QString::number(words));
        _on_choice_changed();
    });
    page_layout->addWidget(words_slider_);
    page_layout->addSpacing(12);

    auto* separator_row = new QHBoxLayout;
    separator_row->addWidget(new QLabel(tr("Separator")));
    separator_input_ = new QLineEdit(GeneratorChoices().separator);
    separator_input_->setMaxLength(3);
    separator_input_->setFixedWidth(70);
    separator_input_->setAccessibleName(tr("Separator"));
    connect(separator_input_, &QLineEdit::textChanged, this, &GeneratorView::_on_choice_changed);
    separator_row->addWidget(separator_input_);
    separator_row->addStretch();
    entropy_label_ = new QLabel;
    entropy_label_->setObjectName(QStringLiteral("detail_text"));
    separator_row->addWidget(entropy_label_);
    page_layout->addLayout(separator_row);
    return page;
}

GeneratorChoices GeneratorView::choices() const {
    GeneratorChoices choices;
    choices.mode =
        mode_combo_->currentIndex() == 1 ? GeneratorChoices::Mode::Passphrase : GeneratorChoices::Mode::Characters;
    choices.length = length_slider_->value();
    choices.use_upper = cb_upper_->isChecked();
    choices.use_lower = cb_lower_->isChecked();
    choices.use_digits = cb_digits_->isChecked();
    choices.use_symbols = cb_symbols_->isChecked();
    choices.words = words_slider_->value();
    choices.separator = separator_input_->text();
    return choices;
}

void GeneratorView::on_length_change(int v) {
    length_label_->setText(QString::number(v));
    _on_choice_changed();
}

void GeneratorView::_on_choice_changed() {
    generate();
    const GeneratorChoices now = choices();
    // A separator being typed can be briefly unusable; others keep the last usable choices.
    if (now.mode == GeneratorChoices::Mode::Characters || PassphraseService::is_valid_separator(now.separator))
        emit choices_changed(now);
}

void GeneratorView::generate() {
    const GeneratorChoices now = choices();
    const bool passphrase = now.mode == GeneratorChoices::Mode::Passphrase;
    if (passphrase && !PassphraseService::is_valid_separator(now.separator)) {
        // Nothing shown that the settings did not make, so nothing wrong can be copied.
        entropy_label_->setText(tr("The separator must not be empty or hold a letter."));
        password_display_->clear();
        strength_label_->clear();
        strength_bar_->setFixedWidth(0);
        strength_container_->setAccessibleDescription(QString());
        return;
    }
    if (passphrase)
        entropy_label_->setText(tr("Entropy: %1 bits (%2 words × log2 7776)")
                                    .arg(PassphraseService::entropy_bits(now.words), 0, 'f', 2)
                                    .arg(now.words));

    QString password;
    StrengthResult strength;
    const bool made = ErrorDialog::guard(this, tr("Generating a password"), [&] {
        password = now.make_password();
        strength = GeneratorService::check_strength(password);
    });
    if (!made)
        return;

    password_display_->setText(password);
    // The start in view: a long passphrase would otherwise open scrolled to its last word.
    password_display_->setCursorPosition(0);
    _fit_password();
    rating_ = strength.rating;
    const StrengthBarStyle& bar = bar_style_for(strength.rating);
    // The rating is matched in English, the word the person reads is their language's.
    const QString rating_shown = tr(bar.rating);
    strength_label_->setText(tr("Strength: ") + rating_shown);
    strength_bar_->setStyleSheet(
        QStringLiteral("background-color: %1; border-radius: 5px;").arg(QLatin1String(bar.colour)));
    _fit_bar();
    strength_container_->setAccessibleDescription(tr("%1, %2 % of the bar").arg(rating_shown).arg(bar.percent));
}

void GeneratorView::_fit_password() {
    // The largest size up to the sheet's at which the whole password fits the field's text room.
    QStyleOptionFrame option;
    option.initFrom(password_display_);
    const int room =
        password_display_->style()->subElementRect(QStyle::SE_LineEditContents, &option, password_display_).width() - 4;
    QFont font = password_display_->font();
    int pixels = PASSWORD_PIXELS;
    for (; pixels > LEAST_PASSWORD_PIXELS; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(password_display_->text()) <= room)
            break;
    }
    if (pixels == shown_pixels_)
        return;
    shown_pixels_ = pixels;
    password_display_->setStyleSheet(pixels == PASSWORD_PIXELS ? QString()
                                                               : QStringLiteral("font-size: %1px;").arg(pixels));
}

void GeneratorView::_fit_bar() {
    strength_bar_->setFixedWidth(strength_container_->width() * bar_style_for(rating_).percent / 100);
}

bool GeneratorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == strength_container_ && event->type() == QEvent::Resize)
        _fit_bar();
    if (watched == password_display_ && event->type() == QEvent::Resize)
        _fit_password();
    return QWidget::eventFilter(watched, event);
}

void GeneratorView::clear_session() {
    SecretField::wipe(password_display_);
}

void GeneratorView::copy_to_clipboard() {
    // Always the service's default delay: the screen does not consult the user's setting.
    ErrorDialog::guard(this, tr("Copying the password"), [&] { ClipboardService::copy(password_display_->text()); });
}

void GeneratorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    generate();
}

#include "ui/strength_meter.h"

#include "ui/style_res.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QRect>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Red to green by score; the same hues as the generator's rating bar.
constexpr std::array<const char*, 5> SCORE_COLOURS = {"#e74c3c", "#e67e22", "#f1c40f", "#3498db", "#2ecc71"};

} // namespace

StrengthMeter::StrengthMeter(EstimatorService::Attack attack, QWidget* parent)
    : QWidget(parent), attack_(attack), track_colour_(StyleRes::palette_in_force().border) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("estimate_bar"));
    bar_->setRange(0, STEPS);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    // The bar's value tells a screen reader the score; its description says it in words.
    bar_->setAccessibleName(tr("Password strength"));
    layout->addWidget(bar_);

    estimate_label_ = new QLabel;
    estimate_label_->setObjectName(QStringLiteral("detail_text"));
    estimate_label_->setWordWrap(true);
    estimate_label_->installEventFilter(this);
    layout->addWidget(estimate_label_);

    _apply_colour();
}

bool StrengthMeter::eventFilter(QObject* watched, QEvent* event) {
    // Room for two lines whatever the text: the longest phrases wrap, and the fields and button
    // around the meter must not jump while the person types. The font comes with the style
    // sheet, so the room is measured whenever it changes.
    if (watched == estimate_label_ && (event->type() == QEvent::FontChange || event->type() == QEvent::Polish)) {
        // Two words in a one-pixel column wrap onto two lines, measured as the label lays out text.
        const QRect two_lines =
            estimate_label_->fontMetrics().boundingRect(QRect(0, 0, 1, 1000), Qt::TextWordWrap, QStringLiteral("a a"));
        estimate_label_->setMinimumHeight(two_lines.height());
    }
    return QWidget::eventFilter(watched, event);
}

QString StrengthMeter::describe(const StrengthEstimate& estimate) {
    return tr("Estimated %1 bits: %2")
        .arg(QLocale().toString(qlonglong(std::lround(estimate.bits))))
        .arg(estimate.phrase);
}

void StrengthMeter::set_password(const QString& password) {
    const StrengthEstimate estimate = EstimatorService::estimate(password, attack_);
    const int score = password.isEmpty() ? -1 : estimate.score;
    bar_->setValue(score + 1);
    estimate_label_->setText(password.isEmpty() ? QString() : describe(estimate));
    bar_->setAccessibleDescription(estimate_label_->text());
    // A new sheet re-polishes the bar, so only a change of colour sets one.
    if (score != score_) {
        score_ = score;
        _apply_colour();
    }
}

void StrengthMeter::_apply_colour() {
    // The track keeps the colour of the theme in force when the meter was built: it stands in the
    // unlock screen or a modal dialog, and the settings screen cannot apply a theme while either shows.
    const char* colour = SCORE_COLOURS[std::size_t(std::max(score_, 0))];
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 4px; }"
                                       "QProgressBar::chunk { background-color: %2; border-radius: 4px; }")
                            .arg(track_colour_, QLatin1String(colour)));
}

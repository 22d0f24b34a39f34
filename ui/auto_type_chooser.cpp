/*
 * Asks for one of several lines and returns its index. choose() queues the activation, then blocks
 * in exec() until the signals wired in the constructor accept or reject the dialog, and reads the
 * row before deleting it.
 */
#include "ui/auto_type_chooser.h"

#include "ui/fit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Lines shown at once; more scroll.
constexpr int MAX_LINES = 8;

} // namespace

AutoTypeChooser::AutoTypeChooser(const QString& window_title, const QStringList& lines, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(tr("Choose a Credential"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 25);
    layout->setSpacing(15);
    auto* question = new QLabel(tr("Several credentials fit “%1”. Which one should be typed?").arg(window_title));
    // The title is free text; with automatic detection, one such as "<b>x</b>" would be rendered
    // as markup.
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    layout->addWidget(question);

    list_ = new QListWidget;
    list_->addItems(lines);
    list_->setCurrentRow(0);
    // Applies the style first, so that the row height measured below is the one shown.
    list_->ensurePolished();
    const int shown = std::min(int(lines.size()), MAX_LINES);
    // With rows of 20 and a frame of 1, three lines give 62 and twelve give 162, being capped at
    // eight.
    list_->setFixedHeight(shown * list_->sizeHintForRow(0) + 2 * list_->frameWidth());
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    layout->addWidget(list_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Type"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("secondary"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Fit::fixed_width(this, 420);
    list_->setFocus();
}

std::optional<int> AutoTypeChooser::choose(const QString& window_title, const QStringList& lines,
                                           const std::function<void(QWidget*)>& activate) {
    // The event loop inside exec() may see the dialog deleted; the pointer then turns null, which
    // counts as cancelled below.
    QPointer<AutoTypeChooser> chooser(new AutoTypeChooser(window_title, lines));
    // Once exec() has shown it as modal: shown before, it would never become modal.
    QTimer::singleShot(0, chooser, [chooser, activate] {
        chooser->raise();
        activate(chooser);
    });
    const bool chosen = chooser->exec() == QDialog::Accepted;
    if (!chooser)
        return std::nullopt;
    const int row = chooser->list()->currentRow();
    delete chooser;
    // The row is -1 when no line is current, as in an empty list, so even an accepted dialog can
    // give nullopt.
    return chosen && row >= 0 ? std::optional<int>(row) : std::nullopt;
}

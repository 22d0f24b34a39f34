#pragma once

#include "core/quality/estimator_service.h"

#include <QWidget>

class QEvent;
class QLabel;
class QProgressBar;

// A bar and a line of text under a password field: the guessing estimate of what the field holds,
// updated as the person types. Empty for an empty password.
class StrengthMeter : public QWidget {
    Q_OBJECT

public:
    // Bar steps: one per score, plus one so that even score 0 shows a sliver of red.
    static constexpr int STEPS = 5;

    explicit StrengthMeter(EstimatorService::Attack attack, QWidget* parent = nullptr);

    QProgressBar* bar() const { return bar_; }
    QLabel* estimate_label() const { return estimate_label_; }
    // The score shown, or -1 while the field is empty.
    int score() const { return score_; }

    // "Estimated 41 bits: would take centuries to guess offline".
    static QString describe(const StrengthEstimate& estimate);

public slots:
    void set_password(const QString& password);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _apply_colour();

    EstimatorService::Attack attack_;
    QString track_colour_;
    QProgressBar* bar_ = nullptr;
    QLabel* estimate_label_ = nullptr;
    int score_ = -1;
};

#pragma once

#include <QObject>

class QEvent;
class QWidget;

// Keeps a turn of the mouse wheel from changing a control the person only scrolls past: a spin
// box, combo box or slider takes the wheel once it has the focus (a click or Tab gives it); until
// then the turn goes on to what lies around it, so the page scrolls.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    // Guards widget for as long as it lives; the wheel no longer gives it the focus either.
    static void guard(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QWidget* guarded);

    QWidget* guarded_;
};

#pragma once

#include <QObject>
#include <QString>
#include <Qt>

#include <memory>

class X11Connection;

// A key combination that works wherever the focus is, taken with XGrabKey on the root window in
// every state of Num Lock and Caps Lock. It signals activated() once per press (holding the keys
// does not repeat it) and gives the keys back when turned off or destroyed.
class X11GlobalShortcut : public QObject {
    Q_OBJECT

public:
    static constexpr QKeyCombination DEFAULT{Qt::ControlModifier | Qt::AltModifier, Qt::Key_A};

    explicit X11GlobalShortcut(QObject* parent = nullptr);
    ~X11GlobalShortcut() override;

    // Takes the combination in place of the one before. False when it cannot be had, with
    // problem() saying why (no X11, a key without Ctrl, Alt or the logo key, a key the keyboard
    // lacks, or one that another program holds); the shortcut is then off.
    bool set_shortcut(QKeyCombination combination);
    void turn_off();

    // The combination held; QKeyCombination() while off.
    QKeyCombination shortcut() const { return shortcut_; }
    QString problem() const { return problem_; }

signals:
    void activated();

private:
    void _grab(unsigned int modifiers, bool grab);

    std::unique_ptr<X11Connection> x_;
    QKeyCombination shortcut_;
    QString problem_;
    unsigned int keycode_ = 0;
    unsigned int modifiers_ = 0;
    unsigned int num_lock_ = 0;
    bool pressed_ = false;
};

#pragma once

#include <QFrame>
#include <QString>

class QCheckBox;
class QKeySequenceEdit;
class QLabel;

// The settings card of the global auto-type shortcut: an off switch and the keys. A change is
// offered through chosen() at once (the keys are taken from the desktop or refused there, not on
// Apply); the owner answers with show_problem.
class ShortcutSettings : public QFrame {
    Q_OBJECT

public:
    // unavailable: why typing into other windows does not work here, or empty; then the card is
    // disabled and says so.
    ShortcutSettings(const QString& keys, bool on, const QString& unavailable, QWidget* parent = nullptr);

    // Why the keys chosen could not be had; empty when they are held (or off).
    void show_problem(const QString& problem);

    QCheckBox* on_box() const { return on_box_; }
    QKeySequenceEdit* keys_edit() const { return keys_edit_; }
    QLabel* problem_label() const { return problem_label_; }

signals:
    // keys in the portable text form, "Ctrl+Alt+A".
    void chosen(const QString& keys, bool on);

private:
    void _offer();

    QCheckBox* on_box_ = nullptr;
    QKeySequenceEdit* keys_edit_ = nullptr;
    QLabel* problem_label_ = nullptr;
};

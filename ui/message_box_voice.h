#pragma once

#include <QObject>

class QEvent;

// Gives every message box of the application, wherever it is made, an accessible name and
// description from its title and text, so that a screen reader announcing the box says what it
// is about and not only "alert". Installed once on the application object.
class MessageBoxVoice : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#pragma once

#include <QCoreApplication>
#include <QString>

#include <exception>
#include <utility>

class QWidget;

// Turns a failure of the vault core into a message box, so that no exception reaches Qt's event
// loop and the program keeps running.
class ErrorDialog {
    Q_DECLARE_TR_FUNCTIONS(ErrorDialog)

public:
    ErrorDialog() = delete;

    // A critical box titled "Vault Error": "<action> failed: <the engine's message>".
    static void show(QWidget* parent, const QString& action, const std::exception& error);

    // A critical box with a single OK button whose text is shown exactly as it is. Every box
    // whose text carries words from outside (the engine's message, a path, a name stored in the
    // file) goes through here: in the toolkit's automatic format such a text could be taken for
    // markup and show pictures or links that open the browser.
    static void critical(QWidget* parent, const QString& title, const QString& text);

    // Runs f; on an exception shows the box and returns false.
    template <typename F> static bool guard(QWidget* parent, const QString& action, F&& f) {
        try {
            std::forward<F>(f)();
            return true;
        } catch (const std::exception& error) {
            show(parent, action, error);
            return false;
        }
    }
};

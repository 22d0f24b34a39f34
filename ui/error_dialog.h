#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

// Turns a failure of the vault core into a message box, so that no exception reaches Qt's event
// loop and the program keeps running.
class ErrorDialog {
public:
    ErrorDialog() = delete;

    // A critical box titled "Vault Error": "<action> failed: <the engine's message>".
    static void show(QWidget* parent, const QString& action, const std::exception& error);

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

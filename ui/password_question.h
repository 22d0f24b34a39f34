#pragma once

#include <QString>

#include <optional>

class QWidget;

// Asks for a master password in a small box whose explanation wraps, so that a long one never
// makes the box wider than the window it belongs to. nullopt when the person cancels.
class PasswordQuestion {
public:
    PasswordQuestion() = delete;

    static constexpr int WIDTH = 460;

    static std::optional<QString> ask(QWidget* parent, const QString& title, const QString& text);
};

#pragma once

#include <QChar>
#include <QString>

// One thing to do while typing into another window: type a text, press a key, or wait. Text
// steps carry the credential's secrets; their holder wipes them once typed.
struct AutoTypeStep {
    enum class Kind { Text, Key, Delay };
    enum class Key { Tab, Enter };

    Kind kind = Kind::Text;
    QString text;
    Key key = Key::Tab;
    int delay_ms = 0;

    static AutoTypeStep typing(const QString& text) { return {Kind::Text, text, Key::Tab, 0}; }
    static AutoTypeStep pressing(Key key) { return {Kind::Key, QString(), key, 0}; }
    static AutoTypeStep waiting(int delay_ms) { return {Kind::Delay, QString(), Key::Tab, delay_ms}; }

    bool operator==(const AutoTypeStep&) const = default;

    void wipe() { text.fill(QChar(0)); }
};

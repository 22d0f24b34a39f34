#pragma once

#include <QString>

#include <algorithm>
#include <utility>

// A decrypted secret as text (a password, notes, a master password), overwritten when its holder
// lets go of it on any path: destruction, assignment, an explicit wipe. It can be moved but never
// copied, so the text has one owner. A buffer shared with a copy made elsewhere (a line edit's,
// the clipboard's) is released instead of overwritten: writing to it would only detach a new copy
// while the other owner keeps the text.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(QString text) noexcept : text_(std::move(text)) {}
    ~SecretString() { wipe(); }

    SecretString(SecretString&& other) noexcept : text_(std::exchange(other.text_, QString())) {}
    SecretString& operator=(SecretString&& other) noexcept {
        if (this != &other) {
            wipe();
            text_ = std::exchange(other.text_, QString());
        }
        return *this;
    }
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;

    const QString& text() const { return text_; }
    // A copy with a buffer of its own, for another thread or owner: wiping one leaves the other.
    SecretString copy() const { return SecretString(QString(text_.constData(), text_.size())); }
    bool isEmpty() const { return text_.isEmpty(); }
    qsizetype size() const { return text_.size(); }

    bool operator==(const SecretString& other) const { return text_ == other.text_; }

    // Overwrites the characters in place and leaves the text empty.
    void wipe() noexcept {
        if (!text_.isEmpty() && text_.isDetached())
            std::fill(text_.data(), text_.data() + text_.size(), QChar(0));
        text_ = QString();
    }

private:
    QString text_;
};

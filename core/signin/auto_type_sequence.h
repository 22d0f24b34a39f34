#pragma once

#include "core/signin/auto_type_step.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

// A sequence that cannot be typed; nothing of it has been typed yet.
class AutoTypeError : public std::runtime_error {
public:
    enum class Reason { Empty, UnknownPlaceholder, Unclosed, LoneBrace, BadDelay };

    AutoTypeError(Reason reason, const QString& placeholder, const std::string& what)
        : std::runtime_error(what), reason_(reason), placeholder_(placeholder) {}
    Reason reason() const { return reason_; }
    // The offending part as written, "{USERNMAE}" or "}"; empty for an empty sequence.
    const QString& placeholder() const { return placeholder_; }

private:
    Reason reason_;
    QString placeholder_;
};

// What to type into another window for a credential, written as text with placeholders:
//   {USERNAME} {PASSWORD} {TOTP} {URL}   the credential's values (TOTP: the current code)
//   {TAB} {ENTER}                        those keys
//   {DELAY n}                            wait n milliseconds, 0 to MAX_DELAY_MS
//   {{}  {}}                             a literal "{" or "}"
// Everything else is typed as it stands. Placeholder names are read without regard to case. A
// brace outside these forms, an unknown or unclosed placeholder is refused when the sequence is
// read, so a faulty sequence never types half of itself.
class AutoTypeSequence {
public:
    static inline const QString DEFAULT = QStringLiteral("{USERNAME}{TAB}{PASSWORD}{ENTER}");
    static constexpr int MAX_DELAY_MS = 10000;

    enum class Field { Username, Password, Totp, Url };

    // The credential's values for the field placeholders; the caller owns and wipes them.
    struct Values {
        QString username;
        QString password;
        QString totp;
        QString url;
    };

    // Throws AutoTypeError.
    static AutoTypeSequence parse(const QString& text);

    // Whether a placeholder of the field occurs, so that a one-time code is computed only when
    // the sequence types it.
    bool uses(Field field) const;

    // The steps with the values put in; neighbouring texts are joined into one step.
    std::vector<AutoTypeStep> steps(const Values& values) const;

private:
    struct Token {
        enum class Kind { Literal, Field, Key, Delay };
        Kind kind;
        QString literal;
        Field field = Field::Username;
        AutoTypeStep::Key key = AutoTypeStep::Key::Tab;
        int delay_ms = 0;
    };

    std::vector<Token> tokens_;
};

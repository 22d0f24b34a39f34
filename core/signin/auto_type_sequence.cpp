/*
 * Turns a text with placeholders into tokens, and the tokens plus a credential's values into steps
 * to carry out. parse() does the checking and throws before a sequence is handed out, so steps()
 * has no errors of its own to report. Tokens name fields rather than hold their values, so one
 * parsed sequence can serve several credentials, and uses() can be asked before the values are
 * gathered.
 */
#include "core/signin/auto_type_sequence.h"

#include <QStringView>

#include <algorithm>

namespace {

using Reason = AutoTypeError::Reason;

const QString KNOWN = QStringLiteral("Known are {USERNAME}, {PASSWORD}, {TOTP}, {URL}, {TAB}, {ENTER} and {DELAY n}; "
                                     "{{} and {}} type a brace.");

[[noreturn]] void refuse(Reason reason, QStringView placeholder, const QString& what) {
    throw AutoTypeError(reason, placeholder.toString(), what.toStdString());
}

} // namespace

AutoTypeSequence AutoTypeSequence::parse(const QString& text) {
    if (text.isEmpty())
        refuse(Reason::Empty, {}, QStringLiteral("The auto-type sequence is empty."));
    AutoTypeSequence sequence;
    std::vector<Token>& tokens = sequence.tokens_;
    // Extends the last token when that is a literal already: "a{{}b" becomes the single literal
    // "a{b".
    const auto literal = [&tokens](QStringView part) {
        if (tokens.empty() || tokens.back().kind != Token::Kind::Literal)
            tokens.push_back({Token::Kind::Literal, QString()});
        tokens.back().literal += part;
    };

    const QStringView all(text);
    qsizetype i = 0;
    while (i < all.size()) {
        const qsizetype open = all.indexOf(u'{', i);
        // i stands past everything handled so far, so a "}" that comes before the next "{" cannot
        // close anything.
        const qsizetype stray = all.indexOf(u'}', i);
        if (stray >= 0 && (open < 0 || stray < open))
            refuse(Reason::LoneBrace, u"}",
                   QStringLiteral("The auto-type sequence has a \u201C}\u201D that closes no placeholder; write {}} "
                                  "to type one."));
        if (open < 0) {
            literal(all.sliced(i));
            break;
        }
        // The part is empty before a leading placeholder or between two adjacent ones; type() in
        // steps() drops the empty literal this leaves.
        literal(all.sliced(i, open - i));
        // Both escapes have to be tested before the general search for a closing brace. That
        // search would take "{{}" for an unclosed placeholder and "{}}" for one with an empty
        // name.
        if (all.sliced(open).startsWith(u"{{}")) {
            literal(u"{");
            i = open + 3;
            continue;
        }
        if (all.sliced(open).startsWith(u"{}}")) {
            literal(u"}");
            i = open + 3;
            continue;
        }
        const qsizetype close = all.indexOf(u'}', open + 1);
        const qsizetype next_open = all.indexOf(u'{', open + 1);
        // Another "{" ahead of the "}" means this placeholder was left open. In "{TAB{ENTER}" open
        // is 0, next_open 4 and close 10, so the part reported is "{TAB".
        if (close < 0 || (next_open >= 0 && next_open < close)) {
            const qsizetype end = next_open >= 0 ? next_open : all.size();
            refuse(Reason::Unclosed, all.sliced(open, end - open),
                   QStringLiteral("The placeholder \u201C%1\u201D in the auto-type sequence is not closed with "
                                  "\u201C}\u201D.")
                       .arg(all.sliced(open, end - open)));
        }
        const QStringView placeholder = all.sliced(open, close - open + 1);
        // Only the name is upper-cased; placeholder keeps the spelling as written for the error.
        const QString name = placeholder.sliced(1, placeholder.size() - 2).toString().toUpper();
        i = close + 1;

        Token token{Token::Kind::Field, QString()};
        if (name == u"USERNAME") {
            token.field = Field::Username;
        } else if (name == u"PASSWORD") {
            token.field = Field::Password;
        } else if (name == u"TOTP") {
            token.field = Field::Totp;
        } else if (name == u"URL") {
            token.field = Field::Url;
        } else if (name == u"TAB" || name == u"ENTER") {
            token.kind = Token::Kind::Key;
            token.key = name == u"TAB" ? AutoTypeStep::Key::Tab : AutoTypeStep::Key::Enter;
        } else if (name.startsWith(u"DELAY ")) {
            bool ok = false;
            // "{DELAY 500}" leaves "500" after the six characters of the prefix. "{DELAY }" leaves
            // an empty text, which toInt refuses, while "{DELAY}" lacks the blank and ends as an
            // unknown placeholder.
            const int delay = QStringView(name).sliced(6).trimmed().toInt(&ok);
            if (!ok || delay < 0 || delay > MAX_DELAY_MS)
                refuse(Reason::BadDelay, placeholder,
                       QStringLiteral("%1 in the auto-type sequence is no delay: write {DELAY n} with n from 0 to %2 "
                                      "milliseconds.")
                           .arg(placeholder)
                           .arg(MAX_DELAY_MS));
            token.kind = Token::Kind::Delay;
            token.delay_ms = delay;
        } else {
            // Both arguments go in with one call, so a "%2" inside the placeholder's own text is
            // not replaced.
            refuse(Reason::UnknownPlaceholder, placeholder,
                   QStringLiteral("The auto-type sequence has an unknown placeholder %1. %2").arg(placeholder, KNOWN));
        }
        tokens.push_back(std::move(token));
    }
    return sequence;
}

bool AutoTypeSequence::uses(Field field) const {
    return std::any_of(tokens_.begin(), tokens_.end(), [field](const Token& token) {
        return token.kind == Token::Kind::Field && token.field == field;
    });
}

std::vector<AutoTypeStep> AutoTypeSequence::steps(const Values& values) const {
    // Each text step is given room for all of the text at once, so that growing it never leaves a
    // copy of a password behind in memory that was given back unwiped.
    const auto value_of = [&values](Field field) -> const QString& {
        switch (field) {
        case Field::Username:
            return values.username;
        case Field::Password:
            return values.password;
        case Field::Totp:
            return values.totp;
        case Field::Url:
            // Url leaves the switch for the return below it, which gives the lambda a result on
            // every path.
            break;
        }
        return values.url;
    };
    // The sum over all tokens bounds the length of any single text step. With a username of 5
    // units and a password of 8, "{USERNAME}{TAB}{PASSWORD}" reserves 13 for each of its two text
    // steps.
    qsizetype room = 0;
    for (const Token& token : tokens_)
        room += token.kind == Token::Kind::Field ? value_of(token.field).size() : token.literal.size();

    std::vector<AutoTypeStep> steps;
    const auto type = [&steps, room](const QString& text) {
        // An empty value makes no step and does not part its neighbours: "a{URL}b" without a URL
        // gives one step "ab".
        if (text.isEmpty())
            return;
        if (steps.empty() || steps.back().kind != AutoTypeStep::Kind::Text) {
            steps.push_back(AutoTypeStep::typing(QString()));
            steps.back().text.reserve(room);
        }
        steps.back().text += text;
    };
    for (const Token& token : tokens_) {
        switch (token.kind) {
        case Token::Kind::Literal:
            type(token.literal);
            break;
        case Token::Kind::Field:
            type(value_of(token.field));
            break;
        case Token::Kind::Key:
            // With this step at the back, the next text opens a step of its own, which keeps the
            // typing order.
            steps.push_back(AutoTypeStep::pressing(token.key));
            break;
        case Token::Kind::Delay:
            steps.push_back(AutoTypeStep::waiting(token.delay_ms));
            break;
        }
    }
    return steps;
}

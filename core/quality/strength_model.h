#pragma once

#include <QString>

struct StrengthEstimate;

// What the strength model says of one password: the guessing-attack estimate's score (zxcvbn's
// bands, 0 to 4) and the rule-based rating's score (length and kinds of characters, 0 to 6).
struct StrengthVerdict {
    int estimate_score = 0;
    int rating_score = 0;

    // Falls quickly to an attacker who tries words, names, dates and keyboard patterns first.
    bool guessable() const;
    // Too short, or of too few kinds of characters.
    bool few_kinds() const;
    bool weak() const { return guessable() || few_kinds(); }
};

// The one rule of what counts as a weak password, for the audit and for every check of a new
// master password. Two views of a password, either of which can call it weak: how many guesses
// an attacker who knows how people choose passwords needs (the estimator), and how long it is
// and how many kinds of characters it mixes (the rule-based rating). "Password123!" has all four
// kinds and twelve characters, so the rating alone calls it excellent; the estimator knows it is
// among the first guesses.
class StrengthModel {
public:
    StrengthModel() = delete;

    // Below this estimator score a password is guessable: fewer than 10^8 guesses.
    static constexpr int GUESSABLE_BELOW_SCORE = 3;
    // Below this rule-based score a password is too short or of too few kinds.
    static constexpr int STRONG_RATING = 4;

    static StrengthVerdict judge(const QString& password);

    // The estimator's view alone, for an estimate already made (with its phrase, for the
    // question a new master password may get).
    static bool guessable(const StrengthEstimate& estimate);
};

#pragma once

#include <QString>

// How long an attacker who guesses offline needs: the estimate's bits and the library's score.
struct StrengthEstimate {
    // log2 of the number of guesses the estimator expects an attacker to need.
    double bits = 0;
    // 0 (guessed almost at once) to 4 (very hard to guess), by the library's guess-count bands.
    int score = 0;
    // "would take centuries to guess offline", "guessed in 3 minutes"; empty for an empty password.
    QString phrase;
};

// A guessing-attack estimate of a password's strength from zxcvbn, beside the rule-based rating
// of GeneratorService, which counts character classes and length and knows no words or patterns.
class EstimatorService {
public:
    // Who is guessing, which sets the guesses per second behind the phrase.
    enum class Attack {
        // Someone with a copy of vault.db: every guess costs a PBKDF2 key derivation.
        VaultFile,
        // A service's leaked password database under a fast hash.
        LeakedHash,
    };

    // zxcvbn's matching grows quickly with length: a run of one repeated digit, its slowest case,
    // takes about 0.7 ms at 48 bytes, 1.5 ms at 64 and 3.3 ms at 100 on a current desktop. Only
    // the bytes up to this many (whole characters) are scored, which keeps every keystroke well
    // under 2 ms even on a slower machine. The rest can only add guesses, so a longer password is
    // never rated stronger than it is; 48 random characters are far beyond "centuries" already.
    static constexpr int MAX_ESTIMATED_BYTES = 48;

    // Score bands from zxcvbn's guess counts: fewer than 10^3, 10^6, 10^8, 10^10 guesses give
    // scores 0 to 3, more give 4. The C library reports bits only; these are its thresholds.
    static int score_for_bits(double bits);

    // The estimate of password, with the phrase for the given attacker. Never throws.
    static StrengthEstimate estimate(const QString& password, Attack attack);

    // "guessed in less than a second" … "would take centuries to guess offline".
    static QString time_phrase(double bits, Attack attack);

    // Guesses per second that time_phrase assumes for each attacker.
    static double guesses_per_second(Attack attack);
};

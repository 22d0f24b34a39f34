#include "core/quality/estimator_service.h"

#include <QByteArray>
#include <QCoreApplication>

#include <openssl/crypto.h>
#include <zxcvbn.h>

#include <algorithm>
#include <cmath>

namespace {

// log2 of zxcvbn's band limits 10^3, 10^6, 10^8 and 10^10 guesses.
constexpr double BAND_BITS[] = {9.965784284662087, 19.931568569324174, 26.575424759098897, 33.219280948873624};

constexpr double MINUTE = 60;
constexpr double HOUR = 60 * MINUTE;
constexpr double DAY = 24 * HOUR;
constexpr double MONTH = 31 * DAY;
constexpr double YEAR = 365 * DAY;
constexpr double CENTURY = 100 * YEAR;

// Whole phrases for a count of one and for more, so that a translation words each as its
// language needs; the screens show them in the person's language.
struct Phrase {
    const char* one;
    const char* many;
};

constexpr Phrase SECONDS{QT_TRANSLATE_NOOP("EstimatorService", "guessed in 1 second"),
                         QT_TRANSLATE_NOOP("EstimatorService", "guessed in %1 seconds")};
constexpr Phrase MINUTES{QT_TRANSLATE_NOOP("EstimatorService", "guessed in 1 minute"),
                         QT_TRANSLATE_NOOP("EstimatorService", "guessed in %1 minutes")};
constexpr Phrase HOURS{QT_TRANSLATE_NOOP("EstimatorService", "guessed in 1 hour"),
                       QT_TRANSLATE_NOOP("EstimatorService", "guessed in %1 hours")};
constexpr Phrase DAYS{QT_TRANSLATE_NOOP("EstimatorService", "guessed in 1 day"),
                      QT_TRANSLATE_NOOP("EstimatorService", "guessed in %1 days")};
constexpr Phrase MONTHS{QT_TRANSLATE_NOOP("EstimatorService", "guessed in 1 month"),
                        QT_TRANSLATE_NOOP("EstimatorService", "guessed in %1 months")};
constexpr Phrase YEARS{QT_TRANSLATE_NOOP("EstimatorService", "would take 1 year to guess offline"),
                       QT_TRANSLATE_NOOP("EstimatorService", "would take %1 years to guess offline")};

QString counted(double amount, const Phrase& phrase) {
    const auto n = static_cast<qint64>(std::round(amount));
    return n == 1 ? QCoreApplication::translate("EstimatorService", phrase.one)
                  : QCoreApplication::translate("EstimatorService", phrase.many).arg(n);
}

} // namespace

int EstimatorService::score_for_bits(double bits) {
    int score = 0;
    for (double limit : BAND_BITS)
        if (bits >= limit)
            ++score;
    return score;
}

double EstimatorService::guesses_per_second(Attack attack) {
    switch (attack) {
    case Attack::VaultFile:
        // A guess against the file costs 100,000 PBKDF2-HMAC-SHA256 iterations (the Argon2id
        // hash beside it is slower still, so an attacker takes the key derivation). One current
        // graphics card manages roughly 10^5 of these a second; this assumes a rig of ten.
        return 1e6;
    case Attack::LeakedHash:
        // zxcvbn's figure for an offline attack on a fast, unsalted hash with many cards.
        return 1e10;
    }
    return 1e10;
}

QString EstimatorService::time_phrase(double bits, Attack attack) {
    // 2^bits overflows a double only far beyond a century, where the phrase no longer changes.
    const double seconds = bits >= 1000 ? INFINITY : std::exp2(bits) / guesses_per_second(attack);
    if (seconds < 1)
        return QCoreApplication::translate("EstimatorService", "guessed in less than a second");
    if (seconds < MINUTE)
        return counted(seconds, SECONDS);
    if (seconds < HOUR)
        return counted(seconds / MINUTE, MINUTES);
    if (seconds < DAY)
        return counted(seconds / HOUR, HOURS);
    if (seconds < MONTH)
        return counted(seconds / DAY, DAYS);
    if (seconds < YEAR)
        return counted(seconds / MONTH, MONTHS);
    if (seconds < CENTURY)
        return counted(seconds / YEAR, YEARS);
    return QCoreApplication::translate("EstimatorService", "would take centuries to guess offline");
}

StrengthEstimate EstimatorService::estimate(const QString& password, Attack attack) {
    StrengthEstimate result;
    if (password.isEmpty())
        return result;

    QByteArray bytes = password.toUtf8();
    // The library reads a C string: a NUL ends what it sees, like the length cap below.
    qsizetype end = bytes.indexOf('\0');
    if (end < 0)
        end = bytes.size();
    if (end > MAX_ESTIMATED_BYTES) {
        end = MAX_ESTIMATED_BYTES;
        // Back to the first byte of a character, so no character is cut in half.
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
    }
    // Ended in place rather than truncated, so the wipe below reaches every byte of the copy.
    if (end < bytes.size())
        bytes[end] = '\0';
    result.bits = std::max(0.0, ZxcvbnMatch(bytes.constData(), nullptr, nullptr));
    OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));

    result.score = score_for_bits(result.bits);
    result.phrase = time_phrase(result.bits, attack);
    return result;
}

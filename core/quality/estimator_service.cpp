#include "core/quality/estimator_service.h"

#include <QByteArray>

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

QString counted(double amount, const char* unit) {
    const auto n = static_cast<qint64>(std::round(amount));
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit), n == 1 ? QString() : QStringLiteral("s"));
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
        return QStringLiteral("guessed in less than a second");
    if (seconds < MINUTE)
        return QStringLiteral("guessed in ") + counted(seconds, "second");
    if (seconds < HOUR)
        return QStringLiteral("guessed in ") + counted(seconds / MINUTE, "minute");
    if (seconds < DAY)
        return QStringLiteral("guessed in ") + counted(seconds / HOUR, "hour");
    if (seconds < MONTH)
        return QStringLiteral("guessed in ") + counted(seconds / DAY, "day");
    if (seconds < YEAR)
        return QStringLiteral("guessed in ") + counted(seconds / MONTH, "month");
    if (seconds < CENTURY)
        return QStringLiteral("would take ") + counted(seconds / YEAR, "year") + QStringLiteral(" to guess offline");
    return QStringLiteral("would take centuries to guess offline");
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

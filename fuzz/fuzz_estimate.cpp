// EstimatorService::estimate on any text: it never fails, its bits are finite and not negative,
// its score is the band of its bits, the phrase is there exactly when the password is, and the
// text after the length cap changes nothing.

#include "support.h"

#include "core/quality/estimator_service.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString password = fuzz::text_from_bytes(data, size);
    for (const auto attack : {EstimatorService::Attack::VaultFile, EstimatorService::Attack::LeakedHash}) {
        const StrengthEstimate estimate = EstimatorService::estimate(password, attack);
        fuzz::require(std::isfinite(estimate.bits) && estimate.bits >= 0, "bits finite and not negative");
        fuzz::require(estimate.score >= 0 && estimate.score <= 4, "score within 0..4");
        fuzz::require(estimate.score == EstimatorService::score_for_bits(estimate.bits), "score is the bits' band");
        fuzz::require(estimate.phrase.isEmpty() == password.isEmpty(), "a phrase exactly for a password");
    }

    // Past the cap, more text is not looked at.
    if (password.toUtf8().size() > EstimatorService::MAX_ESTIMATED_BYTES) {
        const auto attack = EstimatorService::Attack::LeakedHash;
        const double bits = EstimatorService::estimate(password, attack).bits;
        fuzz::require(EstimatorService::estimate(password + QStringLiteral("Zq8!rT4@"), attack).bits == bits,
                      "text after the cap changes nothing");
    }
    return 0;
}

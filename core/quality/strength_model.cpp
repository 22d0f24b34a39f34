#include "core/quality/strength_model.h"

#include "core/quality/estimator_service.h"
#include "core/quality/generator_service.h"

bool StrengthVerdict::guessable() const {
    return estimate_score < StrengthModel::GUESSABLE_BELOW_SCORE;
}

bool StrengthVerdict::few_kinds() const {
    return rating_score < StrengthModel::STRONG_RATING;
}

StrengthVerdict StrengthModel::judge(const QString& password) {
    // The attacker does not change the score, only the phrase, which is not kept here.
    return StrengthVerdict{EstimatorService::estimate(password, EstimatorService::Attack::LeakedHash).score,
                           GeneratorService::check_strength(password).score};
}

bool StrengthModel::guessable(const StrengthEstimate& estimate) {
    return estimate.score < GUESSABLE_BELOW_SCORE;
}

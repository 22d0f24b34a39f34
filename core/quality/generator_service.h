#pragma once

#include <QString>
#include <QStringList>

// score 0..6, the rating word for it, and the feedback texts in test order.
struct StrengthResult {
    int score = 0;
    QString rating;
    QStringList feedback;
};

// Random passwords from selectable character classes, and the strength rating.
class GeneratorService {
public:
    static QString generate_password(int length = 16, bool use_upper = true, bool use_lower = true,
                                     bool use_digits = true, bool use_symbols = true);
    static StrengthResult check_strength(const QString& password);

    // A uniform draw from 0 to bound - 1 over RAND_bytes, by rejection. bound must be > 0.
    static quint32 uniform_below(quint32 bound);
};

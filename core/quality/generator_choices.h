#pragma once

#include "core/quality/passphrase_service.h"

#include <QString>

// What the generator screen was last set to make, so that other screens can make the same kind
// of password. The defaults apply until the person changes a setting there.
class GeneratorChoices {
public:
    enum class Mode { Characters, Passphrase };

    Mode mode = Mode::Characters;
    int length = 20;
    bool use_upper = true;
    bool use_lower = true;
    bool use_digits = true;
    bool use_symbols = true;
    int words = PassphraseService::DEFAULT_WORDS;
    QString separator = QStringLiteral("-");

    // A new password or passphrase by these choices. Throws what the generators throw.
    QString make_password() const;

    bool operator==(const GeneratorChoices&) const = default;
};

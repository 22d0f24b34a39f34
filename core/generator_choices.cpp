/*
 * Makes a password from the held choices, as a passphrase or from character classes.
 */
#include "core/generator_choices.h"

#include "core/generator.h"
#include "core/passphrase.h"

QString GeneratorChoices::make_password() const {
    if (mode == Mode::Passphrase)
        return PassphraseService::generate(words, separator);
    // Any other mode lands here; words and separator play no part.
    return GeneratorService::generate_password(length, use_upper, use_lower, use_digits, use_symbols);
}

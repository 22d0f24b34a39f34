/*
 * Makes a password from the stored settings; passphrase mode reads only words and separator,
 * characters mode the rest.
 */
#include "core/quality/generator_choices.h"

#include "core/quality/generator_service.h"
#include "core/quality/passphrase_service.h"

QString GeneratorChoices::make_password() const {
    if (mode == Mode::Passphrase)
        return PassphraseService::generate(words, separator);
    return GeneratorService::generate_password(length, use_upper, use_lower, use_digits, use_symbols);
}

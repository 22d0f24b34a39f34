/*
 * Computes the current one-time code from the line kept in a credential's notes. The notes are
 * opened, split and wiped here, so a caller receives the code and its remaining seconds but not
 * the secret.
 */
#include "cli/sign_in_fields.h"

#include "core/signin/notes_fields.h"
#include "core/signin/one_time_code.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <stdexcept>

std::optional<SignInFields::Code> SignInFields::code_of(Vault& vault, const VaultItem& item) {
    const std::optional<SecretString> notes = vault.notes_of(item);
    if (!notes)
        throw std::runtime_error("the notes of this credential cannot be decrypted");
    NotesFields fields = NotesFields::split(notes->text());
    const SecretString secret(fields.totp);
    fields.wipe();
    // No code line is an ordinary result, unlike undecryptable notes, which throw above.
    if (secret.isEmpty())
        return std::nullopt;
    try {
        const OneTimeCode code = OneTimeCode::parse(secret.text());
        return Code{code.code_now(), code.seconds_left_now()};
    } catch (const OneTimeCodeError& error) {
        // Rethrown with a prefix that says what failed, keeping the parser's own reason.
        throw std::runtime_error(std::string("the one-time code of this credential cannot be used: ") + error.what());
    }
}

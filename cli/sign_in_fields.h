#pragma once

#include "core/crypto/secret_string.h"

#include <QString>

#include <optional>

class Vault;
struct VaultItem;

// What the command line shows of a credential's sign-in lines (the address and the one-time
// code, kept as labelled lines in its sealed notes) and the notes without them.
class SignInFields {
public:
    SignInFields() = delete;

    struct Code {
        QString code;
        int seconds_left = 0;
    };

    // The current code of the credential's one-time-code line; nullopt when it has none. Throws
    // with the reason when the line cannot be read as a code.
    static std::optional<Code> code_of(Vault& vault, const VaultItem& item);
};

#pragma once

#include "core/crypto/secret_string.h"

#include <QString>

// A credential in the clear, as it travels between a file or a screen and the vault. Title and
// account name are plain text in the vault as well; the password and the notes are secrets,
// overwritten when the credential goes.
struct PlainCredential {
    QString title;
    QString username;
    SecretString password;
    SecretString notes;

    bool operator==(const PlainCredential&) const = default;
};

#pragma once

#include "core/sync/change_clock.h"

#include <QString>

#include <optional>

// One version of a credential as stored, its password and notes sealed like the current ones.
struct CredentialVersion {
    ChangeClock clock;
    QString title;
    std::optional<QString> username;
    std::optional<QString> password_encrypted;
    std::optional<QString> notes_encrypted;
};

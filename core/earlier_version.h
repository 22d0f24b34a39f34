#pragma once

#include "core/plain_credential.h"

#include <QDateTime>

// A version a credential had before its current one, as another manager's file keeps it: it
// becomes part of the credential's history here.
struct EarlierVersion {
    PlainCredential credential;
    // When it was made, in UTC; invalid when the file does not say.
    QDateTime made;
};

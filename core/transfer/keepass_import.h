#pragma once

#include "core/transfer/import_service.h"
#include "core/transfer/keepass_entry.h"

#include <QString>

#include <optional>

// What one KeePass entry becomes in this vault. Title, account, password and notes stay as they
// are; what has no field of its own here goes to the end of the notes as labelled lines, sealed
// with them: the group path ("Group: Internet/Mail"), the tags, every other field of the entry
// ("Label: value", protected ones too), a mark for an entry set aside and brought in all the
// same, then the address and the one-time code in the lines the sign-in fields are read from
// ("URL: …", "TOTP: otpauth://…"), last, so that no field of the entry's own can stand in their
// place. Empty values add nothing.
class KeePassImport {
public:
    // The lines that mark an entry of the Recycle Bin, or an expired one, brought in.
    static inline const QString RECYCLE_BIN_LINE = QStringLiteral("Recycle Bin: yes");
    static inline const QString EXPIRED_LABEL = QStringLiteral("Expired");

    // Counts into summary what it leaves out, marks and cannot keep.
    KeePassImport(const ImportChoices& choices, ImportSummary& summary);

    // The credential that entry becomes, or nullopt when the choices leave it out. Its
    // attachments are named in the summary and its earlier versions counted there: the vault has
    // a place for neither.
    std::optional<ImportService::Incoming> take(KeePassEntry&& entry);

    // The credential of one version of an entry, marked when it is in the Recycle Bin or has
    // expired, without regard to the choices.
    static PlainCredential credential_of(KeePassEntry&& entry);

private:
    ImportChoices choices_;
    ImportSummary& summary_;
};

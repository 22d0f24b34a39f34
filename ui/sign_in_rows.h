#pragma once

#include "core/signin/one_time_code.h"
#include "core/storage/database_service.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <unordered_map>

class Vault;

// The address's host and the one-time-code key of the records the table shows, read from their
// sealed notes the first time a row is painted and kept while the notes stay the same: only the
// rows in view are ever opened, so a large vault costs nothing until scrolled through. The keys
// are secrets of the session; clear() drops them at the lock.
class SignInRows {
public:
    struct Row {
        QString host;
        std::optional<OneTimeCode> code;
    };

    explicit SignInRows(std::shared_ptr<Vault> vault);

    // The sign-in fields of a listed record; empty ones for notes that do not open, or a locked
    // vault.
    const Row& of(const VaultListing& record);
    void clear();
    std::size_t size() const { return rows_.size(); }

private:
    struct Kept {
        QByteArray sealed;
        Row row;
    };

    std::shared_ptr<Vault> vault_;
    std::unordered_map<qint64, Kept> rows_;
};

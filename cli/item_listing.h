#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

class CliSession;
struct VaultEntry;

// One line of a listing: who the record is, as the listing that found it read it.
struct ListedItem {
    qint64 id = 0;
    const QString* title = nullptr;
    const std::optional<QString>* username = nullptr;
};

// Credentials as ls and search print them: the id (the handle other commands take), service and
// account in columns, or, with --json, an array of objects that also gives when each was made and
// changed. No password or note is ever part of a listing.
class ItemListing {
public:
    ItemListing() = delete;
    static void print(const CliSession& session, const std::vector<ListedItem>& items);
    static void print_json(const CliSession& session, const std::vector<VaultEntry>& entries);
};

#pragma once

#include <vector>

class CliSession;
struct VaultEntry;

// Credentials as ls and search print them: the id (the handle other commands take), service and
// account in columns, or, with --json, an array of objects. No password or note is ever part of
// a listing.
class ItemListing {
public:
    ItemListing() = delete;
    static void print(const CliSession& session, const std::vector<const VaultEntry*>& entries);
};

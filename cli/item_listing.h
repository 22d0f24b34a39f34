#pragma once

#include <vector>

class CliSession;
struct VaultItem;

// Credentials as ls and search print them: service and account in two columns, or, with --json,
// an array of objects. No password or note is ever part of a listing.
class ItemListing {
public:
    ItemListing() = delete;
    static void print(const CliSession& session, const std::vector<const VaultItem*>& items);
};

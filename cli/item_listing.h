#pragma once

#include <cstddef>
#include <vector>

class CliSession;
class ListingBytes;
struct VaultEntry;

// Credentials as ls and search print them: the id (the handle other commands take), service and
// account in columns, or, with --json, an array of objects that also gives when each was made and
// changed. No password or note is ever part of a listing.
class ItemListing {
public:
    ItemListing() = delete;
    // Every row of the listing, or the rows at these positions in it.
    static void print(const CliSession& session, const ListingBytes& rows);
    static void print(const CliSession& session, const ListingBytes& rows, const std::vector<std::size_t>& positions);
    static void print_json(const CliSession& session, const std::vector<VaultEntry>& entries);
};

#pragma once

#include <QString>

#include <cstddef>
#include <vector>

class ListingBytes;
class SecureBytes;

// The search of the credential table, by the same rule (see VaultSearch), over a listing read as
// the file's bytes, for a search that runs once and keeps nothing for a next keystroke (the
// command line's). Nearly every name is ASCII and is lowered byte by byte; the notes of the rows
// whose names do not match are opened on threads of their own, one cipher context each, and each
// plaintext is wiped as soon as it has been compared.
class ListingSearch {
public:
    ListingSearch() = delete;

    // Positions in rows of the records that text finds, ascending. Throws EncryptionError when no
    // cipher can be set up for notes that need opening.
    static std::vector<std::size_t> matches(const ListingBytes& rows, const QString& text, const SecureBytes& key);
};

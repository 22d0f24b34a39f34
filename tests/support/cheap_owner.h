#pragma once

#include <QString>

#include <utility>

class DatabaseService;

// Writes the owner record of a new test vault with an Argon2id hash of a tiny cost (one pass over
// 1 MiB), which the unlock reads from the stored string like any other: suites that are not about
// the hash then unlock in milliseconds. The key-derivation salt is a real one; the key is derived
// exactly as for any vault.
namespace CheapOwner {

void create(DatabaseService& db, const QString& master_password);
// The same with an Argon2id cost of the test's choosing: a file of someone else's making.
void create(DatabaseService& db, const QString& master_password, unsigned memory_kib, unsigned passes);
// The owner's two texts (Argon2id string of the tiny cost, Base64 key-derivation salt) for
// master_password, as a change of master password stores them.
std::pair<QString, QString> hash(const QString& master_password);

} // namespace CheapOwner

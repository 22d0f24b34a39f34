#pragma once

#include <vector>

class SecureBytes;
struct VaultItem;

// Weak passwords (strength score below 4) and passwords held by more than one record. Records
// whose password is empty or cannot be decrypted count as neither.
struct AuditCounts {
    int weak = 0;
    int reused = 0;
};

class AuditService {
public:
    AuditService() = delete;

    // Counts over the items' passwords decrypted with key; each decrypted password is wiped.
    static AuditCounts count(const std::vector<VaultItem>& items, const SecureBytes* key);
};

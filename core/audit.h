#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

class SecureBytes;

// Weak passwords (strength score below 4) and passwords held by more than one record. Records
// whose password is empty or cannot be decrypted count as neither.
struct AuditCounts {
    int weak = 0;
    int reused = 0;
};

class AuditService {
public:
    AuditService() = delete;

    // Counts over the stored password fields (as DatabaseService::list_sealed_passwords reads
    // them) opened with key; without a key nothing can be read and nothing counts. Each decrypted
    // password is wiped.
    static AuditCounts count(const std::vector<std::optional<QByteArray>>& sealed_passwords, const SecureBytes* key);
};

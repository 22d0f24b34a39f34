#include "core/audit.h"

#include "core/database.h"
#include "core/encryption.h"
#include "core/generator.h"

#include <QString>

#include <algorithm>

namespace {

// Strength scores below this count as weak.
constexpr int STRONG_SCORE = 4;

} // namespace

AuditCounts AuditService::count(const std::vector<VaultItem>& items, const SecureBytes* key) {
    AuditCounts counts;
    std::vector<QString> passwords;
    passwords.reserve(items.size());
    for (const VaultItem& item : items) {
        std::optional<QString> password = EncryptionService::decrypt(item.password_encrypted, key);
        if (!password || password->isEmpty())
            continue;
        if (GeneratorService::check_strength(*password).score < STRONG_SCORE)
            ++counts.weak;
        passwords.push_back(std::move(*password));
    }

    // Equal texts end up side by side; each run longer than one is one reused password.
    std::sort(passwords.begin(), passwords.end());
    for (std::size_t i = 0; i < passwords.size();) {
        std::size_t end = i + 1;
        while (end < passwords.size() && passwords[end] == passwords[i])
            ++end;
        if (end - i > 1)
            ++counts.reused;
        i = end;
    }
    for (QString& password : passwords)
        password.fill(QChar(0));
    return counts;
}

#include "core/audit.h"

#include "core/decrypt_context.h"
#include "core/generator.h"

#include <QString>

#include <algorithm>

namespace {

// Strength scores below this count as weak.
constexpr int STRONG_SCORE = 4;

} // namespace

AuditCounts AuditService::count(const std::vector<std::optional<QByteArray>>& sealed_passwords,
                                const SecureBytes* key) {
    AuditCounts counts;
    if (!key)
        return counts;
    // One context for all rows: setting the cipher up per field would cost more than opening it.
    DecryptContext context(*key);

    std::vector<QString> passwords;
    passwords.reserve(sealed_passwords.size());
    for (const std::optional<QByteArray>& sealed : sealed_passwords) {
        std::optional<QString> password = sealed ? context.decrypt(QByteArrayView(*sealed)) : std::nullopt;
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
    // Overwritten in place: each text is held by this vector alone.
    for (QString& password : passwords)
        password.fill(QChar(0));
    return counts;
}

#include "core/quality/vault_audit.h"

#include "core/crypto/decrypt_context.h"
#include "core/crypto/secret_string.h"
#include "core/quality/generator.h"
#include "core/storage/database.h"

#include <QHashFunctions>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t PREFETCH_ROWS = 8;

struct Opened {
    std::size_t position;
    SecretString password;
};

} // namespace

AuditReport VaultAudit::run(const std::vector<SealedPassword>& items, const SecureBytes& key) {
    AuditReport report;
    report.credentials = static_cast<int>(items.size());
    // One context for all rows: setting the cipher up per field would cost more than opening it.
    DecryptContext context(key);
    std::vector<Opened> opened;
    opened.reserve(items.size());
    std::vector<bool> weak(items.size(), false);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each sealed password sits somewhere else on the heap: those a few rows ahead are
        // fetched while this one is opened, instead of waited for one after the other.
        if (i + PREFETCH_ROWS < items.size() && items[i + PREFETCH_ROWS].password_encrypted)
            __builtin_prefetch(items[i + PREFETCH_ROWS].password_encrypted->constData());
        if (!items[i].password_encrypted)
            continue;
        std::optional<QString> decrypted = context.decrypt(QByteArrayView(*items[i].password_encrypted));
        if (!decrypted)
            continue;
        SecretString password(std::move(*decrypted));
        if (password.isEmpty())
            continue;
        if (GeneratorService::check_strength(password.text()).score < STRONG_SCORE) {
            weak[i] = true;
            ++report.weak;
        }
        opened.push_back({i, std::move(password)});
    }

    // Records holding one password are grouped, its first record in query order leading: sorted
    // by the texts' hashes, only records of one hash compare their texts. A group larger than one
    // is one reused password. Sorting numbers costs far less than sorting the texts.
    std::vector<std::pair<std::size_t, std::size_t>> hashed;
    hashed.reserve(opened.size());
    const std::size_t seed = QHashSeed::globalSeed();
    for (std::size_t k = 0; k < opened.size(); ++k)
        hashed.emplace_back(qHash(QStringView(opened[k].password.text()), seed), k);
    std::sort(hashed.begin(), hashed.end());
    std::vector<std::size_t> leader(opened.size());
    std::vector<int> group_size(opened.size(), 0);
    std::vector<std::size_t> leaders;
    for (std::size_t start = 0; start < hashed.size();) {
        std::size_t end = start + 1;
        while (end < hashed.size() && hashed[end].first == hashed[start].first)
            ++end;
        leaders.clear();
        for (std::size_t j = start; j < end; ++j) {
            const std::size_t k = hashed[j].second;
            const auto same = std::find_if(leaders.begin(), leaders.end(), [&](std::size_t first) {
                return opened[first].password.text() == opened[k].password.text();
            });
            leader[k] = same == leaders.end() ? leaders.emplace_back(k) : *same;
            // The second record to hold a password makes it one reused password.
            if (++group_size[leader[k]] == 2)
                ++report.reused;
        }
        start = end;
    }
    std::vector<int> run_length(items.size(), 0);
    std::vector<std::size_t> run_first(items.size(), 0);
    for (std::size_t k = 0; k < opened.size(); ++k) {
        const int size = group_size[leader[k]];
        if (size < 2)
            continue;
        run_length[opened[k].position] = size;
        run_first[opened[k].position] = opened[leader[k]].position;
    }
    opened.clear();

    // Sets numbered by their first record in query order, which is also the order they are listed.
    std::vector<int> set_of_first(items.size(), 0);
    int sets = 0;
    std::vector<AuditFinding> reused_findings;
    std::vector<AuditFinding> weak_findings;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!weak[i] && run_length[i] == 0)
            continue;
        AuditFinding finding{items[i].id, items[i].title, items[i].username.value_or(QString()), weak[i], 0, 0};
        if (run_length[i] > 0) {
            int& set = set_of_first[run_first[i]];
            if (set == 0)
                set = ++sets;
            finding.reuse_set = set;
            finding.reuse_count = run_length[i];
            reused_findings.push_back(std::move(finding));
        } else {
            weak_findings.push_back(std::move(finding));
        }
    }
    std::stable_sort(reused_findings.begin(), reused_findings.end(),
                     [](const AuditFinding& a, const AuditFinding& b) { return a.reuse_set < b.reuse_set; });
    report.findings = std::move(reused_findings);
    report.findings.insert(report.findings.end(), std::make_move_iterator(weak_findings.begin()),
                           std::make_move_iterator(weak_findings.end()));
    return report;
}

#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <stop_token>
#include <vector>

class SecureBytes;
class StrengthCache;
class SealedPasswords;

// One credential the audit flags: who it is (never its password) and why.
struct AuditFinding {
    qint64 id = 0;
    QString title;
    QString username;
    // Weak for either reason below, or both (see StrengthModel).
    bool weak = false;
    // The guessing-attack estimate says it falls quickly.
    bool guessable = false;
    // The rule-based rating says it is too short or of too few kinds of characters.
    bool few_kinds = false;
    // 0 when no other record holds this password; otherwise the reused set it belongs to,
    // numbered from 1 in the order the sets first appear, and how many records share it.
    int reuse_set = 0;
    int reuse_count = 0;
};

// Weak passwords and reused passwords alone, as the report's heading lines show them.
struct AuditCounts {
    int weak = 0;
    int reused = 0;
};

// The counts of the report and the credentials behind them.
struct AuditReport {
    // Records looked at.
    int credentials = 0;
    // Records whose password the strength model calls weak, and of those, for each reason.
    int weak = 0;
    int guessable = 0;
    int few_kinds = 0;
    // Distinct passwords that more than one record holds: passwords, not records.
    int reused = 0;
    // Distinct passwords this run judged anew, for want of a verdict kept from earlier.
    int judged = 0;
    // Every weak or reused record: the reused sets first, each set together, then the records
    // that are only weak; in query order within each.
    std::vector<AuditFinding> findings;
};

// How an audit may use the machine.
struct AuditEffort {
    // Threads for the estimates; 0 for as many as the machine has, up to eight.
    unsigned threads = 0;
    // Yield to everything else, for work done ahead of the person's asking.
    bool background = false;
    // Asked to stop: the run returns nullopt, keeping what it judged so far.
    std::stop_token stop;
};

// The security audit's rule: which stored passwords are weak (by the strength model) and which
// are reused. Passwords that are null, empty or cannot be decrypted as text count as neither.
class VaultAudit {
public:
    // Decrypts every password of rows once, under key, and judges each distinct password once:
    // by the verdict the session's cache holds for one of its sealed fields, or anew on several
    // threads (then kept in the cache for each of its fields). The decrypted texts are wiped
    // before this returns. nullopt when stopped, or when the cache was retired meanwhile (the
    // vault locked). Throws EncryptionError when no cipher context can be set up for the key.
    static std::optional<AuditReport> run(const SealedPasswords& rows, const SecureBytes& key, StrengthCache& cache,
                                          const AuditEffort& effort = {});

    // Why a credential is flagged, as both doors say it: "weak: easy to guess · reused: set 2 of
    // 3 records".
    static QString reasons(const AuditFinding& finding);
};

#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class SecureBytes;
struct SealedPassword;

// One credential the audit flags: who it is (never its password) and why.
struct AuditFinding {
    qint64 id = 0;
    QString title;
    QString username;
    bool weak = false;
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
    // Records whose password scores below STRONG_SCORE in the rule-based rating.
    int weak = 0;
    // Distinct passwords that more than one record holds: passwords, not records.
    int reused = 0;
    // Every weak or reused record: the reused sets first, each set together, then the records
    // that are only weak; in query order within each.
    std::vector<AuditFinding> findings;
};

// The security audit's rule: which stored passwords are weak and which are reused. Passwords
// that are null, empty or cannot be decrypted count as neither.
class VaultAudit {
public:
    static constexpr int STRONG_SCORE = 4;

    // Decrypts every password of rows once, under key; the decrypted texts are wiped before this
    // returns. Throws EncryptionError when no cipher context can be set up for the key.
    static AuditReport run(const std::vector<SealedPassword>& rows, const SecureBytes& key);
};

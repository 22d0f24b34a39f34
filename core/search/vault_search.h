#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

class QDeadlineTimer;
class Vault;
struct VaultListing;

// The search of the credential table. A row matches when the lower-cased search text occurs in
// its service or its account, lower-cased as shown, or else in its decrypted, lower-cased notes;
// notes that are empty or cannot be decrypted never match, and the empty text matches every row.
//
// The work is cut into steps that end at a deadline, so that a search over a large vault never
// holds up the typing that started it: start() takes the text, run() is called until it says
// the search is done. A text that holds the previous one can only match rows the previous one
// matched, so only those are looked at again.
class VaultSearch {
public:
    explicit VaultSearch(Vault& vault);

    // The rows the table lists; they must stay as they are until the next reset. The index of
    // decrypted notes is lined up with them.
    void reset(const std::vector<VaultListing>& rows);
    // Has the notes of those rows opened ahead of the first search that needs them.
    void prepare();

    void start(const QString& text);
    // Works on until the search is done (true) or the deadline has passed (false). Throws
    // VaultLockedError once the vault has locked.
    bool run(const QDeadlineTimer& deadline);
    bool done() const { return next_ >= candidates_.size(); }

    // Positions in the listing of the rows that match, ascending; complete once done.
    const std::vector<std::size_t>& matches() const { return matches_; }

private:
    // Service and account of a row whose lowering needed the case tables, as listed, to tell at
    // the next reset whether they changed; position is the row's in the listing.
    struct Unicode {
        qint64 id = 0;
        QString title;
        std::optional<QString> username;
        std::size_t position = 0;
    };

    bool _matches(std::size_t position);
    // The lower-cased service (part 0) or account (part 1) of the row at position, as UTF-8.
    std::string_view _lowered(std::size_t position, int part) const;

    Vault& vault_;
    const std::vector<VaultListing>* rows_ = nullptr;
    // Made at reset, in id order.
    std::vector<Unicode> unicode_;
    // Service and account of every row lower-cased as shown, in UTF-8, one after the other in
    // one buffer: row i's service starts at starts_[2i], its account at starts_[2i + 1], and the
    // next row's service ends it.
    QByteArray lowered_;
    std::vector<std::size_t> starts_;

    QString needle_;
    // The text as the notes are kept, UTF-8; empty when the text is no valid UTF-16 (a lone
    // surrogate), which is then compared with the notes decoded.
    QByteArray needle_utf8_;
    // The text of the last search that ran to its end, and what it matched.
    QString finished_needle_;
    bool finished_ = false;
    std::vector<std::size_t> candidates_;
    std::size_t next_ = 0;
    std::vector<std::size_t> matches_;
};

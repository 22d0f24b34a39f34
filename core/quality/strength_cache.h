#pragma once

#include "core/quality/strength_model.h"

#include <QByteArrayView>
#include <QHash>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <span>

// The strength verdicts of the stored passwords a session has judged, so that a later audit
// judges only what changed. Each is kept under the authentication tag of the sealed field it was
// made from: public (it is stored in the file beside the ciphertext) and telling nothing of the
// password, never a digest of the plaintext, which a copy of memory could test guesses against.
// Once a field has opened under the session's key its tag names that very field; a password
// saved anew is sealed with a new nonce, gets a new tag and is judged anew. It belongs to the
// session: retired when the vault locks, after which it holds and takes nothing. Safe to use from
// several threads at once.
class StrengthCache {
public:
    struct Tag {
        quint64 high = 0;
        quint64 low = 0;
        bool operator==(const Tag&) const = default;
    };
    // The tag of a field as the cipher stores it (16 bytes).
    static Tag tag_of(QByteArrayView tag);

    // What is known of the password whose field has that tag: its verdict, or that it is no text
    // (its bytes are no UTF-8); nullopt when nothing is known.
    struct Known {
        bool text = true;
        StrengthVerdict verdict;
    };
    std::optional<Known> find(const Tag& tag) const;
    // The same for many tags at once, into found (as long as tags): one look at the lock for
    // all of them, and threads that look up at the same time do not wait for each other.
    void find_each(std::span<const Tag> tags, std::span<std::optional<Known>> found) const;
    void store(const Tag& tag, const Known& known);

    std::size_t size() const;
    // Forgets every verdict (the fields were sealed anew under another key).
    void clear();
    // Forgets every verdict and takes none any more: the session has ended.
    void retire();
    bool retired() const;

private:
    mutable std::shared_mutex mutex_;
    // Estimate score in bits 0-2, rating score in bits 3-5, bit 6 set for a field that is no text.
    QHash<Tag, quint8> verdicts_;
    bool retired_ = false;
};

size_t qHash(const StrengthCache::Tag& tag, size_t seed = 0) noexcept;

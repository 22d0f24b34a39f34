#include "platform/clipboard_service.h"

#include "core/crypto/secure_bytes.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

using Digest = std::array<unsigned char, 32>;

std::optional<Digest> sha256_of(const QString& text) {
    const SecureBytes utf8 = SecureBytes::utf8_of(text);
    Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(utf8.data(), utf8.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    return digest;
}

// One check-and-clear. It remembers only a digest of the copied text, so the secret itself does
// not linger in memory for the length of the delay. A QTimer counts in int milliseconds (about
// 24.8 days), while a stored delay can be far longer, so the wait runs in chunks against a
// monotonic deadline and the check happens only once the whole delay has passed.
class PendingClear final : public QTimer {
public:
    PendingClear(const Digest& digest, qint64 clear_after_seconds)
        : QTimer(QCoreApplication::instance()), digest_(digest),
          delay_ms_(clear_after_seconds > std::numeric_limits<qint64>::max() / 1000 ? std::numeric_limits<qint64>::max()
                                                                                    : clear_after_seconds * 1000) {
        setSingleShot(true);
        connect(this, &QTimer::timeout, this, &PendingClear::_on_timeout);
        since_copy_.start();
        _arm();
    }

    ~PendingClear() override { OPENSSL_cleanse(digest_.data(), digest_.size()); }

private:
    void _arm() {
        const qint64 remaining = delay_ms_ - since_copy_.elapsed();
        start(int(std::clamp<qint64>(remaining, 0, std::numeric_limits<int>::max())));
    }

    void _on_timeout() {
        // Coarse timers may fire a little early, and long delays arrive in several chunks.
        if (since_copy_.elapsed() < delay_ms_) {
            _arm();
            return;
        }
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Runs inside the event loop, so a failed digest must not throw; the clipboard is then left
        // as it is, like any text that cannot be shown to be ours.
        const std::optional<Digest> now = sha256_of(clipboard->text());
        if (now && CRYPTO_memcmp(now->data(), digest_.data(), digest_.size()) == 0)
            clipboard->clear();
        deleteLater();
    }

    Digest digest_;
    const qint64 delay_ms_;
    QElapsedTimer since_copy_;
};

// The digest of the last text this service put on the clipboard, so that a lock or the end of the
// run can clear the clipboard if, and only if, it still holds that text.
std::optional<Digest>& last_copy() {
    static std::optional<Digest> digest;
    return digest;
}

void forget_last_copy() {
    if (last_copy())
        OPENSSL_cleanse(last_copy()->data(), last_copy()->size());
    last_copy().reset();
}

} // namespace

void ClipboardService::copy(const QString& text, qint64 clear_after) {
    // Hashed before anything is copied, so a failure leaves no secret on the clipboard without
    // its clear.
    const std::optional<Digest> digest = sha256_of(text);
    if (!digest)
        throw std::runtime_error("SHA-256 of the copied text failed");

    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(PASSWORD_MANAGER_HINT, QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);

    forget_last_copy();
    last_copy() = digest;

    // Owned by the application object: the clear outlives the screen that asked for it and any
    // lock, and is dropped unrun when the application ends.
    if (clear_after > 0)
        new PendingClear(*digest, clear_after);
}

bool ClipboardService::holds_last_copy() {
    if (!last_copy())
        return false;
    const std::optional<Digest> now = sha256_of(QGuiApplication::clipboard()->text());
    return now && CRYPTO_memcmp(now->data(), last_copy()->data(), now->size()) == 0;
}

bool ClipboardService::clear_if_ours() {
    const bool ours = holds_last_copy();
    if (ours)
        QGuiApplication::clipboard()->clear();
    forget_last_copy();
    return ours;
}

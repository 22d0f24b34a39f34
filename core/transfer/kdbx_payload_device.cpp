/*
 * Presents the sealed payload as a forward-only stream of document bytes, pulled through a chain:
 * _inflated asks _block_stream, which asks _plaintext, which asks _ciphertext. A stage returns
 * false at its end and throws on damage; true with an empty piece means only that the caller
 * should ask again. readData and drain keep the exception in failure_, after which reading stays
 * refused, and rethrow_failure hands it on. A caller that stops early has to run drain and then
 * rethrow_failure, or later blocks go unchecked.
 */
#include "core/transfer/kdbx_payload_device.h"

#include "core/transfer/kdbx_error.h"

#include <QtEndian>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Version 3 payloads are read from the file in pieces of this size; version 4 in its blocks.
constexpr qint64 CHUNK = 64 * 1024;
// Index, SHA-256 and length of a version 3 block, 40 bytes in all.
constexpr qsizetype HASHED_BLOCK_HEAD = 4 + 32 + 4;
constexpr qsizetype AES_BLOCK = 16;

struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

// HMAC-SHA256 over the block's index, length and data, as the format authenticates each block.
std::array<unsigned char, 32> block_hmac(const SecureBytes& key, quint64 index, QByteArrayView head,
                                         QByteArrayView data) {
    // Fetched once and kept for the life of the process, because a fetch for each block would be
    // slow. If it fails, ctx stays null and the condition below throws.
    static EVP_MAC* const HMAC = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    std::array<unsigned char, 32> result{};
    std::unique_ptr<EVP_MAC_CTX, MacFree> ctx(HMAC ? EVP_MAC_CTX_new(HMAC) : nullptr);
    // OpenSSL's parameter takes a pointer to non-const characters, hence the local array; the size
    // 0 makes it measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    unsigned char index_bytes[8];
    // The index is authenticated although it is not stored in the file; the reader supplies its
    // own count.
    qToLittleEndian(index, index_bytes);
    std::size_t length = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), index_bytes, sizeof index_bytes) != 1 ||
        EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(head.data()),
                       static_cast<std::size_t>(head.size())) != 1 ||
        (!data.isEmpty() && EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                           static_cast<std::size_t>(data.size())) != 1) ||
        EVP_MAC_final(ctx.get(), result.data(), &length, result.size()) != 1)
        throw KdbxError("HMAC-SHA256 cannot be computed.");
    return result;
}

// The sizes are compared first, then the bytes in a time that does not depend on where they
// differ.
bool same(QByteArrayView a, const unsigned char* b, std::size_t size) {
    return static_cast<std::size_t>(a.size()) == size && CRYPTO_memcmp(a.data(), b, size) == 0;
}

} // namespace

void KdbxPayloadDevice::CipherContextFree::operator()(evp_cipher_ctx_st* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

void KdbxPayloadDevice::InflateEnd::operator()(z_stream_s* stream) const {
    // inflateEnd works through the state the stream points to, so it has to run before the stream
    // is deleted.
    inflateEnd(stream);
    delete stream;
}

KdbxPayloadDevice::KdbxPayloadDevice(QIODevice& file, qint64 file_size, const KdbxHeader& header,
                                     SecureBytes cipher_key, SecureBytes hmac_key, qint64 max_output)
    : file_(file), file_size_(file_size), v4_(header.major_version >= 4), gzip_(header.gzip),
      aes_(header.cipher == KdbxHeader::Cipher::Aes256), stream_start_(header.stream_start_bytes),
      hmac_key_(std::move(hmac_key)), max_output_(max_output), cipher_(EVP_CIPHER_CTX_new()) {
    // The IV is copied at its full length, so it may have at most 16 bytes for AES and 12 for
    // ChaCha20, where it starts at offset 4.
    std::array<unsigned char, 16> iv{};
    // OpenSSL's ChaCha20 takes a 32-bit block counter (zero here) before the 96-bit nonce.
    std::copy(header.encryption_iv.begin(), header.encryption_iv.end(), iv.begin() + (aes_ ? 0 : 4));
    if (!cipher_ || EVP_DecryptInit_ex(cipher_.get(), aes_ ? EVP_aes_256_cbc() : EVP_chacha20(), nullptr,
                                       cipher_key.data(), iv.data()) != 1)
        throw KdbxError("The payload's cipher cannot be set up.");
    EVP_CIPHER_CTX_set_padding(cipher_.get(), 0);
    if (gzip_) {
        inflate_.reset(new z_stream_s{});
        // 16 above the window bits: a gzip wrapper, not a zlib one.
        if (inflateInit2(inflate_.get(), 16 + MAX_WBITS) != Z_OK) {
            // The stream was not set up, so it is taken from the pointer and deleted directly,
            // without the inflateEnd that the deleter would call.
            delete inflate_.release();
            throw KdbxError("zlib cannot be set up.");
        }
    }
    // Unbuffered keeps QIODevice from holding its own copy of the plaintext, which _release could
    // not reach to wipe.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// These four buffers can hold decrypted data; carry_ holds only ciphertext and is left out.
KdbxPayloadDevice::~KdbxPayloadDevice() {
    _release(plain_);
    _release(compressed_);
    _release(out_);
    _release(held_);
}

void KdbxPayloadDevice::rethrow_failure() const {
    if (failure_)
        std::rethrow_exception(failure_);
}

// Runs the rest of the payload through the same checks as reading does and throws the output away.
// A failure is stored rather than thrown, so the caller has to ask rethrow_failure afterwards.
void KdbxPayloadDevice::drain() {
    if (failure_)
        return;
    try {
        out_at_ = out_.size();
        while (_fill())
            _release(out_);
        // The document may close before the last block, whose check must still be made.
        QByteArray rest;
        // Without gzip the first loop has already reached the end and this stops at once. With
        // gzip, inflation stops at its own end mark and may leave blocks unread.
        while (_block_stream(rest))
            _release(rest);
    } catch (...) {
        failure_ = std::current_exception();
    }
}

// SHA-512 over the 8-byte little-endian index followed by the HMAC key. A key of its own for each
// index makes a block that was moved to another position fail its check.
SecureBytes KdbxPayloadDevice::block_key(const SecureBytes& hmac_key, quint64 index) {
    SecureBytes input(8 + hmac_key.size());
    qToLittleEndian(index, input.data());
    std::copy_n(hmac_key.data(), hmac_key.size(), input.data() + 8);
    SecureBytes key(SHA512_DIGEST_LENGTH);
    SHA512(input.data(), input.size(), key.data());
    return key;
}

// Tests the key against block 0 without using up any of the payload, so the device must stand at
// the payload's first byte. False can mean a wrong key or a damaged or cut block; the two are not
// told apart here.
bool KdbxPayloadDevice::first_block_authentic(QIODevice& file, qint64 file_size, const SecureBytes& hmac_key) {
    const qint64 position = file.pos();
    const QByteArray head = file.read(36);
    bool authentic = false;
    if (head.size() == 36) {
        const qint32 size = qFromLittleEndian<qint32>(head.constData() + 32);
        // Checked before the read, so that a false length cannot ask for more than the file has
        // left.
        if (size >= 0 && size <= file_size - file.pos()) {
            const QByteArray data = file.read(size);
            const auto mac = block_hmac(block_key(hmac_key, 0), 0, QByteArrayView(head).sliced(32), data);
            authentic = data.size() == size && same(QByteArrayView(head).first(32), mac.data(), mac.size());
        }
    }
    // Restored whatever the outcome, so the payload can still be read from its start.
    file.seek(position);
    return authentic;
}

qint64 KdbxPayloadDevice::readData(char* data, qint64 max_size) {
    if (failure_)
        return -1;
    try {
        // A loop and not a single test, because _fill may succeed with an empty piece, and
        // returning 0 for that would look like the end of the payload.
        while (out_at_ == out_.size()) {
            _release(out_);
            out_at_ = 0;
            if (!_fill())
                return 0;
        }
        const qint64 n = std::min<qint64>(max_size, out_.size() - out_at_);
        std::memcpy(data, out_.constData() + out_at_, static_cast<std::size_t>(n));
        out_at_ += n;
        return n;
    } catch (...) {
        // The exception is kept here instead of passing through QIODevice's read, whose caller
        // sees only -1.
        failure_ = std::current_exception();
        setErrorString(QStringLiteral("The payload cannot be read."));
        return -1;
    }
}

qint64 KdbxPayloadDevice::writeData(const char*, qint64) {
    return -1;
}

void KdbxPayloadDevice::_damaged(const QString& where) const {
    throw KdbxDamagedError(QStringLiteral("The database is damaged in %1.").arg(where).toStdString());
}

// Wipes before shrinking, because resize(0) keeps the allocation and the old bytes would stay in
// it. The room is then there for the next piece.
void KdbxPayloadDevice::_release(QByteArray& buffer) {
    if (!buffer.isEmpty())
        OPENSSL_cleanse(buffer.data(), static_cast<std::size_t>(buffer.size()));
    buffer.resize(0);
}

bool KdbxPayloadDevice::_fill() {
    return _inflated(out_);
}

// The next piece of ciphertext: a checked HMAC block in version 4, a piece of the file in
// version 3.
bool KdbxPayloadDevice::_ciphertext(QByteArray& out) {
    if (ciphertext_done_)
        return false;
    // Read into the buffer the caller hands in, whose room a previous piece may have left: a new
    // one would be held beside it for a moment, two blocks at once.
    auto read_into = [&](qint64 size) {
        // Growing by resize would round the room up to twice the block.
        if (out.capacity() < size)
            out = QByteArray(size, Qt::Uninitialized);
        else
            out.resize(size);
        const qint64 got = file_.read(out.data(), size);
        // A failed read returns -1, which must not reach resize; it counts as no bytes.
        out.resize(std::max<qint64>(got, 0));
    };
    if (!v4_) {
        // Version 3 has no framing outside the encryption, so the pieces are cut at arbitrary
        // places and the later stages put the blocks together.
        read_into(CHUNK);
        if (out.isEmpty())
            ciphertext_done_ = true;
        return !out.isEmpty();
    }
    // People count from one.
    const QString where = QStringLiteral("block %1 of the payload").arg(block_ + 1);
    // A 32-byte HMAC and a 4-byte length. A file cut exactly between two blocks fails here, since
    // the payload may end only with an authenticated empty block.
    const QByteArray head = file_.read(36);
    if (head.size() != 36)
        _damaged(where + QStringLiteral(", where the file ends"));
    const qint32 size = qFromLittleEndian<qint32>(head.constData() + 32);
    if (size < 0 || size > file_size_ - file_.pos())
        _damaged(where + QStringLiteral(", whose length runs past the end of the file"));
    read_into(size);
    if (out.size() != size)
        _damaged(where + QStringLiteral(", where the file ends"));
    // The check comes before any decryption and covers the empty closing block too. The index used
    // is the reader's own count, so a missing or swapped block shows up as a mismatch.
    const auto mac = block_hmac(block_key(hmac_key_, block_), block_, QByteArrayView(head).sliced(32), out);
    if (!same(QByteArrayView(head).first(32), mac.data(), mac.size()))
        _damaged(where);
    ++block_;
    if (size == 0) {
        ciphertext_done_ = true;
        return false;
    }
    return true;
}

// Decrypts in place, so that a block is held once. AES runs without OpenSSL's padding (which
// would shift the output against the input); whole cipher blocks are decrypted, a partial one
// waits for the next piece, and the last 16 bytes are held back until it is known whether they
// end the payload, where their padding is checked and cut.
bool KdbxPayloadDevice::_plaintext(QByteArray& out) {
    if (plaintext_done_)
        return false;
    if (!_ciphertext(out)) {
        plaintext_done_ = true;
        out.resize(0);
        // ChaCha20 has no padding to check. The empty piece returned here is followed by false on
        // the next call.
        if (!aes_)
            return true;
        // The last byte gives the padding length: 5 means that the final five bytes are all 5 and
        // 11 bytes are data, while 16 leaves none. If no block was held, pad is 0 and the check
        // below refuses the payload.
        const int pad = held_.size() == AES_BLOCK ? static_cast<unsigned char>(held_.back()) : 0;
        if (!carry_.isEmpty() || pad < 1 || pad > AES_BLOCK || held_.count(static_cast<char>(pad)) < pad ||
            !held_.endsWith(QByteArray(pad, static_cast<char>(pad))))
            _damaged(QStringLiteral("the end of the payload, whose last cipher block is wrong"));
        out = held_.first(AES_BLOCK - pad);
        _release(held_);
        return true;
    }
    if (aes_) {
        if (!carry_.isEmpty()) {
            out.prepend(carry_);
            carry_.clear();
        }
        // A piece of 100 bytes gives 96 to decrypt and 4 to carry; the next piece gets those 4 in
        // front. The tail has to be copied before out is cut.
        const qsizetype whole = out.size() / AES_BLOCK * AES_BLOCK;
        carry_ = out.sliced(whole);
        out.resize(whole);
    }
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    int length = 0;
    if (!out.isEmpty() && (EVP_DecryptUpdate(cipher_.get(), bytes, &length, bytes, static_cast<int>(out.size())) != 1 ||
                           length != out.size()))
        _damaged(QStringLiteral("the payload, which cannot be decrypted"));
    // With less than one whole block there is nothing to hold back yet, and the caller asks again.
    if (!aes_ || out.isEmpty())
        return true;
    const qsizetype n = out.size();
    // Copied first, because the move below overwrites this block.
    const QByteArray last = out.sliced(n - AES_BLOCK);
    if (held_.size() == AES_BLOCK) {
        // With H held and A B C just decrypted, out becomes H A B and C is held next, so the
        // length stays the same.
        std::memmove(bytes + AES_BLOCK, bytes, static_cast<std::size_t>(n - AES_BLOCK));
        std::memcpy(bytes, held_.constData(), AES_BLOCK);
    } else {
        // On the first piece there is nothing to put in front, so the last block is wiped and cut
        // off. A piece of just 16 bytes thus comes out empty.
        OPENSSL_cleanse(bytes + n - AES_BLOCK, AES_BLOCK);
        out.resize(n - AES_BLOCK);
    }
    _release(held_);
    held_ = last;
    return true;
}

// The payload's blocks in order. Version 4 authenticated them before decryption; version 3
// checks its start bytes (which tell a wrong key) and then each block's SHA-256.
bool KdbxPayloadDevice::_block_stream(QByteArray& out) {
    if (v4_)
        return _plaintext(out);
    for (;;) {
        // Everything before plain_at_ is used up. Each turn of the loop works on what is there and
        // fetches more plaintext only when the start bytes or the current block are incomplete.
        const qsizetype available = plain_.size() - plain_at_;
        const QByteArrayView rest = QByteArrayView(plain_).sliced(plain_at_);
        if (!start_checked_ && available >= stream_start_.size()) {
            if (!same(rest.first(stream_start_.size()), reinterpret_cast<const unsigned char*>(stream_start_.data()),
                      static_cast<std::size_t>(stream_start_.size())))
                throw KdbxWrongKeyError();
            plain_at_ += stream_start_.size();
            start_checked_ = true;
            continue;
        }
        if (start_checked_) {
            if (blocks_done_)
                return false;
            const QString where = QStringLiteral("block %1 of the payload").arg(block_ + 1);
            if (available >= HASHED_BLOCK_HEAD) {
                // The index is at offset 0, the hash at 4, the length at 36 and the data at 40.
                const quint32 index = qFromLittleEndian<quint32>(rest.data());
                const qint32 size = qFromLittleEndian<qint32>(rest.data() + 36);
                if (index != block_)
                    _damaged(where + QStringLiteral(", which is out of order"));
                // No block can be larger than the file it came from. Without this bound a false
                // length would have the loop gather the whole payload before failing.
                if (size < 0 || size > file_size_)
                    _damaged(where + QStringLiteral(", whose length runs past the end of the file"));
                if (available >= HASHED_BLOCK_HEAD + size) {
                    const QByteArrayView hash = rest.sliced(4, 32);
                    const QByteArrayView data = rest.sliced(HASHED_BLOCK_HEAD, size);
                    if (size == 0) {
                        // The closing block has no data, and its hash field has to be 32 zero
                        // bytes rather than the digest of nothing.
                        if (hash.count('\0') != hash.size())
                            _damaged(where + QStringLiteral(", the last one"));
                        blocks_done_ = true;
                        return false;
                    }
                    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
                    SHA256(reinterpret_cast<const unsigned char*>(data.data()), static_cast<std::size_t>(size),
                           digest.data());
                    if (!same(hash, digest.data(), digest.size()))
                        _damaged(where);
                    // The block leaves in the buffer it was gathered in; what follows it stays.
                    const qsizetype begin = plain_at_ + HASHED_BLOCK_HEAD;
                    const qsizetype end = begin + size;
                    // With begin 72, size 100 and 200 bytes gathered, end is 172 and the last 28
                    // bytes are copied out. The block then moves to offset 0, and bytes 100 to 199
                    // are wiped. The views rest, hash and data must not be used after this, as
                    // their buffer changes hands.
                    QByteArray following = plain_.sliced(end);
                    out = std::move(plain_);
                    auto* bytes = out.data();
                    std::memmove(bytes, bytes + begin, static_cast<std::size_t>(size));
                    OPENSSL_cleanse(bytes + size, static_cast<std::size_t>(out.size() - size));
                    out.resize(size);
                    plain_ = std::move(following);
                    // What followed starts with the next block's header.
                    plain_at_ = 0;
                    ++block_;
                    return true;
                }
            }
        }
        QByteArray more;
        // The plaintext may run out only after the closing block has been seen, so getting here at
        // its end means a payload cut short.
        if (!_plaintext(more)) {
            if (!start_checked_)
                _damaged(QStringLiteral("the payload, which is too short to hold its start bytes"));
            _damaged(QStringLiteral("block %1 of the payload, where the payload ends").arg(block_ + 1));
        }
        plain_.append(more);
        _release(more);
    }
}

bool KdbxPayloadDevice::_inflated(QByteArray& out) {
    // Pieces pass through unchanged. They are counted but not held to max_output_, since blocks
    // that are not inflated cannot add up to more than the file holds.
    if (!gzip_) {
        if (!_block_stream(out))
            return false;
        produced_ += out.size();
        return true;
    }
    if (inflated_done_)
        return false;
    z_stream_s& z = *inflate_;
    // zlib reads straight from compressed_ through next_in, so the buffer must not be touched
    // until its input is used up. One piece of input can serve many calls.
    if (z.avail_in == 0) {
        _release(compressed_);
        if (!_block_stream(compressed_))
            _damaged(QStringLiteral("the compressed payload, which ends early"));
        z.next_in = reinterpret_cast<Bytef*>(compressed_.data());
        z.avail_in = static_cast<uInt>(compressed_.size());
    }
    // At most 64 KiB are inflated per call, so the limit below is tested before much more can
    // build up.
    out.resize(CHUNK);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR means only that no progress was possible, as after an empty piece from
    // _block_stream; the next call brings more input.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        _damaged(QStringLiteral("the compressed payload (%1)")
                     .arg(z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("zlib error %1").arg(status)));
    // avail_out is the room left over: 60000 of 65536 means that 5536 bytes were produced.
    out.resize(out.size() - static_cast<qsizetype>(z.avail_out));
    produced_ += out.size();
    // Tested before the piece is handed on, so a reader does not see output beyond the limit.
    if (produced_ > max_output_)
        throw KdbxDamagedError(QStringLiteral("The database's payload inflates to more than %1, more than a file "
                                              "of its size can honestly hold; it is refused.")
                                   .arg(max_output_ >= 1024 * 1024
                                            ? QStringLiteral("%1 MiB").arg(max_output_ / (1024 * 1024))
                                            : QStringLiteral("%1 KiB").arg(max_output_ / 1024))
                                   .toStdString());
    // Input behind the end of the gzip stream is not inflated; drain still pulls the blocks that
    // remain so that they are checked.
    if (status == Z_STREAM_END)
        inflated_done_ = true;
    return true;
}

/*
 * Checks the key derivation, field encryption, master password hashing and Argon2 cost limits of
 * EncryptionService against fixed values and direct calls to OpenSSL and the Argon2 library. The
 * helpers seal and open write and read the field format without the service, so a mistake made
 * alike in its encrypt and decrypt still shows, while cheap_hash makes encoded hashes with
 * parameters the test picks. Table tests pair a _data slot, which fills rows, with the slot of the
 * same name, which Qt Test runs once per row. One random key serves the whole run, and a
 * DecryptContext built from it meets good and bad fields in turn.
 */
#include "core/crypto/base64.h"
#include "core/crypto/decrypt_context.h"
#include "core/crypto/encryption_service.h"

#include <QFile>
#include <QTest>

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/resource.h>

#include <memory>

namespace {

// Size 0 gives an empty buffer without asking OpenSSL, which the key length tests rely on. A
// failing generator aborts the run, so no test goes on with a predictable key.
SecureBytes random_key(std::size_t size = EncryptionService::KEY_LENGTH) {
    SecureBytes key(size);
    if (size > 0 && RAND_bytes(key.data(), static_cast<int>(size)) != 1)
        qFatal("no random bytes");
    return key;
}

// Two lower-case digits per byte, so a 32-byte key compares with a 64-digit constant and a
// mismatch prints as readable text.
QByteArray hex_of(const SecureBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toHex();
}

// Lets unique_ptr release the OpenSSL context on each way out, the early return in open included.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-GCM straight from OpenSSL, as another program writing the field format would do it.
QString seal(const SecureBytes& key, const QByteArray& plaintext, const QByteArray& aad = {}) {
    QByteArray nonce(EncryptionService::NONCE_LENGTH, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(nonce.size()));
    // The 16 spare bytes are headroom for the cipher calls; GCM output is as long as its input, so
    // left(total) below cuts them off again.
    QByteArray ciphertext(plaintext.size() + 16, '\0');
    QByteArray tag(EncryptionService::TAG_LENGTH, '\0');
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    auto* out = reinterpret_cast<unsigned char*>(ciphertext.data());
    int len = 0;
    int total = 0;
    // No nonce length is set, so OpenSSL uses its GCM default of 12 bytes.
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                       reinterpret_cast<const unsigned char*>(nonce.constData()));
    // A null output buffer marks the input as associated data: it enters the tag but yields no
    // ciphertext. It has to go in before the plaintext, and the next call overwrites len, so it
    // does not count in total.
    if (!aad.isEmpty())
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                          static_cast<int>(aad.size()));
    EVP_EncryptUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(plaintext.constData()),
                      static_cast<int>(plaintext.size()));
    total = len;
    EVP_EncryptFinal_ex(ctx.get(), out + total, &len);
    total += len;
    // The tag exists only once EVP_EncryptFinal_ex has run, so it can't be fetched earlier.
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    // For "secret" this joins 12 nonce bytes, 6 of ciphertext and 16 of tag: 34 bytes, or 48
    // Base64 characters.
    return QString::fromLatin1((nonce + ciphertext.left(total) + tag).toBase64());
}

// The plaintext bytes of a field text, opened straight with OpenSSL; empty optional on failure.
std::optional<QByteArray> open(const SecureBytes& key, const QString& text) {
    // Qt's default decoding skips foreign characters, so this helper says nothing about how strict
    // the service is with its input; other tests cover that.
    const QByteArray sealed = QByteArray::fromBase64(text.toLatin1());
    // 28 is the 12-byte nonce plus the 16-byte tag. Exactly 28 bytes is valid and holds an empty
    // plaintext.
    if (sealed.size() < 28)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    const int length = static_cast<int>(sealed.size()) - 28;
    QByteArray plaintext(length + 16, '\0');
    // A copy, because EVP_CIPHER_CTX_ctrl takes a non-const pointer and the sealed bytes are
    // const.
    QByteArray tag = sealed.right(16);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    int len = 0;
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes);
    // What lands in the buffer here is not yet authenticated; it may be returned only after the
    // final call has accepted the tag.
    EVP_DecryptUpdate(ctx.get(), out, &len, bytes + 12, length);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    int final_len = 0;
    // The tag is compared here, so it must be set before this call. A wrong key or one changed bit
    // ends in an empty optional.
    if (EVP_DecryptFinal_ex(ctx.get(), out + len, &final_len) != 1)
        return std::nullopt;
    return plaintext.left(len + final_len);
}

// An Argon2 encoded string with the given variant and version, one pass over little memory by default.
QString cheap_hash(argon2_type type, const QByteArray& password, uint32_t version = ARGON2_VERSION_13,
                   uint32_t memory_kib = 64, uint32_t passes = 1, uint32_t lanes = 2) {
    // Exactly 16 characters, matching the length passed below. With a fixed salt the result
    // depends only on the password and the chosen parameters.
    const QByteArray salt("sixteen byte slt");
    // argon2_encodedlen counts the closing NUL, so the string is read back through c_str() to
    // leave that byte out.
    std::string encoded(argon2_encodedlen(passes, memory_kib, lanes, 16, 32, type), '\0');
    // The null pointer declines the raw hash; only the encoded string is wanted. Argon2 needs at
    // least 8 KiB per lane, so the default 2 lanes fit easily in 64 KiB, but more lanes need more
    // memory.
    if (argon2_hash(passes, memory_kib, lanes, password.constData(), static_cast<size_t>(password.size()),
                    salt.constData(), 16, nullptr, 32, encoded.data(), encoded.size(), type, version) != ARGON2_OK)
        qFatal("argon2_hash failed");
    return QString::fromLatin1(encoded.c_str());
}

} // namespace

class TestEncryption : public QObject {
    Q_OBJECT

private slots:
    void derive_key_data();
    void derive_key();
    void encrypt_data();
    void encrypt();
    void encrypt_twice_differs();
    void encrypt_needs_a_32_byte_key();
    void context_needs_a_32_byte_key();
    void decrypt_failures_data();
    void decrypt_failures();
    void decrypt_after_any_character_changed();
    void decrypt_with_characters_inserted();
    void decrypt_strict_utf8_data();
    void decrypt_strict_utf8();
    void hash_master_password();
    void verify_reads_parameters_from_string_data();
    void verify_reads_parameters_from_string();
    void verify_malformed_data();
    void verify_malformed();
    void verify_when_memory_runs_out();
    void verify_bounds_the_cost_data();
    void verify_bounds_the_cost();
    void cost_bound_admits_the_recommended_sets_data();
    void cost_bound_admits_the_recommended_sets();

private:
    // The result of EncryptionService::decrypt, checked against a context that opens every row
    // of a table in turn, as the search does, so no failure may spoil the fields after it.
    void compare_with_shared_context(const QString& text, const std::optional<QString>& expected);

    // Must stay above shared_context_: members are initialised in the order of declaration, and
    // the context is built from this key.
    SecureBytes key_ = random_key();
    DecryptContext shared_context_{key_};
};

// Tries both overloads, the UTF-16 view and the UTF-8 bytes, which must agree. A failed QCOMPARE
// marks the test as failed but returns only from this helper, so the caller carries on.
void TestEncryption::compare_with_shared_context(const QString& text, const std::optional<QString>& expected) {
    QCOMPARE(shared_context_.decrypt(QStringView(text)), expected);
    QCOMPARE(shared_context_.decrypt(QByteArrayView(text.toUtf8())), expected);
}

void TestEncryption::derive_key_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("key");

    // Expected keys computed with an independent PBKDF2-HMAC-SHA256 implementation.
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // The leading zero byte catches a salt handled as a C string, which would end before its first
    // byte.
    QTest::newRow("ASCII, salt starting with a zero byte")
        << "correct horse battery staple" << salt
        << QByteArray("49d49c25f597846209f0d92e7770ab64e1c75e94b4ce6c509265ee67175d2a1e");
    QTest::newRow("ASCII salt text") << "correct horse battery staple" << QByteArray("correct horse")
                                     << QByteArray("63a13ff4448b4de85c4329280951962d9485677b2fa49ed947b3ef651b48ba47");
    // This row and the next look the same on screen but differ in code points and expect different
    // keys, so the password must not be normalised before it is hashed.
    QTest::newRow("composed non-ASCII") << QString::fromUtf8("Z\u00fcrich \u00c5ngstr\u00f6m \u2713") << salt
                                        << QByteArray(
                                               "83dd8b6a3654f59301e294996732c860cfc7ff2fcddb7402138093759c80aac3");
    QTest::newRow("decomposed non-ASCII")
        << QString::fromUtf8("Zu\u0308rich A\u030angstro\u0308m \u2713") << salt
        << QByteArray("24679d608ce4378eb140d2f6efccb777992f896c4263ee8542671c4ec2bab86d");
    QTest::newRow("empty password and salt")
        << "" << QByteArray() << QByteArray("64a868d4b23af696d3734d0b814d04cdd1ac280128e97653a05f32b49c13a29a");
}

void TestEncryption::derive_key() {
    QFETCH(QString, password);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, key);

    // These keys are fixed points: a change to the rounds, the hash or the password's encoding
    // would alter them, and data sealed under the old keys would no longer open.
    const SecureBytes derived = EncryptionService::derive_key(password, salt);
    QCOMPARE(derived.size(), std::size_t(32));
    QCOMPARE(hex_of(derived), key);
}

void TestEncryption::encrypt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    // Base64 turns each started group of 3 bytes into 4 characters. An empty text still has 28
    // bytes of nonce and tag, so 10 groups and 40 characters; "abc" makes 31 bytes, 11 groups and
    // 44.
    QTest::newRow("empty") << "" << 40;
    QTest::newRow("three bytes") << "abc" << 44;
    QTest::newRow("non-ASCII and emoji") << QString::fromUtf8("p\u00e4ssw\u00f6rd \U0001F511")
                                         << 4 * ((15 + 28 + 2) / 3);
    // 300 bytes of text make 328 sealed, 110 groups and 440 characters: long enough to show an
    // encoder that wraps its lines.
    QTest::newRow("long note with line breaks") << QString("line\n").repeated(60) << 4 * ((300 + 28 + 2) / 3);
}

void TestEncryption::encrypt() {
    QFETCH(QString, text);
    QFETCH(int, length);

    const QString sealed = EncryptionService::encrypt(text, &key_);
    QCOMPARE(sealed.size(), length);
    QVERIFY(!sealed.contains(QLatin1Char('\n')));
    // 28 bytes are nine full groups and one byte over, which Base64 closes with two padding
    // characters.
    if (text.isEmpty())
        QVERIFY(sealed.endsWith(QLatin1String("==")));

    // nonce | ciphertext | tag without associated data, readable by any AES-GCM implementation.
    QCOMPARE(open(key_, sealed), std::optional<QByteArray>(text.toUtf8()));
    const std::optional<QString> opened = EncryptionService::decrypt(sealed, &key_);
    QVERIFY(opened.has_value());
    QCOMPARE(*opened, text);
}

void TestEncryption::encrypt_twice_differs() {
    const QString first = EncryptionService::encrypt("same text", &key_);
    const QString second = EncryptionService::encrypt("same text", &key_);
    QVERIFY(first != second);
    // Compares the 12 nonce bytes themselves. Repeating a nonce under one key would break GCM, as
    // two ciphertexts would then reveal the XOR of their plaintexts.
    QVERIFY(QByteArray::fromBase64(first.toLatin1()).left(12) != QByteArray::fromBase64(second.toLatin1()).left(12));
    QCOMPARE(EncryptionService::decrypt(first, &key_), std::optional<QString>("same text"));
    QCOMPARE(EncryptionService::decrypt(second, &key_), std::optional<QString>("same text"));
}

// With an unusable key encrypt throws, whereas decrypt returns no value, as decrypt_failures
// shows. The 64-byte key must be refused, not cut to its first 32 bytes.
void TestEncryption::encrypt_needs_a_32_byte_key() {
    const SecureBytes short_key = random_key(16);
    const SecureBytes long_key = random_key(64);
    const SecureBytes no_bytes;
    QVERIFY_THROWS_EXCEPTION(EncryptionError, EncryptionService::encrypt("x", nullptr));
    QVERIFY_THROWS_EXCEPTION(EncryptionError, EncryptionService::encrypt("x", &short_key));
    QVERIFY_THROWS_EXCEPTION(EncryptionError, EncryptionService::encrypt("x", &long_key));
    QVERIFY_THROWS_EXCEPTION(EncryptionError, EncryptionService::encrypt("x", &no_bytes));
}

void TestEncryption::context_needs_a_32_byte_key() {
    // 33 catches a check that only asks for at least 32 bytes.
    for (std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{33}}) {
        const SecureBytes key = random_key(size);
        QVERIFY_THROWS_EXCEPTION(EncryptionError, DecryptContext{key});
    }
}

void TestEncryption::decrypt_failures_data() {
    // Tells a missing text, passed as nullopt, from one that is present but empty.
    QTest::addColumn<bool>("has_text");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key_kind"); // 0 the sealing key, 1 another key, 2 none, 3 a 16-byte key
    QTest::addColumn<bool>("opens");

    const QString sealed = EncryptionService::encrypt("secret", &key_);
    const QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
    // Flips one bit of the decoded bytes and encodes them again, so the text stays well-formed
    // Base64 of the right length and only the tag check can refuse it.
    auto flipped = [&](qsizetype index) {
        QByteArray bytes = raw;
        bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
        return QString::fromLatin1(bytes.toBase64());
    };

    QTest::newRow("the sealing key") << true << sealed << 0 << true;
    QTest::newRow("another key") << true << sealed << 1 << false;
    QTest::newRow("no key") << true << sealed << 2 << false;
    QTest::newRow("16-byte key") << true << sealed << 3 << false;
    QTest::newRow("no text") << false << QString() << 0 << false;
    QTest::newRow("nonce altered") << true << flipped(0) << 0 << false;
    // Of the 34 bytes, 0 to 11 are the nonce, 12 to 17 the ciphertext and 18 to 33 the tag, so
    // index 13 is the second ciphertext byte.
    QTest::newRow("ciphertext altered") << true << flipped(13) << 0 << false;
    QTest::newRow("tag altered") << true << flipped(raw.size() - 1) << 0 << false;
    // Drops only one "=", so no data character is lost; the incomplete last group alone must be
    // enough for a refusal.
    QTest::newRow("last group cut short") << true << sealed.left(sealed.size() - 1) << 0 << false;
    // Properly sealed with the right key, but the tag also covers "user 1", which decrypt is never
    // given.
    QTest::newRow("sealed with associated data") << true << seal(key_, "secret", "user 1") << 0 << false;
    // One byte short of the smallest possible field.
    QTest::newRow("27 bytes") << true << QString::fromLatin1(raw.left(27).toBase64()) << 0 << false;
    QTest::newRow("empty text") << true << QString() << 0 << false;
    QTest::newRow("nothing but skipped characters") << true << "!!!! ----" << 0 << false;
}

void TestEncryption::decrypt_failures() {
    QFETCH(bool, has_text);
    QFETCH(QString, text);
    QFETCH(int, key_kind);
    QFETCH(bool, opens);

    const SecureBytes other = random_key();
    const SecureBytes short_key = random_key(16);
    // Indexed by key_kind, so the order must match the numbering in the data table.
    const SecureBytes* keys[] = {&key_, &other, nullptr, &short_key};
    const std::optional<QString> input = has_text ? std::optional<QString>(text) : std::nullopt;

    const std::optional<QString> result = EncryptionService::decrypt(input, keys[key_kind]);
    QCOMPARE(result, opens ? std::optional<QString>("secret") : std::nullopt);
    // The shared context holds key_, so results obtained with other keys can't be compared with
    // it.
    if (key_kind == 0)
        compare_with_shared_context(text, result);
}

void TestEncryption::decrypt_after_any_character_changed() {
    const QString sealed = EncryptionService::encrypt("secret", &key_);
    const QByteArray original = *Base64::decode(sealed);
    // The 48 characters end in two "=" at 46 and 47, which leaves 45 as the last one that carries
    // data.
    const qsizetype last_alphabet = sealed.size() - 3; // 34 bytes: two "=" at the end
    QCOMPARE(sealed.indexOf(QLatin1Char('=')), last_alphabet + 1);
    for (qsizetype i = 0; i <= last_alphabet; ++i) {
        for (QChar replacement : {QLatin1Char('A'), QLatin1Char('z'), QLatin1Char('/')}) {
            // An unchanged character would leave the text intact, and it would rightly open.
            if (sealed[i] == replacement)
                continue;
            QString altered = sealed;
            altered[i] = replacement;
            // Only the unused low bits of the last character may change without changing the bytes.
            const bool same_bytes = Base64::decode(altered) == std::optional<QByteArray>(original);
            // The last character carries 2 bits of data above 4 unused ones. If it is "w" (48,
            // binary 110000), both "z" (51) and "/" (63) keep the top two bits and can decode to
            // the same bytes. Anywhere else all 6 bits count.
            if (same_bytes)
                QCOMPARE(i, last_alphabet);
            QCOMPARE(EncryptionService::decrypt(altered, &key_),
                     same_bytes ? std::optional<QString>("secret") : std::nullopt);
        }
    }
}

void TestEncryption::decrypt_with_characters_inserted() {
    const QString text = QString::fromUtf8("n\u00f6tes \U0001F511");
    const QString sealed = EncryptionService::encrypt(text, &key_);
    // The text is 11 bytes in UTF-8, so 39 are sealed: 52 characters without padding. Running up
    // to and including size() also tries an insertion after the last character.
    for (qsizetype i = 0; i <= sealed.size(); ++i) {
        for (const char* skipped : {" ", "\n", "\r\n", "\t"}) {
            QString spaced = sealed;
            spaced.insert(i, QLatin1String(skipped));
            QCOMPARE(EncryptionService::decrypt(spaced, &key_), std::optional<QString>(text));
        }
        QString foreign = sealed;
        // "é" is inside Latin-1, so it would survive a conversion to bytes. Unlike white space it
        // must make the whole text fail, wherever it stands.
        foreign.insert(i, QChar(0x00e9));
        QCOMPARE(EncryptionService::decrypt(foreign, &key_), std::nullopt);
    }
}

void TestEncryption::decrypt_strict_utf8_data() {
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");

    // An empty plaintext is a success with an empty string, not the absence of a value.
    QTest::newRow("empty") << QByteArray() << true << QString("");
    QTest::newRow("ASCII") << QByteArray("abc") << true << QString("abc");
    // The explicit length 3 keeps the NUL and the "b" after it, which a plain C string would lose.
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << true << QString::fromUtf16(u"a\0b", 3);
    QTest::newRow("two-byte") << QByteArray::fromHex("c3a9") << true << QString(QChar(0x00e9));
    QTest::newRow("three-byte") << QByteArray::fromHex("e282ac") << true << QString(QChar(0x20ac));
    QTest::newRow("four-byte emoji") << QByteArray::fromHex("f09f9491") << true << QString::fromUtf8("\U0001F511");
    QTest::newRow("highest code point") << QByteArray::fromHex("f48fbfbf") << true << QString::fromUcs4(U"\U0010FFFF");
    // A converter that strips the byte order mark would return just "a" and so change the stored
    // text.
    QTest::newRow("leading byte order mark kept")
        << QByteArray::fromHex("efbbbf61") << true << QString(QChar(0xfeff)) + QLatin1Char('a');

    // Placeholder for the rows below: the text column is read only when valid is true.
    const QString none;
    // C0 AF spells "/" (2F) in two bytes where one is enough; E0 80 AF and F0 80 80 AF below are
    // longer spellings of the same character.
    QTest::newRow("overlong two-byte") << QByteArray::fromHex("c0af") << false << none;
    QTest::newRow("overlong C1") << QByteArray::fromHex("c1bf") << false << none;
    QTest::newRow("overlong three-byte") << QByteArray::fromHex("e080af") << false << none;
    QTest::newRow("overlong four-byte") << QByteArray::fromHex("f08080af") << false << none;
    QTest::newRow("high surrogate") << QByteArray::fromHex("eda080") << false << none;
    QTest::newRow("low surrogate") << QByteArray::fromHex("edbfbf") << false << none;
    // Encodes the surrogates D83D and DD11 separately. Together they mean U+1F511, whose one valid
    // form is the F0 9F 94 91 of the emoji row above.
    QTest::newRow("surrogate pair as CESU-8") << QByteArray::fromHex("eda0bdedb491") << false << none;
    QTest::newRow("truncated two-byte at the end") << QByteArray::fromHex("61c3") << false << none;
    QTest::newRow("truncated three-byte at the end") << QByteArray::fromHex("e282") << false << none;
    QTest::newRow("truncated four-byte at the end") << QByteArray::fromHex("f09f94") << false << none;
    QTest::newRow("truncated sequence before ASCII") << QByteArray::fromHex("e28261") << false << none;
    QTest::newRow("lone continuation byte") << QByteArray::fromHex("80") << false << none;
    // Would be U+110000, one past the highest code point accepted above.
    QTest::newRow("above U+10FFFF") << QByteArray::fromHex("f4908080") << false << none;
    QTest::newRow("lead byte F5") << QByteArray::fromHex("f5808080") << false << none;
    QTest::newRow("byte FE") << QByteArray::fromHex("fe") << false << none;
    QTest::newRow("byte FF") << QByteArray::fromHex("61ff62") << false << none;
}

void TestEncryption::decrypt_strict_utf8() {
    QFETCH(QByteArray, plaintext);
    QFETCH(bool, valid);
    QFETCH(QString, text);

    // Sealed by the helper because encrypt takes a QString and can't be handed chosen raw bytes.
    // The tag is genuine, so a refusal can come only from the UTF-8 check.
    const QString sealed = seal(key_, plaintext);
    const std::optional<QString> result = EncryptionService::decrypt(sealed, &key_);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, text);
    compare_with_shared_context(sealed, result);
}

void TestEncryption::hash_master_password() {
    const QString password = QStringLiteral("correct horse battery staple");
    const auto [first_hash, first_salt] = EncryptionService::hash_master_password(password);
    const auto [second_hash, second_salt] = EncryptionService::hash_master_password(password);

    for (const QString& hash : {first_hash, second_hash}) {
        // The prefix checked next has 31 characters; the 16-byte salt adds 22 in unpadded Base64,
        // then come a "$" and 43 for the 32-byte tag: 97.
        QCOMPARE(hash.size(), 97);
        QVERIFY(hash.startsWith(QLatin1String("$argon2id$v=19$m=65536,t=3,p=4$")));
    }
    QVERIFY(first_hash != second_hash);
    for (const QString& salt : {first_salt, second_salt}) {
        // Unlike the salt inside the hash string, this one is padded: 16 bytes make six groups,
        // the last with a single byte and "==".
        QCOMPARE(salt.size(), 24);
        QVERIFY(salt.endsWith(QLatin1String("==")));
        QCOMPARE(QByteArray::fromBase64(salt.toLatin1()).size(), 16);
    }
    QVERIFY(first_salt != second_salt);

    QVERIFY(EncryptionService::verify_master_password(first_hash, password));
    QVERIFY(EncryptionService::verify_master_password(second_hash, password));
    // A trailing space and a different first letter must both fail, so the password is neither
    // trimmed nor compared without regard to case.
    QVERIFY(!EncryptionService::verify_master_password(first_hash, password + QLatin1Char(' ')));
    QVERIFY(!EncryptionService::verify_master_password(second_hash, QStringLiteral("Correct horse battery staple")));
}

// None of these use the variant, version and costs that hash_master_password writes, so they
// verify only if the parameters are taken from the string itself.
void TestEncryption::verify_reads_parameters_from_string_data() {
    QTest::addColumn<QString>("hash");

    QTest::newRow("argon2id") << cheap_hash(Argon2_id, "pa55");
    QTest::newRow("argon2i") << cheap_hash(Argon2_i, "pa55");
    QTest::newRow("argon2d") << cheap_hash(Argon2_d, "pa55");
    // ARGON2_VERSION_10 is hexadecimal 10, written as v=16 in the string; the other rows carry
    // v=19.
    QTest::newRow("argon2id version 16") << cheap_hash(Argon2_id, "pa55", ARGON2_VERSION_10);
}

void TestEncryption::verify_reads_parameters_from_string() {
    QFETCH(QString, hash);
    QVERIFY(EncryptionService::verify_master_password(hash, "pa55"));
    QVERIFY(!EncryptionService::verify_master_password(hash, "pa56"));
    QVERIFY(!EncryptionService::verify_master_password(hash, ""));
}

void TestEncryption::verify_malformed_data() {
    QTest::addColumn<QString>("hash");

    const QString good = cheap_hash(Argon2_id, "pa55");
    QString non_ascii = good;
    // Five characters from the end lies inside the tag, so everything before it still parses.
    non_ascii[good.size() - 5] = QChar(0x00e9);
    QString swapped = good;
    // Well-formed throughout, but the tag was computed with Argon2id, so computing it again as
    // Argon2i gives another value.
    swapped.replace(QLatin1String("$argon2id$"), QLatin1String("$argon2i$"));

    QTest::newRow("empty") << QString();
    QTest::newRow("plain text") << "pa55";
    QTest::newRow("prefix only") << "$argon2id$";
    // replace() edits in place, so each row works on its own copy of good.
    QTest::newRow("unknown variant") << QString(good).replace(QLatin1String("$argon2id$"), QLatin1String("$argon2x$"));
    QTest::newRow("upper-case variant") << QString(good).replace(QLatin1String("argon2id"), QLatin1String("ARGON2ID"));
    QTest::newRow("variant of another string") << swapped;
    QTest::newRow("tag cut short") << good.left(good.size() - 10);
    // Keeps the last "$", leaving a tag field that is present but empty.
    QTest::newRow("no tag") << good.left(good.lastIndexOf(QLatin1Char('$')) + 1);
    QTest::newRow("memory not a number") << QString(good).replace(QLatin1String("m=64"), QLatin1String("m=x4"));
    QTest::newRow("non-ASCII character") << non_ascii;
    // Read as a C string this would end at the NUL and look like the good hash, so the whole
    // length has to be checked.
    QTest::newRow("embedded NUL after the string") << good + QChar(0) + QStringLiteral("tail");
    QTest::newRow("trailing text") << good + QStringLiteral("tail");
}

void TestEncryption::verify_malformed() {
    QFETCH(QString, hash);
    QVERIFY(!EncryptionService::verify_master_password(hash, "pa55"));
}

void TestEncryption::verify_when_memory_runs_out() {
    // The right password against a 64 MiB hash, once with only a few MiB of address space left.
    const QString hash = cheap_hash(Argon2_id, "pa55", ARGON2_VERSION_13, 65536);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    // The first number in statm is the total program size in pages, counted here as 4096 bytes
    // each.
    const rlim_t in_use = statm.readAll().split(' ').first().toULongLong() * 4096;
    rlimit tight = saved;
    // 16 MiB more is far below the 64 MiB the hash needs, yet leaves room for small allocations.
    // Only the soft limit is lowered, so the process may raise it again.
    tight.rlim_cur = in_use + 16 * 1024 * 1024;
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    // The result is kept and checked only after the limit is restored: a failing QVERIFY returns
    // at once and would leave the later tests short of memory.
    const bool verified_tight = EncryptionService::verify_master_password(hash, "pa55");
    QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);
    QVERIFY(!verified_tight);
    // The same hash now verifies, so the refusal came from the lack of memory, and the failed
    // attempt did no lasting harm.
    QVERIFY(EncryptionService::verify_master_password(hash, "pa55"));
}

void TestEncryption::verify_bounds_the_cost_data() {
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("verifies");

    // Real hashes of the right password: the cheap ones inside the bounds verify, and those that
    // ask for more passes or lanes than any vault uses are refused before any work is done.
    QTest::newRow("64 passes") << cheap_hash(Argon2_id, "pa55", ARGON2_VERSION_13, 64, 64) << true;
    QTest::newRow("65 passes") << cheap_hash(Argon2_id, "pa55", ARGON2_VERSION_13, 64, 65) << false;
    // At 8 KiB per lane 64 lanes need 512 KiB and 65 need 520, hence the larger memory in these
    // two rows.
    QTest::newRow("64 lanes") << cheap_hash(Argon2_id, "pa55", ARGON2_VERSION_13, 512, 1, 64) << true;
    QTest::newRow("65 lanes") << cheap_hash(Argon2_id, "pa55", ARGON2_VERSION_13, 520, 1, 65) << false;
    // Edited strings that would otherwise run for years or take terabytes.
    const QString good = cheap_hash(Argon2_id, "pa55");
    QTest::newRow("four billion passes") << QString(good).replace("t=1,", "t=4294967295,") << false;
    // Memory is counted in KiB, so 4294967295, the largest 32-bit value, is just under 4 TiB.
    QTest::newRow("4 TiB of memory") << QString(good).replace("m=64,", "m=4294967295,") << false;
    // Too large for 64 bits: it must be refused, not wrapped round to some small number that
    // passes the bound.
    QTest::newRow("more than a 64-bit number") << QString(good).replace("t=1,", "t=99999999999999999999999,") << false;
}

void TestEncryption::verify_bounds_the_cost() {
    QFETCH(QString, hash);
    QFETCH(bool, verifies);
    QCOMPARE(EncryptionService::verify_master_password(hash, "pa55"), verifies);
}

void TestEncryption::cost_bound_admits_the_recommended_sets_data() {
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<bool>("admitted");
    // RFC 9106's two recommended sets, too costly to run here; only the bound is asked.
    QTest::newRow("first recommended set") << "m=2097152,t=1,p=4" << true;
    QTest::newRow("second recommended set") << "m=65536,t=3,p=4" << true;
    // 16 passes are well under the 64 accepted elsewhere, and 2097152 KiB (2 GiB) passes with one
    // pass, so it is memory and passes together that must be bounded.
    QTest::newRow("first set with sixteen times the passes") << "m=2097152,t=16,p=4" << false;
}

void TestEncryption::cost_bound_admits_the_recommended_sets() {
    QFETCH(QString, parameters);
    QFETCH(bool, admitted);
    // Only the parameters are exchanged; the tag still belongs to the cheap hash, so this string
    // serves for asking about cost and not for verifying a password.
    const QString hash = QString(cheap_hash(Argon2_id, "pa55")).replace("m=64,t=1,p=2", parameters);
    // replace() does nothing when its pattern is not found, and the untouched cheap string would
    // then be judged in place of the intended one.
    QVERIFY(hash.contains(parameters));
    const std::optional<QString> refusal = EncryptionService::argon2_cost_refusal(hash);
    // A value means refused and carries the reason, so an admitted set must give none. The reason
    // is printed if a set is refused unexpectedly.
    QVERIFY2(refusal.has_value() != admitted, qPrintable(refusal.value_or(QString())));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestEncryption)
#include "test_encryption.moc"

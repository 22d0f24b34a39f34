// EncryptionService::decrypt under a fixed key. The first byte picks one of three modes:
//   0  the rest is any text: decrypt never crashes, and it opens only a sealed sample;
//   1  a sealed sample is edited by the rest (4 bytes per edit: kind, position low and high byte,
//      character): decrypt gives the sample's plaintext exactly when the edited text still decodes
//      to the sample's bytes (blanks, line breaks, text after the padding), and nothing otherwise;
//   2  the rest is a plaintext: encrypt and decrypt round-trip it.

#include "support.h"

#include "core/crypto/base64.h"
#include "core/crypto/encryption_service.h"

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::array<unsigned char, EncryptionService::KEY_LENGTH> KEY_BYTES = {
    0x1f, 0x8b, 0x3c, 0x52, 0x9e, 0x07, 0xd4, 0x61, 0xaa, 0x30, 0x5c, 0xe9, 0x12, 0x77, 0xb8, 0x4d,
    0xc3, 0x0e, 0x95, 0x26, 0x6f, 0xf1, 0x48, 0x8a, 0x03, 0xbd, 0x5a, 0xe4, 0x39, 0x70, 0x2c, 0x9f};

struct Sample {
    QString plaintext;
    QByteArray sealed_bytes; // nonce | ciphertext | tag
    QString sealed_text;     // its canonical Base64
};

// Sealed here straight through OpenSSL with fixed nonces, so every saved input replays exactly
// and decrypt is checked against the stored layout rather than against encrypt.
QByteArray seal(const QString& plaintext, unsigned char nonce_seed) {
    const QByteArray utf8 = plaintext.toUtf8();
    QByteArray out(EncryptionService::NONCE_LENGTH + utf8.size() + EncryptionService::TAG_LENGTH, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    for (int i = 0; i < EncryptionService::NONCE_LENGTH; ++i)
        nonce[i] = static_cast<unsigned char>(nonce_seed + 17 * i);
    unsigned char* ciphertext = nonce + EncryptionService::NONCE_LENGTH;

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    int final_written = 0;
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, KEY_BYTES.data(), nonce) == 1 &&
        (utf8.isEmpty() ||
         EVP_EncryptUpdate(ctx, ciphertext, &written, reinterpret_cast<const unsigned char*>(utf8.constData()),
                           static_cast<int>(utf8.size())) == 1) &&
        EVP_EncryptFinal_ex(ctx, ciphertext + written, &final_written) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, EncryptionService::TAG_LENGTH, ciphertext + utf8.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    fuzz::require(ok, "sealing a sample failed");
    return out;
}

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = [] {
        const QString plaintexts[] = {
            QString(),
            QStringLiteral("abc"),
            QStringLiteral("correct horse battery staple"),
            QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                              "e, \xe5\xaf\x86\xe7\xa0\x81 \xf0\x9f\x94\x91\nline two"),
            QString(100, QLatin1Char('x')),
        };
        std::vector<Sample> list;
        unsigned char nonce_seed = 1;
        for (const QString& plaintext : plaintexts) {
            const QByteArray bytes = seal(plaintext, nonce_seed++);
            list.push_back({plaintext, bytes, QString::fromLatin1(bytes.toBase64())});
        }
        return list;
    }();
    return all;
}

const SecureBytes& key() {
    static const SecureBytes fixed(KEY_BYTES.data(), KEY_BYTES.size());
    return fixed;
}

const Sample* sample_sealed_as(const QByteArray& bytes) {
    for (const Sample& sample : samples())
        if (sample.sealed_bytes == bytes)
            return &sample;
    return nullptr;
}

void check_any_text(const QString& text) {
    const std::optional<QString> opened = EncryptionService::decrypt(text, &key());
    fuzz::require(!EncryptionService::decrypt(text, nullptr).has_value(), "decrypt without a key gave a text");
    if (!opened)
        return;
    // Forging a tag is out of reach, so only a sample can open; the fuzzer finds one from the seeds.
    const std::optional<QByteArray> bytes = fuzz::reference_base64_decode(text);
    const Sample* sample = bytes ? sample_sealed_as(*bytes) : nullptr;
    fuzz::require(sample != nullptr, "decrypt opened a text that holds no sealed sample");
    fuzz::require(*opened == sample->plaintext, "decrypt opened a sample to the wrong plaintext");
}

void check_edited_sample(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    const Sample& sample = samples()[data[0] % samples().size()];
    QString text = sample.sealed_text;
    for (std::size_t i = 1; i + 3 < size; i += 4) {
        const qsizetype position = (data[i + 1] | data[i + 2] << 8) % (text.size() + 1);
        const QChar ch(static_cast<char16_t>(data[i + 3]));
        switch (data[i] % 4) {
        case 0:
            text.insert(position, ch);
            break;
        case 1:
            if (position < text.size())
                text[position] = ch;
            break;
        case 2:
            text.remove(position, 1);
            break;
        default:
            text.truncate(position);
            break;
        }
    }
    const std::optional<QString> opened = EncryptionService::decrypt(text, &key());
    const std::optional<QByteArray> bytes = fuzz::reference_base64_decode(text);
    if (bytes && *bytes == sample.sealed_bytes) {
        fuzz::require(opened.has_value(), "decrypt refused a text that still decodes to the sealed bytes");
        fuzz::require(*opened == sample.plaintext, "decrypt opened an edited text to the wrong plaintext");
    } else {
        fuzz::require(!opened.has_value(), "decrypt opened a text whose sealed bytes were altered");
    }
}

void check_round_trip(const QString& plaintext) {
    const QString sealed = EncryptionService::encrypt(plaintext, &key());
    fuzz::require(sealed.size() == 4 * ((plaintext.toUtf8().size() + 28 + 2) / 3), "encrypt gave a wrong length");
    const std::optional<QString> opened = EncryptionService::decrypt(sealed, &key());
    fuzz::require(opened.has_value(), "decrypt refused what encrypt sealed");
    // A lone surrogate has no UTF-8 form, so only well-formed text can come back unchanged.
    if (plaintext.isValidUtf16())
        fuzz::require(*opened == plaintext, "decrypt of encrypt changed the text");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::require(!EncryptionService::decrypt(std::nullopt, &key()).has_value(), "decrypt of null gave a text");
    for (const Sample& sample : samples()) {
        const std::optional<QString> opened = EncryptionService::decrypt(sample.sealed_text, &key());
        fuzz::require(opened.has_value() && *opened == sample.plaintext, "decrypt refused an untouched sample");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        check_any_text(fuzz::text_from_bytes(data + 1, size - 1));
        break;
    case 1:
        check_edited_sample(data + 1, size - 1);
        break;
    default:
        check_round_trip(fuzz::text_from_bytes(data + 1, size - 1));
        break;
    }
    return 0;
}

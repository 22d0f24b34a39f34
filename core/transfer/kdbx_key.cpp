/*
 * Builds the 32-byte composite key from a password, a key file or both. The constructor hashes the
 * password, asks key_file_key for the file's share, lays the two side by side with the password
 * first, and hashes the result. A key file is tried as XML, then as raw bytes, then as hex digits,
 * and is hashed whole when none fits. Intermediate copies sit in SecureBytes or WipedBytes, so
 * they are wiped on exceptions too.
 */
#include "core/transfer/kdbx_key.h"

#include "core/transfer/kdbx_error.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QXmlStreamReader>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

constexpr qint64 KEY_LENGTH = 32;
// An XML key file is a few hundred bytes; anything much larger is some other file to hash.
constexpr qint64 MAX_XML_KEY_FILE = 64 * 1024;

// Wipes a QByteArray that held key material when it goes out of scope.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes() {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
};

[[noreturn]] void damaged(const QString& path, const QString& why) {
    throw KdbxError(QStringLiteral("The key file \"%1\" is damaged: %2.").arg(path, why).toStdString());
}

// An empty text passes, so callers check the length as well.
bool is_hex(QByteArrayView text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

SecureBytes from_bytes(const QByteArray& bytes) {
    return SecureBytes(reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size()));
}

// The key of an XML key file, or nullopt when the text is not one (it is then hashed like any
// other file). A file that is a KeyFile document but whose key cannot be taken is damaged.
std::optional<SecureBytes> xml_key(const QByteArray& content, const QString& path) {
    QXmlStreamReader xml(content);
    // Bytes that are not XML fail here and fall through to the other key file forms. Past this
    // line the file counts as a KeyFile, and a fault throws instead of falling back to hashing.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("KeyFile"))
        return std::nullopt;
    QString version;
    QString hash;
    WipedBytes data;
    bool has_data = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Meta")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Version"))
                    version = xml.readElementText().trimmed();
                else
                    xml.skipCurrentElement();
            }
        } else if (xml.name() == QLatin1String("Key")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("Data")) {
                    // The attribute has to be taken before readElementText, which moves the reader
                    // past the start tag.
                    hash = xml.attributes().value(QLatin1String("Hash")).toString();
                    QString text = xml.readElementText();
                    data.bytes = text.toLatin1();
                    // WipedBytes covers only the Latin-1 copy, so the UTF-16 one is overwritten by
                    // hand.
                    text.fill(QChar(0));
                    has_data = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // The loops above stop in the same way at a closing tag and at a parse error, so only this
    // check tells a complete document from a broken one.
    if (xml.hasError())
        damaged(path, QStringLiteral("its XML is malformed at line %1").arg(xml.lineNumber()));
    if (!has_data)
        damaged(path, QStringLiteral("it holds no key"));

    if (version == QLatin1String("1.0") || version == QLatin1String("1.00")) {
        WipedBytes key{QByteArray::fromBase64(data.bytes.trimmed())};
        if (key.bytes.size() != KEY_LENGTH)
            damaged(path, QStringLiteral("its key is not 32 bytes of Base64"));
        return from_bytes(key.bytes);
    }
    if (version == QLatin1String("2.0")) {
        WipedBytes digits;
        // Version 2.0 files may break the digits into groups and lines, so white space is dropped
        // before counting.
        for (char c : data.bytes) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                digits.bytes.append(c);
        }
        // fromHex skips characters that are not hex digits, so bad input has to be refused before
        // it is decoded.
        if (digits.bytes.size() != 2 * KEY_LENGTH || !is_hex(digits.bytes))
            damaged(path, QStringLiteral("its key is not 64 hex digits"));
        WipedBytes key{QByteArray::fromHex(digits.bytes)};
        const QByteArray digest = QCryptographicHash::hash(key.bytes, QCryptographicHash::Sha256);
        // The Hash attribute holds the first four bytes of the key's SHA-256, written as 8 hex
        // digits. A file without the attribute is accepted unchecked.
        if (!hash.isEmpty() && QByteArray::fromHex(hash.toLatin1()) != digest.left(4))
            damaged(path, QStringLiteral("its key does not match the hash written beside it"));
        return from_bytes(key.bytes);
    }
    throw KdbxUnsupportedError(
        QStringLiteral("The key file \"%1\" has version \"%2\"; only versions 1.0 and 2.0 are supported.")
            .arg(path, version)
            .toStdString());
}

} // namespace

KdbxKey::KdbxKey(const std::optional<QString>& password, const QString& key_file_path) {
    if (!password && key_file_path.isEmpty())
        throw KdbxError("A KeePass database needs a password, a key file or both.");
    // The parts side by side in a wiped buffer, hashed once.
    SecureBytes parts(2 * KEY_LENGTH);
    // Counts the bytes in use: 32 for one part, 64 for both. Only these are hashed, so an absent
    // part leaves no zero padding in the key.
    std::size_t length = 0;
    if (password) {
        const SecureBytes utf8 = SecureBytes::utf8_of(*password);
        // An empty password still adds the SHA-256 of zero bytes; NOTHING supplies a valid address
        // for that call.
        static const unsigned char NOTHING = 0;
        SHA256(utf8.empty() ? &NOTHING : utf8.data(), utf8.size(), parts.data());
        length += SHA256_DIGEST_LENGTH;
    }
    if (!key_file_path.isEmpty()) {
        const SecureBytes file_key = key_file_key(key_file_path);
        // Each way out of key_file_key returns exactly 32 bytes, which keeps this copy inside the
        // 64-byte buffer.
        std::copy_n(file_key.data(), file_key.size(), parts.data() + length);
        length += file_key.size();
    }
    composite_ = SecureBytes(SHA256_DIGEST_LENGTH);
    SHA256(parts.data(), length, composite_.data());
}

SecureBytes KdbxKey::key_file_key(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KdbxError(
            QStringLiteral("The key file \"%1\" cannot be read: %2").arg(path, file.errorString()).toStdString());
    const qint64 size = file.size();
    if (size <= MAX_XML_KEY_FILE) {
        WipedBytes content{file.readAll()};
        if (file.error() != QFileDevice::NoError)
            throw KdbxError(
                QStringLiteral("The key file \"%1\" cannot be read: %2").arg(path, file.errorString()).toStdString());
        if (std::optional<SecureBytes> key = xml_key(content.bytes, path))
            return std::move(*key);
        if (content.bytes.size() == KEY_LENGTH)
            return from_bytes(content.bytes);
        // Here 64 hex digits become 32 bytes, but the same digits with a trailing newline make 65
        // bytes and are hashed as an ordinary file.
        if (content.bytes.size() == 2 * KEY_LENGTH && is_hex(content.bytes)) {
            WipedBytes key{QByteArray::fromHex(content.bytes)};
            return from_bytes(key.bytes);
        }
        WipedBytes digest{QCryptographicHash::hash(content.bytes, QCryptographicHash::Sha256)};
        return from_bytes(digest.bytes);
    }
    // A file above 64 KiB is hashed straight from the device, so its size does not decide how much
    // memory is used.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw KdbxError(
            QStringLiteral("The key file \"%1\" cannot be read: %2").arg(path, file.errorString()).toStdString());
    WipedBytes digest{hash.result()};
    return from_bytes(digest.bytes);
}

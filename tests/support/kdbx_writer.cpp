/*
 * Builds a whole encrypted database in memory from plain XML. write() picks the layout: from major
 * version 4 on it puts an inner header before the protected XML and hands both to write_payload();
 * below that it assembles the older layout itself. Both paths create one Sealing, which derives
 * the keys once, copy its random values into the header and then let it encrypt the body. Seeds,
 * salts, IVs and stream keys are drawn afresh, so two calls with the same input give different
 * bytes.
 */
#include "support/kdbx_writer.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sodium.h>
#include <zlib.h>

#include <stdexcept>

namespace {

QByteArray random_bytes(int size) {
    QByteArray bytes(size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray sha512(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha512);
}

// Little-endian whatever the host is, and as wide as T, so the type a caller picks fixes the size
// in the file: le<quint32>(3) gives 03 00 00 00.
template <typename T> QByteArray le(T value) {
    QByteArray bytes(sizeof(T), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// One header field: id, length, data. The length takes 4 bytes in version 4 and 2 bytes before it,
// so data in the older form must stay below 65536 bytes. field(3, le<quint32>(1), false) gives 03
// 04 00 01 00 00 00.
QByteArray field(quint8 id, const QByteArray& data, bool v4) {
    QByteArray out(1, char(id));
    out += v4 ? le<quint32>(quint32(data.size())) : le<quint16>(quint16(data.size()));
    return out + data;
}

// One entry of the KDF dictionary: type, key length, key, value length, value. Both lengths take 4
// bytes, so key "R" with a quint64 value comes to 1 + 4 + 1 + 4 + 8 = 18 bytes.
QByteArray variant(quint8 type, const QByteArray& key, const QByteArray& value) {
    return QByteArray(1, char(type)) + le<qint32>(qint32(key.size())) + key + le<qint32>(qint32(value.size())) + value;
}

// Encrypts data in one go with OpenSSL's default padding: AES-CBC fills up to the next 16 bytes
// and adds a full block to data that already fits (32 bytes become 48), while ChaCha20 keeps the
// length.
QByteArray cipher(const EVP_CIPHER* algorithm, const QByteArray& key, const QByteArray& iv, const QByteArray& data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Leaves room for the padding block; the result is cut to the bytes really written once both
    // lengths are known.
    QByteArray out(data.size() + 32, '\0');
    int length = 0;
    int final_length = 0;
    const bool ok =
        EVP_EncryptInit_ex(ctx, algorithm, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                          reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + length, &final_length) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("cipher failed");
    out.resize(length + final_length);
    return out;
}

QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    // The 16 added to the window bits makes zlib write a gzip header and trailer instead of its
    // own.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // One call is enough to finish the stream, because the buffer is at least as large as
    // deflateBound() asks for.
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Stretches the 32-byte composite key into the 32-byte transformed key. With AES-KDF the salt
// serves as the AES-256 key that encrypts the composite aes_rounds times before a final hash; with
// Argon2 it is an ordinary salt.
QByteArray transform(const QByteArray& composite, const KdbxWriter::Options& o, const QByteArray& salt) {
    if (o.kdf == KdbxWriter::Kdf::AesKdf) {
        QByteArray key = composite;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(salt.constData()),
                           nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int length = 0;
        // Each round feeds the last one's output back in. The 32 bytes are two whole AES blocks,
        // so nothing is held back and no final call is needed.
        for (quint64 i = 0; i < o.aes_rounds; ++i)
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(key.data()), &length,
                              reinterpret_cast<const unsigned char*>(key.constData()), 32);
        EVP_CIPHER_CTX_free(ctx);
        return sha256(key);
    }
    QByteArray out(32, '\0');
    const auto hash = o.kdf == KdbxWriter::Kdf::Argon2d ? argon2d_hash_raw : argon2id_hash_raw;
    if (hash(uint32_t(o.argon2_iterations), uint32_t(o.argon2_memory_kib), o.argon2_lanes, composite.constData(),
             size_t(composite.size()), salt.constData(), size_t(salt.size()), out.data(), 32) != ARGON2_OK)
        throw std::runtime_error("argon2 failed");
    return out;
}

// The whole key stream for every protected value at once, XORed in document order.
QByteArray protect_values(const QByteArray& xml, int inner_id, const QByteArray& inner_key) {
    // First pass: how many bytes the protected values hold.
    qsizetype total = 0;
    {
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            // Counted in UTF-8 bytes, not characters, because the second pass XORs bytes: a
            // two-byte letter uses up two bytes of the stream.
            if (reader.readNext() == QXmlStreamReader::StartElement &&
                reader.attributes().value(QLatin1String("Protected")) == QLatin1String("True"))
                total += reader.readElementText().toUtf8().size();
        }
    }
    QByteArray stream(total, '\0');
    if (inner_id == 3) {
        const QByteArray digest = sha512(inner_key);
        // OpenSSL takes 16 bytes here: a 4-byte block counter, which starts at zero, and then the
        // 12-byte nonce, cut from bytes 32 to 43 of the digest.
        const QByteArray iv = QByteArray(4, '\0') + digest.mid(32, 12);
        // Encrypting zeros yields the bare key stream.
        stream = cipher(EVP_chacha20(), digest.left(32), iv, stream);
    } else {
        static const unsigned char NONCE[8] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
        const QByteArray key = sha256(inner_key);
        if (total > 0)
            crypto_stream_salsa20(reinterpret_cast<unsigned char*>(stream.data()), quint64(total), NONCE,
                                  reinterpret_cast<const unsigned char*>(key.constData()));
    }
    QByteArray out;
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(&out);
    // Runs on from one value to the next and is not reset: after a first value of 5 bytes, a
    // second one of 3 bytes uses stream bytes 5 to 7. A reader must therefore go through the
    // values in the same order.
    qsizetype used = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.attributes().value(QLatin1String("Protected")) == QLatin1String("True")) {
            writer.writeStartElement(reader.name().toString());
            writer.writeAttributes(reader.attributes());
            // readElementText() moves the reader on to the end tag, so that tag never reaches
            // writeCurrentToken() and is written by hand below.
            QByteArray value = reader.readElementText().toUtf8();
            for (qsizetype i = 0; i < value.size(); ++i)
                value[i] = char(value[i] ^ stream[used++]);
            writer.writeCharacters(QString::fromLatin1(value.toBase64()));
            writer.writeEndElement();
        } else {
            writer.writeCurrentToken(reader);
        }
    }
    // Malformed XML ends the loop just as the end of the document does; only this check tells them
    // apart.
    if (reader.hasError())
        throw std::runtime_error(reader.errorString().toStdString());
    return out;
}

} // namespace

// Gives 32 bytes for a password of any length, the empty one included, which is the size that the
// AES branch of transform() reads.
QByteArray KdbxWriter::composite_key(const QByteArray& password_utf8) {
    return sha256(sha256(password_utf8));
}

namespace {

// The random values and derived keys of one file. The salt is filled by its initializer before the
// constructor's body needs it. The header must carry the seed, salt and IV of the same object that
// seals the body, or a reader would derive another key.
struct Sealing {
    QByteArray master_seed = random_bytes(32);
    QByteArray salt = random_bytes(32);
    QByteArray iv;
    QByteArray transformed;
    QByteArray cipher_key;

    Sealing(const QByteArray& composite, const KdbxWriter::Options& o) : iv(random_bytes(o.chacha20 ? 12 : 16)) {
        transformed = transform(composite, o, salt);
        cipher_key = sha256(master_seed + transformed);
    }

    // The header stores ChaCha20's 12-byte nonce alone; the zero counter that OpenSSL expects in
    // front is added only here.
    QByteArray seal(const KdbxWriter::Options& o, const QByteArray& plain) const {
        return cipher(o.chacha20 ? EVP_chacha20() : EVP_aes_256_cbc(), cipher_key,
                      o.chacha20 ? QByteArray(4, '\0') + iv : iv, plain);
    }
};

const QByteArray AES_UUID = QByteArray::fromHex("31c1f2e6bf714350be5805216afc5aff");
const QByteArray CHACHA_UUID = QByteArray::fromHex("d6038a2b8b6f4cb5a524339a31dbb59a");

} // namespace

// Writes the header, its hash and HMAC, and then the sealed payload in authenticated blocks. The
// payload is compressed first, encrypted next and authenticated last, so a reader can check a
// block before decrypting it. major_version is not looked at: the header says 4.0 in each case.
QByteArray KdbxWriter::write_payload(const QByteArray& payload, const QByteArray& composite, const Options& o) {
    const Sealing sealing(composite, o);
    QByteArray header = le<quint32>(0x9AA2D903) + le<quint32>(0xB54BFB67) + le<quint32>(0x00040000);
    header += field(2, o.chacha20 ? CHACHA_UUID : AES_UUID, true);
    header += field(3, le<quint32>(o.gzip ? 1 : 0), true);
    header += field(4, sealing.master_seed, true);
    header += field(7, sealing.iv, true);
    QByteArray kdf = le<quint16>(0x0100);
    if (o.kdf == Kdf::AesKdf) {
        kdf += variant(0x42, "$UUID", QByteArray::fromHex("c9d9f39a628a4460bf740d08c18a4fea"));
        kdf += variant(0x05, "R", le<quint64>(o.aes_rounds));
        kdf += variant(0x42, "S", sealing.salt);
    } else {
        kdf += variant(0x42, "$UUID",
                       QByteArray::fromHex(o.kdf == Kdf::Argon2d ? "ef636ddf8c29444b91f7a9a403e30a0c"
                                                                 : "9e298b1956db4773b23dfc3ec6f0a1e6"));
        kdf += variant(0x42, "S", sealing.salt);
        kdf += variant(0x04, "P", le<quint32>(o.argon2_lanes));
        // The dictionary holds bytes while the options and the Argon2 call use KiB: 1024 KiB is
        // written as 1048576.
        kdf += variant(0x05, "M", le<quint64>(o.argon2_memory_kib * 1024));
        kdf += variant(0x05, "I", le<quint64>(o.argon2_iterations));
        kdf += variant(0x04, "V", le<quint32>(0x13));
    }
    // A zero where the next entry's type would stand ends the dictionary.
    kdf += QByteArray(1, '\0');
    header += field(11, kdf, true);
    header += field(0, "\r\n\r\n", true);

    const QByteArray sealed = sealing.seal(o, o.gzip ? gzip(payload) : payload);
    // The closing 1 byte, along with the longer hash, sets this key apart from the cipher key,
    // which is made from the same two parts.
    const QByteArray hmac_base = sha512(sealing.master_seed + sealing.transformed + QByteArray(1, '\x01'));
    // The index goes into the key, so each block has an HMAC key of its own and blocks that change
    // places no longer verify.
    auto mac = [&](quint64 index, const QByteArray& data) {
        const QByteArray key = sha512(le<quint64>(index) + hmac_base);
        return QByteArray(reinterpret_cast<const char*>(HMAC(EVP_sha256(), key.constData(), int(key.size()),
                                                             reinterpret_cast<const unsigned char*>(data.constData()),
                                                             size_t(data.size()), nullptr, nullptr)),
                          32);
    };
    // Both sums cover the entire header, so all fields must be in it by now. The header's HMAC
    // uses the index 2^64 - 1, which keeps it clear of the blocks, counted from 0.
    QByteArray out = header + sha256(header) + mac(~quint64(0), header);
    quint64 index = 0;
    // The loop ends from inside, because an empty block must be written to mark the end: 250
    // sealed bytes with a block_size of 100 give blocks of 100, 100, 50 and 0. block_size must be
    // above zero, or the first block would already be the end mark.
    for (qsizetype at = 0;; at += o.block_size, ++index) {
        const QByteArray data = sealed.mid(at, o.block_size);
        const QByteArray size = le<qint32>(qint32(data.size()));
        // The index is authenticated but not stored; a reader counts the blocks itself.
        out += mac(index, le<quint64>(index) + size + data) + size + data;
        if (data.isEmpty())
            break;
    }
    return out;
}

// For a major version below 4 the options must name AesKdf: that header has room for a salt and a
// round count only, while Sealing derives the key with whichever KDF it is given.
QByteArray KdbxWriter::write(const QByteArray& xml, const QByteArray& composite, const Options& o) {
    if (o.major_version >= 4) {
        const QByteArray inner_key = random_bytes(64);
        // Stream id 3 is ChaCha20 and must match the id given to protect_values(). This inner
        // header is sealed together with the XML, so the stream key is not in the outer header.
        const QByteArray inner =
            field(1, le<quint32>(3), true) + field(2, inner_key, true) + field(0, QByteArray(), true);
        return write_payload(inner + protect_values(xml, 3, inner_key), composite, o);
    }
    const Sealing sealing(composite, o);
    const QByteArray inner_key = random_bytes(32);
    const QByteArray start_bytes = random_bytes(32);
    QByteArray header = le<quint32>(0x9AA2D903) + le<quint32>(0xB54BFB67) + le<quint32>(0x00030001);
    header += field(2, o.chacha20 ? CHACHA_UUID : AES_UUID, false);
    header += field(3, le<quint32>(o.gzip ? 1 : 0), false);
    header += field(4, sealing.master_seed, false);
    header += field(5, sealing.salt, false);
    header += field(6, le<quint64>(o.aes_rounds), false);
    header += field(7, sealing.iv, false);
    header += field(8, inner_key, false);
    header += field(9, start_bytes, false);
    // Stream id 2 is Salsa20, again the same id that protect_values() gets.
    header += field(10, le<quint32>(2), false);
    header += field(0, "\r\n\r\n", false);

    const QByteArray document = protect_values(xml, 2, inner_key);
    QByteArray body = o.gzip ? gzip(document) : document;
    QByteArray blocks;
    quint32 index = 0;
    // Here the plain blocks are hashed and encryption comes last, the reverse of write_payload().
    // The loop writes data blocks only, so an empty body would give none.
    for (qsizetype at = 0; at < body.size(); at += o.block_size, ++index) {
        const QByteArray data = body.mid(at, o.block_size);
        blocks += le<quint32>(index) + sha256(data) + le<qint32>(qint32(data.size())) + data;
    }
    // The end block carries the next index, a zero hash and size 0: after three data blocks, 0 to
    // 2, its index is 3.
    blocks += le<quint32>(index) + QByteArray(32, '\0') + le<qint32>(0);
    // The start bytes stand in the header and again at the front of the sealed body, where a
    // reader compares them to find out whether its key is right.
    return header + sealing.seal(o, start_bytes + blocks);
}

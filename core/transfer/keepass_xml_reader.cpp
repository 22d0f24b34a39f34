#include "core/transfer/keepass_xml_reader.h"

#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_inner_stream.h"

#include <QFile>
#include <QtEndian>
#include <QUrl>
#include <QXmlStreamReader>

#include <openssl/crypto.h>

#include <utility>

namespace {

void wipe(QString& text) {
    text.fill(QChar(0));
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

SecureBytes secure_utf8(QString& text) {
    SecureBytes result = SecureBytes::utf8_of(text);
    wipe(text);
    return result;
}

QString text_of(const SecureBytes& bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool is_true(QStringView text) {
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// KDBX 4 writes a time as Base64 of the seconds since 0001-01-01 00:00 UTC (little-endian
// int64); KDBX 3 and the XML export write ISO 8601.
QDateTime parse_time(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char('-')) || trimmed.contains(QLatin1Char(':'))) {
        QDateTime time = QDateTime::fromString(trimmed, Qt::ISODate);
        return time.isValid() ? time.toUTC() : QDateTime();
    }
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 8)
        return {};
    static const QDateTime YEAR_ONE(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return YEAR_ONE.addSecs(qFromLittleEndian<qint64>(decoded.decoded.constData()));
}

QByteArray uuid_of(const QString& text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1());
    return decoded ? *decoded : QByteArray();
}

bool is_nil(const QByteArray& uuid) {
    return uuid.isEmpty() || uuid.count('\0') == uuid.size();
}

// The fields an entry's strings may hold for one-time codes, which become its otp URI.
const QString OTP = QStringLiteral("otp");
const QString TOTP_SEED = QStringLiteral("TOTP Seed");
const QString TOTP_SETTINGS = QStringLiteral("TOTP Settings");
const QString TIME_OTP_SECRET = QStringLiteral("TimeOtp-Secret-Base32");
const QString TIME_OTP_LENGTH = QStringLiteral("TimeOtp-Length");
const QString TIME_OTP_PERIOD = QStringLiteral("TimeOtp-Period");
const QString TIME_OTP_ALGORITHM = QStringLiteral("TimeOtp-Algorithm");

bool is_otp_field(const QString& key) {
    return key == OTP || key == TOTP_SEED || key == TOTP_SETTINGS || key == TIME_OTP_SECRET || key == TIME_OTP_LENGTH ||
           key == TIME_OTP_PERIOD || key == TIME_OTP_ALGORITHM;
}

// otpauth://totp/<issuer>:<account>?secret=…&period=…&digits=…&issuer=…, with the Steam
// encoder named as the peer names it.
SecureBytes otp_uri(const KeePassEntry& entry, const QString& seed, int period, int digits, bool steam,
                    const QString& algorithm) {
    QString secret;
    for (QChar c : seed) {
        if (!c.isSpace() && c != QLatin1Char('='))
            secret.append(c.toUpper());
    }
    const QString issuer = QString::fromLatin1(QUrl::toPercentEncoding(entry.title));
    QString uri = QStringLiteral("otpauth://totp/") + issuer;
    if (!entry.username.isEmpty())
        uri += QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(entry.username));
    uri += QStringLiteral("?secret=") + QString::fromLatin1(QUrl::toPercentEncoding(secret)) +
           QStringLiteral("&period=%1&digits=%2").arg(period).arg(steam ? 5 : digits);
    if (!entry.title.isEmpty())
        uri += QStringLiteral("&issuer=") + issuer;
    if (steam)
        uri += QStringLiteral("&encoder=steam");
    else if (!algorithm.isEmpty())
        uri += QStringLiteral("&algorithm=") + algorithm;
    wipe(secret);
    return secure_utf8(uri);
}

int positive_or(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// The strings of one entry as read, before they are sorted into its fields.
struct EntryStrings {
    std::vector<KeePassAttribute> strings;

    const KeePassAttribute* find(const QString& key) const {
        for (const KeePassAttribute& s : strings) {
            if (s.label == key)
                return &s;
        }
        return nullptr;
    }
};

void assign_otp(KeePassEntry& entry, const EntryStrings& strings) {
    auto value = [&](const QString& key) {
        const KeePassAttribute* found = strings.find(key);
        return found ? text_of(found->value) : QString();
    };
    if (const KeePassAttribute* otp = strings.find(OTP); otp && !otp->value.empty()) {
        QString text = text_of(otp->value).trimmed();
        if (text.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive))
            entry.otp = secure_utf8(text);
        else
            entry.otp = otp_uri(entry, text, 30, 6, false, {});
        wipe(text);
        return;
    }
    if (QString seed = value(TOTP_SEED); !seed.trimmed().isEmpty()) {
        // "period;digits", digits "S" for Steam's five-character codes; a third part (a time
        // server) does not go into the URI.
        const QStringList settings = value(TOTP_SETTINGS).split(QLatin1Char(';'));
        const int period = positive_or(settings.value(0), 30);
        const QString digits = settings.value(1).trimmed();
        const bool steam = digits.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0;
        entry.otp = otp_uri(entry, seed, period, positive_or(digits, 6), steam, {});
        wipe(seed);
        return;
    }
    if (QString seed = value(TIME_OTP_SECRET); !seed.trimmed().isEmpty()) {
        const QString algorithm = value(TIME_OTP_ALGORITHM).trimmed().toUpper().remove(QLatin1String("HMAC-"));
        const QString name = algorithm == QLatin1String("SHA-256")   ? QStringLiteral("SHA256")
                             : algorithm == QLatin1String("SHA-512") ? QStringLiteral("SHA512")
                                                                     : QString();
        entry.otp = otp_uri(entry, seed, positive_or(value(TIME_OTP_PERIOD), 30),
                            positive_or(value(TIME_OTP_LENGTH), 6), false, name);
        wipe(seed);
    }
}

struct Group {
    QString name;
    QByteArray uuid;
    qsizetype parent = -1;
};

// The document, walked as it streams in. Values marked Protected="True" are opened in the order
// they come, wherever they come, so that the inner stream stays in step even through elements
// this reader does not otherwise look at.
class Walker {
public:
    Walker(QIODevice& device, KdbxInnerStream* stream, const QByteArray& header_hash, const QString& subject,
           const QDateTime& now)
        : xml_(&device), stream_(stream), header_hash_(header_hash), subject_(subject), now_(now) {}

    KeePassDatabase run() {
        KeePassDatabase database;
        if (!next_start_element())
            fail(QStringLiteral("it holds no XML document"));
        if (xml_.name() != QLatin1String("KeePassFile"))
            fail(QStringLiteral("its root element is <%1>, not <KeePassFile>").arg(xml_.name()));
        while (next_start_element()) {
            if (xml_.name() == QLatin1String("Meta"))
                meta(database);
            else if (xml_.name() == QLatin1String("Root"))
                root(database);
            else
                skip();
        }
        check_stream();
        resolve_groups(database);
        return database;
    }

private:
    [[noreturn]] void fail(const QString& why) {
        throw KdbxDamagedError(QStringLiteral("%1 is damaged in the XML at line %2: %3.")
                                   .arg(subject_)
                                   .arg(xml_.lineNumber())
                                   .arg(why)
                                   .toStdString());
    }

    void check_stream() {
        if (!xml_.hasError())
            return;
        if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            fail(QStringLiteral("the document ends early"));
        fail(xml_.errorString());
    }

    // As QXmlStreamReader::readNextStartElement, refusing a DTD (KeePass never writes one, and
    // its entities are the one way XML text can grow without bound).
    bool next_start_element() {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("it declares a document type, which KeePass files never do"));
            default:
                break;
            }
        }
        check_stream();
        return false;
    }

    // Looked up for every element: a view, not a copy of the attribute.
    bool protected_value() const { return is_true(xml_.attributes().value(QLatin1String("Protected"))); }

    bool protect_in_memory() const { return is_true(xml_.attributes().value(QLatin1String("ProtectInMemory"))); }

    QString element_text() {
        QString text = xml_.readElementText();
        check_stream();
        return text;
    }

    // The current element's value as UTF-8: opened with the inner stream when protected.
    SecureBytes value() {
        const bool is_protected = protected_value();
        QString text = element_text();
        if (!is_protected)
            return secure_utf8(text);
        QByteArray latin = text.toLatin1();
        wipe(text);
        auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(QStringLiteral("a protected value is not Base64"));
        if (!stream_)
            fail(QStringLiteral("a value is marked protected in a file that has no inner stream"));
        SecureBytes bytes(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                          static_cast<std::size_t>(decoded.decoded.size()));
        wipe(decoded.decoded);
        stream_->apply(bytes.data(), bytes.size());
        return bytes;
    }

    // Skips the current element, opening (and dropping) the protected values inside it.
    void skip() {
        int depth = 1;
        while (depth > 0 && !xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                if (protected_value())
                    value();
                else
                    ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            default:
                break;
            }
        }
        check_stream();
    }

    void meta(KeePassDatabase& database) {
        while (next_start_element()) {
            const QStringView name = xml_.name();
            if (name == QLatin1String("DatabaseName")) {
                database.name = element_text();
            } else if (name == QLatin1String("RecycleBinEnabled")) {
                recycle_bin_enabled_ = is_true(element_text());
            } else if (name == QLatin1String("RecycleBinUUID")) {
                recycle_bin_ = uuid_of(element_text());
            } else if (name == QLatin1String("HeaderHash")) {
                const auto hash = QByteArray::fromBase64Encoding(element_text().trimmed().toLatin1());
                if (!header_hash_.isEmpty() && (!hash || *hash != header_hash_))
                    throw KdbxDamagedError(
                        QStringLiteral("%1 is damaged in its header: the header does not match the hash that the "
                                       "payload keeps of it.")
                            .arg(subject_)
                            .toStdString());
            } else {
                skip();
            }
        }
    }

    void root(KeePassDatabase& database) {
        while (next_start_element()) {
            if (xml_.name() == QLatin1String("Group"))
                group(database, -1, 1);
            else
                skip();
        }
    }

    void group(KeePassDatabase& database, qsizetype parent, int depth) {
        if (depth > KeePassXmlReader::MAX_GROUP_DEPTH)
            fail(QStringLiteral("groups nest deeper than %1 levels").arg(KeePassXmlReader::MAX_GROUP_DEPTH));
        const qsizetype index = static_cast<qsizetype>(groups_.size());
        groups_.push_back(Group{{}, {}, parent});
        while (next_start_element()) {
            const QStringView name = xml_.name();
            if (name == QLatin1String("UUID")) {
                groups_[index].uuid = uuid_of(element_text());
            } else if (name == QLatin1String("Name")) {
                groups_[index].name = element_text();
            } else if (name == QLatin1String("Entry")) {
                database.entries.push_back(entry(true));
                entry_groups_.push_back(index);
            } else if (name == QLatin1String("Group")) {
                group(database, index, depth + 1);
            } else {
                skip();
            }
        }
    }

    KeePassEntry entry(bool with_history) {
        KeePassEntry result;
        EntryStrings strings;
        while (next_start_element()) {
            const QStringView name = xml_.name();
            if (name == QLatin1String("String")) {
                string_field(result, strings);
            } else if (name == QLatin1String("Binary")) {
                attachment(result);
            } else if (name == QLatin1String("Times")) {
                times(result);
            } else if (name == QLatin1String("History") && with_history) {
                while (next_start_element()) {
                    if (xml_.name() == QLatin1String("Entry"))
                        result.history.push_back(entry(false));
                    else
                        skip();
                }
            } else {
                skip();
            }
        }
        sort_strings(result, strings);
        result.expired = result.expires_at && *result.expires_at < now_;
        return result;
    }

    // Title, account name and URL are plain text in the vault too: they go straight into the
    // entry; every other value stays in wiped bytes.
    void string_field(KeePassEntry& entry, EntryStrings& strings) {
        KeePassAttribute field;
        QString* plain = nullptr;
        while (next_start_element()) {
            if (xml_.name() == QLatin1String("Key")) {
                field.label = element_text();
                plain = field.label == QLatin1String("Title")      ? &entry.title
                        : field.label == QLatin1String("UserName") ? &entry.username
                        : field.label == QLatin1String("URL")      ? &entry.url
                                                                   : nullptr;
            } else if (xml_.name() == QLatin1String("Value")) {
                field.is_protected = protected_value() || protect_in_memory();
                if (plain && !protected_value()) {
                    // A copy of exactly its length: the reader's text grows as it is read.
                    const QString text = element_text();
                    *plain = QString(text.constData(), text.size());
                } else if (plain)
                    *plain = text_of(value());
                else
                    field.value = value();
            } else {
                skip();
            }
        }
        if (!plain)
            strings.strings.push_back(std::move(field));
    }

    void attachment(KeePassEntry& entry) {
        QString name;
        while (next_start_element()) {
            if (xml_.name() == QLatin1String("Key"))
                name = element_text();
            else
                skip(); // the Value refers to the binary, or holds it inline in old files
        }
        entry.attachments.push_back(name);
    }

    void times(KeePassEntry& entry) {
        bool expires = false;
        QDateTime expiry;
        while (next_start_element()) {
            const QStringView name = xml_.name();
            if (name == QLatin1String("CreationTime"))
                entry.created = parse_time(element_text());
            else if (name == QLatin1String("LastModificationTime"))
                entry.modified = parse_time(element_text());
            else if (name == QLatin1String("ExpiryTime"))
                expiry = parse_time(element_text());
            else if (name == QLatin1String("Expires"))
                expires = is_true(element_text());
            else
                skip();
        }
        if (expires && expiry.isValid())
            entry.expires_at = expiry;
    }

    static void sort_strings(KeePassEntry& entry, EntryStrings& strings) {
        // The one-time code is built once title and account name are known, for its label.
        assign_otp(entry, strings);
        for (KeePassAttribute& field : strings.strings) {
            if (field.label == QLatin1String("Password"))
                entry.password = std::move(field.value);
            else if (field.label == QLatin1String("Notes"))
                entry.notes = std::move(field.value);
            else if (!(is_otp_field(field.label) && !entry.otp.empty()))
                entry.attributes.push_back(std::move(field));
        }
    }

    // Paths and bin state once every group is known, so that the order of a group's children
    // (name after entries, bin after its contents) does not matter.
    void resolve_groups(KeePassDatabase& database) {
        std::vector<QString> paths(groups_.size());
        std::vector<bool> in_bin(groups_.size(), false);
        const bool bin = recycle_bin_enabled_ && !is_nil(recycle_bin_);
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            const Group& g = groups_[i];
            if (g.parent >= 0) {
                const auto parent = static_cast<std::size_t>(g.parent);
                paths[i] = paths[parent].isEmpty() ? g.name : paths[parent] + QLatin1Char('/') + g.name;
                in_bin[i] = in_bin[parent];
            }
            if (bin && g.uuid == recycle_bin_)
                in_bin[i] = true;
        }
        for (std::size_t i = 0; i < database.entries.size(); ++i) {
            KeePassEntry& entry = database.entries[i];
            const auto g = static_cast<std::size_t>(entry_groups_[i]);
            entry.group_path = paths[g];
            entry.in_recycle_bin = in_bin[g];
            for (KeePassEntry& old : entry.history) {
                old.group_path = entry.group_path;
                old.in_recycle_bin = entry.in_recycle_bin;
            }
        }
    }

    QXmlStreamReader xml_;
    KdbxInnerStream* stream_;
    const QByteArray& header_hash_;
    const QString& subject_;
    const QDateTime& now_;
    bool recycle_bin_enabled_ = false;
    QByteArray recycle_bin_;
    std::vector<Group> groups_;
    std::vector<qsizetype> entry_groups_;
};

} // namespace

KeePassXmlReader::KeePassXmlReader(KdbxInnerStream* stream, QByteArray header_hash, QString subject)
    : stream_(stream), header_hash_(std::move(header_hash)), subject_(std::move(subject)),
      now_(QDateTime::currentDateTimeUtc()) {}

KeePassDatabase KeePassXmlReader::read(QIODevice& device) {
    return Walker(device, stream_, header_hash_, subject_, now_).run();
}

KeePassDatabase KeePassXmlReader::read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KdbxError(QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString()).toStdString());
    if (file.size() > MAX_FILE_SIZE)
        throw KdbxError(QStringLiteral("\"%1\" is larger than the %2 MiB a KeePass XML file may have here.")
                            .arg(path)
                            .arg(MAX_FILE_SIZE / (1024 * 1024))
                            .toStdString());
    return KeePassXmlReader(nullptr, {}, QStringLiteral("The KeePass XML file")).read(file);
}

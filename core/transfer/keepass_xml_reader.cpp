/*
 * Reads KeePass XML in chunks, from a plain export or a decrypted database, and passes each
 * finished entry to a sink in file order. expat calls start and end: start derives an element's
 * role from its parent's and stacks it, text gathers while a text role is on top, and end uses
 * that text to fill the entry, group or Meta being read. Finished entries queue until flush finds
 * their group's path and bin state settled. Protected values share one key stream, so they must be
 * opened in document order, even the unwanted ones.
 */
#include "core/transfer/keepass_xml_reader.h"

#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_inner_stream.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <QTime>
#include <QUrl>

#include <expat.h>
#include <malloc.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// What the parser is handed at a time.
constexpr int CHUNK = 64 * 1024;

// expat's buffers hold the document's text, an export's passwords among it: each is wiped
// before its memory goes back.
void* wiping_malloc(std::size_t size) {
    // A size of zero still asks for one byte, so null means only that memory has run out.
    return std::malloc(std::max<std::size_t>(size, 1));
}

void wiping_free(void* memory) {
    if (!memory)
        return;
    OPENSSL_cleanse(memory, malloc_usable_size(memory));
    std::free(memory);
}

// Moves to a new block every time, even to shrink: the system's realloc could free the old block
// itself, with its text still in it. When no block can be had, the old one stays valid and
// untouched, as callers of realloc expect.
void* wiping_realloc(void* memory, std::size_t size) {
    if (!memory)
        return wiping_malloc(size);
    void* moved = wiping_malloc(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, memory, std::min(size, malloc_usable_size(memory)));
    wiping_free(memory);
    return moved;
}

const XML_Memory_Handling_Suite WIPING_MEMORY = {wiping_malloc, wiping_realloc, wiping_free};

// The text of one element, gathered from the pieces the parser hands over; it grows without
// leaving an unwiped copy behind, and is wiped when cleared.
class Text {
public:
    Text() = default;
    ~Text() {
        clear();
        delete[] data_;
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void append(const char* data, std::size_t size) {
        if (size_ + size > capacity_) {
            // At least doubles, so that a long text arriving in small pieces is not copied at each
            // one: a full 256-byte buffer given 10 more bytes grows to 512, and given 1000 more to
            // 1256.
            const std::size_t capacity = std::max({capacity_ * 2, size_ + size, std::size_t(256)});
            char* grown = new char[capacity];
            if (size_ > 0)
                std::memcpy(grown, data_, size_);
            if (data_) {
                OPENSSL_cleanse(data_, capacity_);
                delete[] data_;
            }
            data_ = grown;
            capacity_ = capacity;
        }
        std::memcpy(data_ + size_, data, size);
        size_ += size;
    }

    // Wiping size_ bytes is enough: the length drops only here, so whatever lies beyond it was
    // wiped by an earlier call or never written. The buffer itself stays for the next element.
    void clear() {
        if (size_ > 0)
            OPENSSL_cleanse(data_, size_);
        size_ = 0;
    }

    // Points into the buffer, so it is good only until the next append or clear; callers that keep
    // the text copy it.
    QByteArrayView view() const { return QByteArrayView(data_, static_cast<qsizetype>(size_)); }
    QString string() const { return QString::fromUtf8(data_, static_cast<qsizetype>(size_)); }
    SecureBytes bytes() const { return SecureBytes(reinterpret_cast<const unsigned char*>(data_), size_); }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

void wipe(QString& text) {
    // Keeps the length and overwrites each character. QString detaches shared data before writing,
    // so text must be the sole holder of its characters for the wipe to reach them.
    text.fill(QChar(0));
}

SecureBytes secure_utf8(QString& text) {
    SecureBytes result = SecureBytes::utf8_of(text);
    wipe(text);
    return result;
}

QString text_of(const SecureBytes& bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool is_true(QByteArrayView text) {
    return text.trimmed().compare("true", Qt::CaseInsensitive) == 0;
}

// KDBX 4 writes a time as Base64 of the seconds since 0001-01-01 00:00 UTC (little-endian
// int64); KDBX 3 and the XML export write ISO 8601.
// The form the peer writes, "2024-05-01T10:00:00Z", read straight from its digits: the toolkit's
// parser costs more than all the rest of an entry's times. Anything else is left to that parser.
std::optional<QDateTime> plain_utc_time(QByteArrayView text) {
    // The digits stand at fixed places, four for the year at 0 and two each at 5, 8, 11, 14 and
    // 17, so a text of another length or with other separators is turned away at once.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    bool digits = true;
    const auto number = [&](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            // A character that is no digit still goes into value, but it clears the flag, and the
            // result is then thrown away below.
            digits = digits && text[i] >= '0' && text[i] <= '9';
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!digits || !date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QDateTime parse_time(QByteArrayView text) {
    const QByteArrayView trimmed = text.trimmed();
    if (std::optional<QDateTime> time = plain_utc_time(trimmed))
        return *time;
    // Standard Base64 has neither '-' nor ':', so either one marks a written date.
    if (trimmed.contains('-') || trimmed.contains(':')) {
        QDateTime time = QDateTime::fromString(QString::fromLatin1(trimmed), Qt::ISODate);
        // The conversion matters for a text with an offset, where 12:00+02:00 becomes 10:00 UTC,
        // and for one with no zone, which Qt reads as local time.
        return time.isValid() ? time.toUTC() : QDateTime();
    }
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    // Exactly eight bytes make an int64; anything else, empty text included, gives an invalid
    // QDateTime rather than an error.
    if (!decoded || decoded.decoded.size() != 8)
        return {};
    static const QDateTime YEAR_ONE(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // For example, 86400 gives 0001-01-02 00:00 UTC.
    return YEAR_ONE.addSecs(qFromLittleEndian<qint64>(decoded.decoded.constData()));
}

QByteArray uuid_of(QByteArrayView text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toByteArray());
    return decoded ? *decoded : QByteArray();
}

// An absent UUID and one made only of zero bytes both count as none. Without this test resolve
// could take a group that has no UUID for the bin of a file that names no bin.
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

// finish uses this to leave out the raw fields once a URI has been made of them; a new field read
// by assign_otp has to be added here too.
bool is_otp_field(const QString& key) {
    return key == OTP || key == TOTP_SEED || key == TOTP_SETTINGS || key == TIME_OTP_SECRET || key == TIME_OTP_LENGTH ||
           key == TIME_OTP_PERIOD || key == TIME_OTP_ALGORITHM;
}

// otpauth://totp/<issuer>:<account>?secret=…&period=…&digits=…&issuer=…, with the Steam
// encoder named as the peer names it.
SecureBytes otp_uri(const KeePassEntry& entry, const QString& seed, int period, int digits, bool steam,
                    const QString& algorithm) {
    QString secret;
    // Spaces and padding are dropped and letters raised: "abcd efgh=" becomes "ABCDEFGH".
    for (QChar c : seed) {
        if (!c.isSpace() && c != QLatin1Char('='))
            secret.append(c.toUpper());
    }
    // Encoded in full, so a colon, slash or question mark in a title or account name cannot be
    // taken for one of the URI's own separators.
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

// Anything but a whole number above zero gives the fallback: empty text, "S", "0" and "-30" alike.
int positive_or(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

const KeePassAttribute* find_field(const std::vector<KeePassAttribute>& fields, const QString& key) {
    for (const KeePassAttribute& field : fields) {
        if (field.label == key)
            return &field;
    }
    return nullptr;
}

// Tries three ways of storing a one-time code and stops at the first that has a value: the otp
// field, then the TOTP Seed pair, then the TimeOtp fields. With none of them entry.otp stays
// empty. The entry's title and username must be set already, as otp_uri builds the label from
// them.
void assign_otp(KeePassEntry& entry, const std::vector<KeePassAttribute>& fields) {
    auto value = [&](const QString& key) {
        const KeePassAttribute* found = find_field(fields, key);
        return found ? text_of(found->value) : QString();
    };
    if (const KeePassAttribute* otp = find_field(fields, OTP); otp && !otp->value.empty()) {
        QString text = text_of(otp->value).trimmed();
        // A complete URI is kept as it stands, with its own period and digits; any other text is
        // taken for a bare seed with a 30-second period and six digits.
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
        // "HMAC-SHA-256" is cut to "SHA-256" and then written "SHA256", the form the URI uses.
        // Other values, a missing one included, give an empty name, and otp_uri then writes no
        // algorithm.
        const QString algorithm = value(TIME_OTP_ALGORITHM).trimmed().toUpper().remove(QLatin1String("HMAC-"));
        const QString name = algorithm == QLatin1String("SHA-256")   ? QStringLiteral("SHA256")
                             : algorithm == QLatin1String("SHA-512") ? QStringLiteral("SHA512")
                                                                     : QString();
        entry.otp = otp_uri(entry, seed, positive_or(value(TIME_OTP_PERIOD), 30),
                            positive_or(value(TIME_OTP_LENGTH), 6), false, name);
        wipe(seed);
    }
}

// What an element is to the reader, known from its name and its parent's role.
enum class Node : quint8 {
    KeePassFile,
    Meta,
    RecycleBinEnabled,
    RecycleBinUuid,
    HeaderHash,
    Root,
    Group,
    GroupUuid,
    GroupName,
    Entry,
    String,
    StringKey,
    StringValue,
    Binary,
    BinaryKey,
    Times,
    CreationTime,
    ModificationTime,
    ExpiryTime,
    Expires,
    Tags,
    History,
    // A value marked Protected="True" in a part the reader does not look at: opened all the
    // same, and dropped, so that the inner stream stays in step for the values that follow.
    Protected,
    Ignored,
};

// The roles whose text on_text gathers. A role whose text is read in end must be listed here, or
// end would find the buffer empty.
bool is_text(Node node) {
    switch (node) {
    case Node::RecycleBinEnabled:
    case Node::RecycleBinUuid:
    case Node::HeaderHash:
    case Node::GroupUuid:
    case Node::GroupName:
    case Node::StringKey:
    case Node::StringValue:
    case Node::BinaryKey:
    case Node::CreationTime:
    case Node::ModificationTime:
    case Node::ExpiryTime:
    case Node::Expires:
    case Node::Tags:
    case Node::Protected:
        return true;
    default:
        return false;
    }
}

bool named(const char* name, const char* expected) {
    return std::strcmp(name, expected) == 0;
}

// The role of an element named name inside one of role parent; in_history: the parent is (or
// lies inside) an entry of a history, which has no history of its own.
Node child_of(Node parent, const char* name, bool in_history) {
    // Names count only under the right parent: UUID is known inside a Group but ignored inside an
    // Entry. Whatever lies under an ignored element is ignored as well, since Ignored falls to the
    // default, and so whole subtrees are passed over without a depth counter.
    switch (parent) {
    case Node::KeePassFile:
        return named(name, "Meta") ? Node::Meta : named(name, "Root") ? Node::Root : Node::Ignored;
    case Node::Meta:
        return named(name, "RecycleBinEnabled") ? Node::RecycleBinEnabled
               : named(name, "RecycleBinUUID")  ? Node::RecycleBinUuid
               : named(name, "HeaderHash")      ? Node::HeaderHash
                                                : Node::Ignored;
    case Node::Root:
        return named(name, "Group") ? Node::Group : Node::Ignored;
    case Node::Group:
        return named(name, "UUID")    ? Node::GroupUuid
               : named(name, "Name")  ? Node::GroupName
               : named(name, "Entry") ? Node::Entry
               : named(name, "Group") ? Node::Group
                                      : Node::Ignored;
    // With no History inside a history, versions never nest, so one spare EntryBuild is enough to
    // read them.
    case Node::Entry:
        return named(name, "String")                   ? Node::String
               : named(name, "Binary")                 ? Node::Binary
               : named(name, "Times")                  ? Node::Times
               : named(name, "Tags")                   ? Node::Tags
               : named(name, "History") && !in_history ? Node::History
                                                       : Node::Ignored;
    case Node::History:
        return named(name, "Entry") ? Node::Entry : Node::Ignored;
    case Node::String:
        return named(name, "Key") ? Node::StringKey : named(name, "Value") ? Node::StringValue : Node::Ignored;
    case Node::Binary:
        return named(name, "Key") ? Node::BinaryKey : Node::Ignored;
    case Node::Times:
        return named(name, "CreationTime")           ? Node::CreationTime
               : named(name, "LastModificationTime") ? Node::ModificationTime
               : named(name, "ExpiryTime")           ? Node::ExpiryTime
               : named(name, "Expires")              ? Node::Expires
                                                     : Node::Ignored;
    default:
        return Node::Ignored;
    }
}

// The value of the attribute name among an element's, or null.
const char* attribute(const char** attributes, const char* name) {
    // expat passes names and values in turn, ended by a null: two attributes make five pointers.
    for (const char** a = attributes; *a; a += 2) {
        if (named(a[0], name))
            return a[1];
    }
    return nullptr;
}

bool attribute_true(const char** attributes, const char* name) {
    const char* value = attribute(attributes, name);
    return value && is_true(QByteArrayView(value));
}

// An entry while it is read: its fields as they come, sorted into the entry when it ends.
struct EntryBuild {
    KeePassEntry entry;
    // The fields beyond the standard five, one-time-code ones included.
    std::vector<KeePassAttribute> fields;
    // Kept as text until finish, because Expires may come after ExpiryTime, and only the two
    // together say whether the time counts.
    QByteArray expiry;
    bool expires = false;

    // A String element whose Key and Value have been read. The standard fields go straight into
    // the entry, without a label of their own.
    void take_field(const std::string& key, SecureBytes value, bool is_protected) {
        // Names are compared exactly, case included. A standard field that occurs twice keeps its
        // last value, while other fields are appended each time.
        if (key == "Title")
            entry.title = text_of(value);
        else if (key == "UserName")
            entry.username = text_of(value);
        else if (key == "URL")
            entry.url = text_of(value);
        else if (key == "Password")
            entry.password = std::move(value);
        else if (key == "Notes")
            entry.notes = std::move(value);
        else
            fields.push_back(KeePassAttribute{QString::fromStdString(key), std::move(value), is_protected});
    }

    KeePassEntry finish(const QDateTime& now) {
        // Once title and account name are known: the one-time code's label is made of them.
        assign_otp(entry, fields);
        for (KeePassAttribute& field : fields) {
            // One-time-code fields are dropped only when a URI was made. If none was, say because
            // TimeOtp-Length stands alone, they stay as ordinary attributes.
            if (!(is_otp_field(field.label) && !entry.otp.empty()))
                entry.attributes.push_back(std::move(field));
        }
        if (expires) {
            // A time that cannot be read leaves the entry unexpired, and so does one equal to now.
            const QDateTime at = parse_time(expiry);
            if (at.isValid()) {
                entry.expires_at = at;
                entry.expired = at < now;
            }
        }
        // Moves the result out and starts afresh, as the parser uses the same two builds for all
        // entries; anything left over would turn up in the next one.
        KeePassEntry done = std::move(entry);
        *this = EntryBuild();
        return done;
    }
};

struct Group {
    // An index into the parser's groups_, or -1 without a parent. It stays right when the vector
    // grows, where a pointer would not.
    qsizetype parent = -1;
    QString name;
    QByteArray uuid;
    bool name_seen = false;
    bool uuid_seen = false;
    bool closed = false;
    // Known once the group, its ancestors and the Meta are.
    bool resolved = false;
    QString path;
    bool in_bin = false;
};

// An entry read whose group is not yet known in full (a group's name after its entries, or the
// Meta after the Root): held in file order until it is. Files KeePass writes need none.
struct Pending {
    KeePassEntry entry;
    qsizetype group;
};

class Parser {
public:
    // The arguments are kept as references or a plain pointer, so they must outlive the parser.
    // stream may be null.
    Parser(KdbxInnerStream* stream, const QByteArray& header_hash, const QString& subject, const QDateTime& now,
           const KeePassEntrySink& take)
        : parser_(XML_ParserCreate_MM(nullptr, &WIPING_MEMORY, nullptr)), stream_(stream), header_hash_(header_hash),
          subject_(subject), now_(now), take_(take) {
        if (!parser_)
            throw std::bad_alloc();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Parser::on_start, &Parser::on_end);
        XML_SetCharacterDataHandler(parser_, &Parser::on_text);
        XML_SetStartDoctypeDeclHandler(parser_, &Parser::on_doctype);
    }
    ~Parser() { XML_ParserFree(parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void run(QIODevice& device, const std::function<void()>& fed) {
        for (;;) {
            // Reading straight into expat's own buffer saves a copy, and that buffer comes from
            // the wiping allocator.
            void* buffer = XML_GetBuffer(parser_, CHUNK);
            if (!buffer)
                throw std::bad_alloc();
            const qint64 got = device.read(static_cast<char*>(buffer), CHUNK);
            if (got < 0)
                fail(QStringLiteral("the file cannot be read further (%1)").arg(device.errorString()));
            // Nothing read means the end. The parser still gets a last, empty call, since only
            // then does it report a document that stops halfway.
            const bool last = got == 0;
            if (XML_ParseBuffer(parser_, static_cast<int>(got), last) != XML_STATUS_OK)
                parse_error();
            if (last)
                break;
            if (fed)
                fed();
        }
        if (!root_seen_)
            fail(QStringLiteral("it holds no XML document"));
        // Whatever waited for a part that never came goes as it is now.
        meta_done_ = true;
        for (Group& group : groups_)
            group.closed = true;
        // With both conditions met for every group, resolve cannot refuse, so this empties the
        // queue. A file without a Meta delivers all its entries here.
        flush();
    }

private:
    static Parser& of(void* data) { return *static_cast<Parser*>(data); }

    // A handler's exception must not cross the C library's frames: kept, the parse stopped, and
    // thrown once the parser has returned.
    template <typename Work> void guarded(Work work) {
        // expat may still make a call after being stopped, such as the end of an empty element.
        // Ignoring it keeps the first error and spares end a stack that start did not complete.
        if (error_)
            return;
        try {
            work();
        } catch (...) {
            error_ = std::current_exception();
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
        Parser& p = of(data);
        p.guarded([&] { p.start(name, attributes); });
    }
    static void XMLCALL on_end(void* data, const XML_Char*) {
        Parser& p = of(data);
        p.guarded([&] { p.end(); });
    }
    static void XMLCALL on_text(void* data, const XML_Char* text, int size) {
        Parser& p = of(data);
        // One text can come in several calls, so pieces are appended. Text between structural
        // elements, such as line breaks and indents, is passed over.
        if (!p.error_ && !p.nodes_.empty() && is_text(p.nodes_.back()))
            p.text_.append(text, static_cast<std::size_t>(size));
    }
    static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        Parser& p = of(data);
        // Entities of a document type are the one way XML text can grow without bound, and
        // KeePass never writes one.
        p.guarded([&] { p.fail(QStringLiteral("it declares a document type, which KeePass files never do")); });
    }

    [[noreturn]] void fail(const QString& why) const {
        throw KdbxDamagedError(QStringLiteral("%1 is damaged in the XML at line %2: %3.")
                                   .arg(subject_)
                                   .arg(XML_GetCurrentLineNumber(parser_))
                                   .arg(why)
                                   .toStdString());
    }

    [[noreturn]] void parse_error() {
        // A handler's exception comes first: after it stopped the parse, expat itself can tell no
        // more than that it was aborted.
        if (error_)
            std::rethrow_exception(error_);
        const XML_Error code = XML_GetErrorCode(parser_);
        switch (code) {
        // expat gives this code both for an empty document and for one that ends inside an open
        // element; root_seen_ tells them apart. No case here needs a break, as fail never returns.
        case XML_ERROR_NO_ELEMENTS:
            fail(root_seen_ ? QStringLiteral("the document ends early") : QStringLiteral("it holds no XML document"));
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_PARTIAL_CHAR:
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            fail(QStringLiteral("the document ends early"));
        default:
            fail(QString::fromLatin1(XML_ErrorString(code)));
        }
    }

    // The build that fields go to. While an earlier version is read, the entry around it waits
    // half done in entry_.
    EntryBuild& active() { return in_history_ ? history_ : entry_; }

    void start(const char* name, const char** attributes) {
        Node node = Node::KeePassFile;
        if (nodes_.empty()) {
            if (!named(name, "KeePassFile"))
                fail(QStringLiteral("its root element is <%1>, not <KeePassFile>").arg(QString::fromUtf8(name)));
            root_seen_ = true;
        } else {
            // The new element is stacked only at the end of start, so the back of nodes_ is still
            // its parent, here and in the switch.
            node = child_of(nodes_.back(), name, in_history_);
        }
        const bool is_protected = attribute_true(attributes, "Protected");
        // Takes over ignored elements and text roles, so a group name marked protected is opened
        // and dropped too, not stored. Structural roles stay as they are, or their children would
        // be lost. Leaving a 16-byte value unopened would put the key stream 16 bytes behind, and
        // each later value would open to garbage.
        if (is_protected && node != Node::StringValue && (node == Node::Ignored || is_text(node)))
            node = Node::Protected;
        switch (node) {
        case Node::Group:
            // The limit also bounds the recursion in resolve, which climbs one call per level.
            if (open_groups_.size() >= static_cast<std::size_t>(KeePassXmlReader::MAX_GROUP_DEPTH))
                fail(QStringLiteral("groups nest deeper than %1 levels").arg(KeePassXmlReader::MAX_GROUP_DEPTH));
            groups_.emplace_back();
            groups_.back().parent = open_groups_.empty() ? -1 : open_groups_.back();
            open_groups_.push_back(static_cast<qsizetype>(groups_.size() - 1));
            break;
        case Node::Entry:
            // Set before the children arrive, so that active sends them to history_ and child_of
            // refuses a nested History.
            if (nodes_.back() == Node::History)
                in_history_ = true;
            break;
        case Node::StringValue:
            // Only Protected means that the text is sealed. ProtectInMemory marks a field as
            // secret while its text is readable, so it must not lead to opened.
            value_protected_ = is_protected;
            field_protected_ = is_protected || attribute_true(attributes, "ProtectInMemory");
            break;
        default:
            break;
        }
        if (is_text(node))
            text_.clear();
        nodes_.push_back(node);
    }

    void end() {
        const Node node = nodes_.back();
        nodes_.pop_back();
        switch (node) {
        case Node::Meta:
            meta_done_ = true;
            // Releases entries read before the Meta, whose bin settings were needed to place them.
            flush();
            break;
        case Node::RecycleBinEnabled:
            bin_enabled_ = is_true(text_.view());
            break;
        case Node::RecycleBinUuid:
            bin_ = uuid_of(text_.view());
            break;
        case Node::HeaderHash: {
            const auto hash = QByteArray::fromBase64Encoding(text_.view().trimmed().toByteArray());
            // Compared only when the caller supplied a hash; read_file passes none. The message
            // names no line, since the fault lies outside the XML.
            if (!header_hash_.isEmpty() && (!hash || *hash != header_hash_))
                throw KdbxDamagedError(QStringLiteral("%1 is damaged in its header: the header does not match the "
                                                      "hash that the payload keeps of it.")
                                           .arg(subject_)
                                           .toStdString());
            break;
        }
        case Node::Group:
            // From here on a missing name or UUID counts as empty, so entries that waited for it
            // can go.
            groups_[static_cast<std::size_t>(open_groups_.back())].closed = true;
            open_groups_.pop_back();
            flush();
            break;
        case Node::GroupUuid: {
            Group& group = groups_[static_cast<std::size_t>(open_groups_.back())];
            group.uuid = uuid_of(text_.view());
            group.uuid_seen = true;
            // The UUID or the name may be the last thing that queued entries of this group, or of
            // groups under it, were waiting for.
            flush();
            break;
        }
        case Node::GroupName: {
            Group& group = groups_[static_cast<std::size_t>(open_groups_.back())];
            group.name = text_.string();
            group.name_seen = true;
            flush();
            break;
        }
        case Node::Entry:
            if (in_history_) {
                in_history_ = false;
                entry_.entry.history.push_back(history_.finish(now_));
            } else {
                // Queued even if its group is already known, so that it cannot overtake entries
                // still waiting. The innermost open group is the one that holds the entry.
                pending_.push_back(Pending{entry_.finish(now_), open_groups_.back()});
                flush();
            }
            break;
        case Node::StringKey:
            key_.assign(text_.view().data(), static_cast<std::size_t>(text_.view().size()));
            break;
        case Node::StringValue:
            value_ = value_protected_ ? opened() : text_.bytes();
            break;
        case Node::String:
            // Done when the String ends, so Key and Value may come in either order. The members
            // are then emptied, or a String without one of them would take it over from the String
            // before.
            active().take_field(key_, std::move(value_), field_protected_);
            key_.clear();
            value_ = SecureBytes();
            field_protected_ = false;
            break;
        case Node::BinaryKey:
            attachment_ = text_.string();
            break;
        // The exchange empties the name, so a Binary without a Key adds an empty one, not the
        // previous attachment's.
        case Node::Binary:
            // The Value refers to the attachment's bytes, or holds them inline in old files.
            active().entry.attachments.push_back(std::exchange(attachment_, QString()));
            break;
        case Node::CreationTime:
            active().entry.created = parse_time(text_.view());
            break;
        case Node::ModificationTime:
            active().entry.modified = parse_time(text_.view());
            break;
        case Node::ExpiryTime:
            active().expiry = text_.view().toByteArray();
            break;
        case Node::Expires:
            active().expires = is_true(text_.view());
            break;
        case Node::Tags:
            active().entry.tags = text_.string();
            break;
        case Node::Protected:
            opened();
            break;
        default:
            break;
        }
        // Wiped as soon as it has been used, not when the next element happens to need the buffer.
        if (is_text(node))
            text_.clear();
    }

    // The element's text, Base64 of bytes sealed by the inner stream, opened.
    SecureBytes opened() {
        const auto decoded =
            QByteArray::fromBase64Encoding(text_.view().toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(QStringLiteral("a protected value is not Base64"));
        if (!stream_)
            fail(QStringLiteral("a value is marked protected in a file that has no inner stream"));
        // The decoded array holds only sealed bytes; the plain ones first exist in SecureBytes,
        // where apply opens them in place.
        SecureBytes bytes(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                          static_cast<std::size_t>(decoded.decoded.size()));
        // Uses up as much of the key stream as the value is long, so it must run exactly once for
        // each protected value.
        stream_->apply(bytes.data(), bytes.size());
        return bytes;
    }

    // Whether the group at index, its ancestors and the Meta are known, so that its path and bin
    // state are final; works them out the first time.
    bool resolve(qsizetype index) {
        Group& group = groups_[static_cast<std::size_t>(index)];
        if (group.resolved)
            return true;
        // Waits for the Meta, which names the bin, and for the group's end unless both its name
        // and UUID are in already. A refusal here changes nothing, and the next flush asks again.
        if (!meta_done_ || !(group.closed || (group.name_seen && group.uuid_seen)))
            return false;
        if (group.parent >= 0) {
            if (!resolve(group.parent))
                return false;
            // With a root "Database" holding "Internet", and that holding "Mail", the paths are
            // empty, "Internet" and "Internet/Mail". The bin state passes down in the same way, at
            // any depth.
            const Group& parent = groups_[static_cast<std::size_t>(group.parent)];
            // The root group's own name is no part of any path.
            group.path = parent.path.isEmpty() ? group.name : parent.path + QLatin1Char('/') + group.name;
            group.in_bin = parent.in_bin;
        }
        // A file can name a bin group and yet have the bin switched off; that group is then an
        // ordinary one.
        if (bin_enabled_ && !is_nil(bin_) && group.uuid == bin_)
            group.in_bin = true;
        group.resolved = true;
        return true;
    }

    void flush() {
        // Stops at the first entry whose group is unsettled, even if later ones are ready, to keep
        // the file's order.
        while (!pending_.empty() && resolve(pending_.front().group)) {
            const Group& group = groups_[static_cast<std::size_t>(pending_.front().group)];
            KeePassEntry entry = std::move(pending_.front().entry);
            pending_.pop_front();
            entry.group_path = group.path;
            entry.in_recycle_bin = group.in_bin;
            // Earlier versions are read without a group of their own and take the entry's.
            for (KeePassEntry& old : entry.history) {
                old.group_path = group.path;
                old.in_recycle_bin = group.in_bin;
            }
            take_(std::move(entry));
        }
    }

    XML_Parser parser_;
    // Not owned; null for a plain XML file, where opened refuses any value marked protected.
    KdbxInnerStream* stream_;
    const QByteArray& header_hash_;
    const QString& subject_;
    const QDateTime& now_;
    const KeePassEntrySink& take_;
    std::exception_ptr error_;

    // Roles of the open elements, innermost last.
    std::vector<Node> nodes_;
    Text text_;
    bool root_seen_ = false;
    bool meta_done_ = false;
    bool bin_enabled_ = false;
    QByteArray bin_;

    // Groups are only ever added, in file order, so an index into this vector holds for the whole
    // run.
    std::vector<Group> groups_;
    std::vector<qsizetype> open_groups_;
    std::deque<Pending> pending_;

    EntryBuild entry_;
    EntryBuild history_;
    bool in_history_ = false;
    // The String element being read: its key (field names fit in the string's own room), its
    // value, and whether the file marks it protected.
    std::string key_;
    SecureBytes value_;
    bool field_protected_ = false;
    bool value_protected_ = false;
    QString attachment_;
};

} // namespace

// The clock is read once, so all entries of a file are held against the same moment.
KeePassXmlReader::KeePassXmlReader(KdbxInnerStream* stream, QByteArray header_hash, QString subject)
    : stream_(stream), header_hash_(std::move(header_hash)), subject_(std::move(subject)),
      now_(QDateTime::currentDateTimeUtc()) {}

void KeePassXmlReader::read(QIODevice& device, const KeePassEntrySink& take, const std::function<void()>& fed) {
    Parser(stream_, header_hash_, subject_, now_, take).run(device, fed);
}

void KeePassXmlReader::read_file(const QString& path, const KeePassEntrySink& take,
                                 const KeePassReadProgress& progress) {
    QFile file(path);
    // Unbuffered, so the bytes go straight into expat's buffer with no second copy in one of
    // QFile's.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw KdbxError(QStringLiteral("\"%1\" cannot be read: %2").arg(path, file.errorString()).toStdString());
    const qint64 size = file.size();
    if (size > MAX_FILE_SIZE)
        throw KdbxError(QStringLiteral("\"%1\" is larger than the %2 MiB a KeePass XML file may have here.")
                            .arg(path)
                            .arg(MAX_FILE_SIZE / (1024 * 1024))
                            .toStdString());
    // A plain export has neither an inner stream nor a header hash: a value marked
    // Protected="True" is refused, and a HeaderHash is not compared. Without a progress callback
    // fed stays empty and run skips it.
    KeePassXmlReader(nullptr, {}, QStringLiteral("The KeePass XML file"))
        .read(file, take, progress ? std::function<void()>([&] { progress(file.pos(), size); }) : nullptr);
}

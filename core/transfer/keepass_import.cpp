/*
 * Turns a parsed KeePass entry into a credential of the vault, keeping what has no field of its
 * own as lines at the end of the notes. take applies the choices for recycled and expired entries,
 * counts the outcome in the summary, and gives the entry and each of its earlier versions to
 * credential_of. That function adds up the size of the notes first and then fills them through
 * NotesBuilder. Entries are used up on the way: whatever is needed besides the credential has to
 * be read before the entry is moved into credential_of.
 */
#include "core/transfer/keepass_import.h"

#include "core/crypto/secret_string.h"

#include <QStringList>

#include <utility>

namespace {

qsizetype size_of(const SecureBytes& bytes) {
    return static_cast<qsizetype>(bytes.size());
}

// The UTF-8 text of bytes appended to notes, through a copy that is wiped.
void append_text(QString& notes, const SecureBytes& bytes) {
    SecretString text(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), size_of(bytes)));
    notes += text.text();
}

// Notes grown piece by piece would leave copies of their secrets in the memory every growth
// frees: their room is made once, from UTF-8 sizes, which never count fewer units than UTF-16.
class NotesBuilder {
public:
    // The room has to cover all that is added later: QString would grow past it by itself, but
    // only by moving the text and freeing the old block with its content.
    explicit NotesBuilder(qsizetype room) { notes_.reserve(room); }

    void line(const QString& label, const QString& value) {
        if (value.isEmpty())
            return;
        start_line(label);
        notes_ += value;
    }
    void line(const QString& label, const SecureBytes& value) {
        if (value.empty())
            return;
        start_line(label);
        append_text(notes_, value);
    }
    // A line written whole.
    void line(const QString& whole) {
        // The break goes before a line, not after it, so notes that begin empty get no blank first
        // line and the last line has no trailing break.
        if (!notes_.isEmpty())
            notes_ += u'\n';
        notes_ += whole;
    }
    void text(const SecureBytes& value) { append_text(notes_, value); }

    SecretString take() { return SecretString(std::move(notes_)); }

    // Room for a line of label and a value of size units.
    static qsizetype room(const QString& label, qsizetype size) { return size == 0 ? 0 : label.size() + 3 + size; }

private:
    void start_line(const QString& label) {
        line(label);
        notes_ += QStringLiteral(": ");
    }

    QString notes_;
};

const QString GROUP = QStringLiteral("Group");
const QString TAGS = QStringLiteral("Tags");
const QString URL = QStringLiteral("URL");
const QString TOTP = QStringLiteral("TOTP");

// Where an entry is named in the result: its group and title.
QString place_of(const KeePassEntry& entry) {
    const QString title = entry.title.isEmpty() ? QStringLiteral("(untitled)") : entry.title;
    return entry.group_path.isEmpty() ? title : entry.group_path + u'/' + title;
}

} // namespace

KeePassImport::KeePassImport(const ImportChoices& choices, ImportSummary& summary)
    : choices_(choices), summary_(summary) {}

std::optional<ImportService::Incoming> KeePassImport::take(KeePassEntry&& entry) {
    // The bin is asked first: an entry both recycled and expired is judged and counted only as
    // recycled, though credential_of can still write both marks.
    if (entry.in_recycle_bin) {
        if (choices_.recycle_bin == SetAside::Skip) {
            ++summary_.recycle_bin_skipped;
            return std::nullopt;
        }
        ++summary_.recycle_bin_marked;
    } else if (entry.expired) {
        if (choices_.expired == SetAside::Skip) {
            ++summary_.expired_skipped;
            return std::nullopt;
        }
        ++summary_.expired_marked;
    }
    for (const QString& name : entry.attachments)
        summary_.attachments.append(place_of(entry) + QStringLiteral(": ") + name);
    // Each earlier version becomes one of the credential's history.
    summary_.earlier_versions += static_cast<int>(entry.history.size());
    std::vector<EarlierVersion> earlier;
    earlier.reserve(entry.history.size());
    for (KeePassEntry& version : entry.history) {
        // Taken out before version is given away on the next line.
        const QDateTime made = version.modified;
        earlier.push_back(EarlierVersion{credential_of(std::move(version)), made});
    }
    QString origin =
        entry.group_path.isEmpty() ? QStringLiteral("Entry") : QStringLiteral("Entry in %1").arg(entry.group_path);
    return ImportService::Incoming{std::move(origin), credential_of(std::move(entry)), std::move(earlier)};
}

PlainCredential KeePassImport::credential_of(KeePassEntry&& entry) {
    const QString expired = entry.expired && entry.expires_at ? entry.expires_at->toString(Qt::ISODate) : QString();
    // Each line costs a break, its label, a colon, a space and its value: tags of 5 units under
    // "Tags" take 1 + 4 + 2 + 5 = 12, which is what room counts. The Recycle Bin line is counted
    // even for entries outside the bin, as a little spare room does no harm. A line added below
    // needs its share here.
    qsizetype room = size_of(entry.notes) + NotesBuilder::room(GROUP, entry.group_path.size()) +
                     NotesBuilder::room(TAGS, entry.tags.size()) + NotesBuilder::room(URL, entry.url.size()) +
                     NotesBuilder::room(TOTP, size_of(entry.otp)) + RECYCLE_BIN_LINE.size() + 1 +
                     NotesBuilder::room(EXPIRED_LABEL, expired.size());
    for (const KeePassAttribute& attribute : entry.attributes)
        room += NotesBuilder::room(attribute.label, size_of(attribute.value));

    NotesBuilder notes(room);
    notes.text(entry.notes);
    notes.line(GROUP, entry.group_path);
    notes.line(TAGS, entry.tags);
    for (const KeePassAttribute& attribute : entry.attributes)
        notes.line(attribute.label, attribute.value);
    if (entry.in_recycle_bin)
        notes.line(RECYCLE_BIN_LINE);
    notes.line(EXPIRED_LABEL, expired);
    notes.line(URL, entry.url);
    notes.line(TOTP, entry.otp);

    PlainCredential credential;
    credential.title = std::move(entry.title);
    credential.username = std::move(entry.username);
    credential.password =
        SecretString(QString::fromUtf8(reinterpret_cast<const char*>(entry.password.data()), size_of(entry.password)));
    credential.notes = notes.take();
    return credential;
}

#include "core/transfer/csv_formats.h"

#include "core/crypto/secret_string.h"
#include "core/signin/notes_fields.h"

#include <QList>
#include <QVarLengthArray>

#include <string>

namespace {

// What a column is made into.
enum class Role {
    Service,
    // The host of an address becomes the service; the whole address is kept as a line as well.
    ServiceFromAddress,
    Account,
    Password,
    Notes,
    // A "Label: value" line in the notes.
    Line,
    // Lines that are already "Label: value" lines (a custom-fields column), appended as they are.
    Lines,
    // A KeePassXC group path ("Root/Internet/Mail"): a "Group" line that also tells whether the
    // record lies in the Recycle Bin.
    GroupPath,
    // Bookkeeping of the other program that means nothing here (icons, favourites, ids, times).
    Ignored,
};

struct Column {
    QString name;
    Role role;
    QString label;
};

struct Format {
    QString name;
    std::vector<Column> columns;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> all = {
        {QStringLiteral("KeePassXC"),
         {{QStringLiteral("Group"), Role::GroupPath, QStringLiteral("Group")},
          {QStringLiteral("Title"), Role::Service, {}},
          {QStringLiteral("Username"), Role::Account, {}},
          {QStringLiteral("Password"), Role::Password, {}},
          {QStringLiteral("URL"), Role::Line, QStringLiteral("URL")},
          {QStringLiteral("Notes"), Role::Notes, {}},
          {QStringLiteral("TOTP"), Role::Line, QStringLiteral("TOTP")},
          {QStringLiteral("Icon"), Role::Ignored, {}},
          {QStringLiteral("Last Modified"), Role::Ignored, {}},
          {QStringLiteral("Created"), Role::Ignored, {}}}},
        {QStringLiteral("Bitwarden"),
         {{QStringLiteral("folder"), Role::Line, QStringLiteral("Folder")},
          {QStringLiteral("favorite"), Role::Ignored, {}},
          {QStringLiteral("type"), Role::Ignored, {}},
          {QStringLiteral("name"), Role::Service, {}},
          {QStringLiteral("notes"), Role::Notes, {}},
          {QStringLiteral("fields"), Role::Lines, {}},
          {QStringLiteral("reprompt"), Role::Ignored, {}},
          {QStringLiteral("login_uri"), Role::Line, QStringLiteral("URL")},
          {QStringLiteral("login_username"), Role::Account, {}},
          {QStringLiteral("login_password"), Role::Password, {}},
          {QStringLiteral("login_totp"), Role::Line, QStringLiteral("TOTP")}}},
        {QStringLiteral("Chromium-based browsers"),
         {{QStringLiteral("name"), Role::Service, {}},
          {QStringLiteral("url"), Role::Line, QStringLiteral("URL")},
          {QStringLiteral("username"), Role::Account, {}},
          {QStringLiteral("password"), Role::Password, {}}}},
        {QStringLiteral("Chromium-based browsers, with notes"),
         {{QStringLiteral("name"), Role::Service, {}},
          {QStringLiteral("url"), Role::Line, QStringLiteral("URL")},
          {QStringLiteral("username"), Role::Account, {}},
          {QStringLiteral("password"), Role::Password, {}},
          {QStringLiteral("note"), Role::Notes, {}}}},
        {QStringLiteral("Firefox"),
         {{QStringLiteral("url"), Role::ServiceFromAddress, QStringLiteral("URL")},
          {QStringLiteral("username"), Role::Account, {}},
          {QStringLiteral("password"), Role::Password, {}},
          {QStringLiteral("httpRealm"), Role::Line, QStringLiteral("HTTP Realm")},
          {QStringLiteral("formActionOrigin"), Role::Ignored, {}},
          {QStringLiteral("guid"), Role::Ignored, {}},
          {QStringLiteral("timeCreated"), Role::Ignored, {}},
          {QStringLiteral("timeLastUsed"), Role::Ignored, {}},
          {QStringLiteral("timePasswordChanged"), Role::Ignored, {}}}},
    };
    return all;
}

const Format* format_of(const QStringList& header) {
    for (const Format& format : formats()) {
        if (format.columns.size() != static_cast<std::size_t>(header.size()))
            continue;
        bool same = true;
        for (std::size_t i = 0; i < format.columns.size() && same; ++i)
            same = format.columns[i].name == header[static_cast<qsizetype>(i)];
        if (same)
            return &format;
    }
    return nullptr;
}

// The host of an address, its characters unchanged: scheme, user, port, path, query and fragment
// taken away. An address without a host is its own service name.
QString host_of(const QString& address) {
    QStringView rest(address);
    const qsizetype scheme_end = rest.indexOf(QLatin1String("://"));
    if (scheme_end >= 0)
        rest = rest.sliced(scheme_end + 3);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    rest = rest.first(end);
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0)
        rest = rest.sliced(at + 1);
    if (!rest.startsWith(u'[')) { // a bracketed IPv6 address keeps its colons
        if (const qsizetype colon = rest.lastIndexOf(u':'); colon >= 0)
            rest = rest.first(colon);
    } else if (const qsizetype close = rest.indexOf(u']'); close >= 0) {
        rest = rest.first(close + 1);
    }
    return rest.isEmpty() ? address : rest.toString();
}

// KeePassXC keeps its bin right below the root group and writes every group path from the
// root: "Root/Recycle Bin" and what lies below it.
bool in_recycle_bin(QStringView group_path) {
    const QList<QStringView> groups = group_path.split(u'/');
    return groups.size() >= 2 && groups[1] == QLatin1String("Recycle Bin");
}

PlainCredential map_record(const Format& format, const QStringList& fields, bool& recycled) {
    PlainCredential credential;
    QString password;
    const QString* notes = nullptr;
    // The notes' lines after the notes themselves, in column order: a label (or none, for lines
    // written whole) and its value. The notes are then made in one piece of the right size.
    struct Line {
        const QString* label;
        const QString* value;
    };
    QVarLengthArray<Line, 8> lines;
    for (std::size_t i = 0; i < format.columns.size(); ++i) {
        const Column& column = format.columns[i];
        const QString& value = fields[static_cast<qsizetype>(i)];
        switch (column.role) {
        case Role::Service:
            credential.title = value;
            break;
        case Role::ServiceFromAddress:
            credential.title = host_of(value);
            if (!value.isEmpty())
                lines.append({&column.label, &value});
            break;
        case Role::Account:
            credential.username = value;
            break;
        case Role::Password:
            password = value;
            break;
        case Role::Notes:
            notes = &value;
            break;
        case Role::GroupPath:
            recycled = in_recycle_bin(value);
            [[fallthrough]];
        case Role::Line:
            if (!value.isEmpty())
                lines.append({&column.label, &value});
            break;
        case Role::Lines:
            if (!value.isEmpty())
                lines.append({nullptr, &value});
            break;
        case Role::Ignored:
            break;
        }
    }
    // Made once at its final size: notes grown line by line would leave copies of their secrets
    // in every buffer a growth lets go of.
    qsizetype size = notes ? notes->size() : 0;
    for (const Line& line : lines)
        size += 1 + (line.label ? line.label->size() + 2 : 0) + line.value->size();
    QString text;
    text.reserve(size);
    if (notes)
        text += *notes;
    for (const Line& line : lines) {
        if (!text.isEmpty())
            text += u'\n';
        if (line.label) {
            text += *line.label;
            text += QLatin1String(": ");
        }
        text += *line.value;
    }
    credential.password = SecretString(std::move(password));
    credential.notes = SecretString(std::move(text));
    return credential;
}

} // namespace

QStringList CsvFormats::names() {
    QStringList names;
    for (const Format& format : formats())
        names.append(format.name);
    return names;
}

void CsvFormats::read(QStringView text,
                      const std::function<void(int line, PlainCredential&& credential, bool in_recycle_bin)>& take) {
    const Format* format = nullptr;
    qsizetype width = 0;
    bool header_seen = false;
    Csv::parse(text, [&](CsvRecord&& record) {
        // The fields of a row hold its password: overwritten once it is mapped, on every path.
        struct Wiped {
            CsvRecord& record;
            ~Wiped() {
                for (QString& field : record.fields)
                    SecretString(std::move(field)).wipe();
            }
        } wiped{record};
        if (!header_seen) {
            header_seen = true;
            format = format_of(record.fields);
            if (!format)
                throw CsvError(record.line,
                               "The header row is not one of a known export. Recognised are CSV files exported by " +
                                   names().join(QStringLiteral("; ")).toStdString() + ".");
            width = record.fields.size();
            return;
        }
        if (record.fields.size() != width)
            throw CsvError(record.line, "Line " + std::to_string(record.line) + " has " +
                                            std::to_string(record.fields.size()) + " fields, but the header has " +
                                            std::to_string(width) + ".");
        bool recycled = false;
        PlainCredential credential = map_record(*format, record.fields, recycled);
        take(record.line, std::move(credential), recycled);
    });
    if (!header_seen)
        throw CsvError(0, "The file is empty: it has no header row.");
}

QString CsvFormats::export_header() {
    QStringList header;
    for (const Column& column : formats().front().columns)
        header.append(column.name);
    return Csv::format_record(header);
}

QString CsvFormats::export_record(const PlainCredential& credential, const QString& last_modified,
                                  const QString& created, bool escape_formulas, int* formula_cells) {
    // The address and the one-time code live in the notes as labelled lines; they go back into
    // the columns of their own that the import took them from.
    NotesFields sign_in = NotesFields::split(credential.notes.text());
    NotesFields others;
    others.rest = sign_in.rest;
    others.auto_type = sign_in.auto_type;
    QStringList fields{QString(),     credential.title, credential.username, credential.password.text(),
                       sign_in.url,   others.joined(),  sign_in.totp,        QString(),
                       last_modified, created};
    sign_in.wipe();
    others.wipe();
    for (QString& field : fields) {
        if (field.isEmpty() || !QStringView(u"=+-@\t\r").contains(field.front()))
            continue;
        if (formula_cells)
            ++*formula_cells;
        if (escape_formulas)
            field.prepend(u'\'');
    }
    QString record = Csv::format_record(fields);
    for (QString& field : fields)
        SecretString(std::move(field)).wipe();
    return record;
}

#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// A field value that cannot be kept as one labelled line.
class NotesFieldError : public std::invalid_argument {
public:
    explicit NotesFieldError(const std::string& what) : std::invalid_argument(what) {}
};

// The sign-in fields of a credential as they are stored: labelled lines inside its (sealed)
// notes, the form the CSV import writes for other managers' address and one-time-code columns,
// so that any program reading the notes sees them.
//
//   URL: https://example.com/login
//   TOTP: otpauth://totp/Example:alice?secret=...
//   Auto-Type: {USERNAME}{TAB}{PASSWORD}{ENTER}
//
// A field line is the label exactly as above (case and all) at the very start of a line, a
// colon, then either nothing (an empty value) or one space and the value up to the end of the
// line; a carriage return before the line feed is not part of the value. Anything else stays in
// the rest untouched, however alike it looks: "url: x", " URL: x", "URL:x", "URLs: x".
//
// When a label appears on several lines the last one is the field, because the import appends
// the column values after the other manager's own notes, and joined() writes the fields after
// the rest; the earlier lines stay in the rest as they were. So split(joined()) gives back the
// same fields and the same rest, line breaks included, for every value joined() accepts.
struct NotesFields {
    static inline const QString URL_LABEL = QStringLiteral("URL");
    static inline const QString TOTP_LABEL = QStringLiteral("TOTP");
    static inline const QString AUTO_TYPE_LABEL = QStringLiteral("Auto-Type");

    QString url;
    QString totp;
    QString auto_type;
    // The notes without the field lines, in their order and with their line breaks.
    QString rest;

    static NotesFields split(const QString& notes);

    // The notes: the rest, then a line for each non-empty field in the order URL, TOTP,
    // Auto-Type. An empty field whose label the rest still holds on a line of its own is written
    // as a bare "Label:" line, so that the older line in the rest cannot come back as the field.
    // Throws NotesFieldError naming the field when a value holds a line break.
    QString joined() const;

    // Overwrites every text in place: the rest and the one-time-code key are secrets.
    void wipe();
};

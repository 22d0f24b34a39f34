/*
 * Takes up to three labelled lines out of free text and puts them back. value_of() alone decides
 * what a field line is, for split() and joined() alike. The last field line of a label counts, and
 * joined() writes the fields after the rest, so a field written there wins over an earlier line of
 * the same label left in the rest.
 */
#include "core/signin/notes_fields.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <array>
#include <optional>

namespace {

// The value of line when it is a field line of label, else nothing.
std::optional<QStringView> value_of(QStringView line, const QString& label) {
    if (!line.startsWith(label) || line.size() <= label.size() || line[label.size()] != u':')
        return std::nullopt;
    QStringView value = line.sliced(label.size() + 1);
    // Splitting at "\n" leaves the "\r" of a CRLF line end on the line.
    if (value.endsWith(u'\r'))
        value.chop(1);
    if (value.isEmpty())
        return value;
    // One blank has to follow the colon and is dropped; further blanks belong to the value. A bare
    // label with its colon is a field line with an empty value, which differs from nullopt.
    if (value[0] != u' ')
        return std::nullopt;
    return value.sliced(1);
}

void check_one_line(const QString& value, const QString& label) {
    // After a line break the tail of the value would come back from split() as part of the rest.
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw NotesFieldError("The " + label.toStdString() + " field must be a single line.");
}

} // namespace

NotesFields NotesFields::split(const QString& notes) {
    NotesFields fields;
    const QList<QStringView> lines = QStringView(notes).split(u'\n');
    const std::array<const QString*, 3> labels = {&URL_LABEL, &TOTP_LABEL, &AUTO_TYPE_LABEL};
    std::array<QString*, 3> targets = {&fields.url, &fields.totp, &fields.auto_type};
    // The index of each label's last line, from which that field is taken.
    std::array<qsizetype, 3> chosen = {-1, -1, -1};
    for (qsizetype i = 0; i < lines.size(); ++i)
        for (std::size_t f = 0; f < labels.size(); ++f)
            if (value_of(lines[i], *labels[f]))
                chosen[f] = i;

    for (qsizetype i = 0, kept = 0; i < lines.size(); ++i) {
        bool taken = false;
        for (std::size_t f = 0; f < labels.size(); ++f)
            if (chosen[f] == i) {
                *targets[f] = value_of(lines[i], *labels[f])->toString();
                taken = true;
            }
        if (taken)
            continue;
        // Counting lines rather than testing rest for emptiness keeps a leading empty line: "\na"
        // stays "\na".
        if (kept++ > 0)
            fields.rest += u'\n';
        fields.rest += lines[i];
    }
    return fields;
}

QString NotesFields::joined() const {
    check_one_line(url, URL_LABEL);
    check_one_line(totp, TOTP_LABEL);
    check_one_line(auto_type, AUTO_TYPE_LABEL);
    QString notes = rest;
    const QList<QStringView> rest_lines = QStringView(rest).split(u'\n');
    const auto rest_has = [&rest_lines](const QString& label) {
        for (const QStringView line : rest_lines)
            if (value_of(line, label))
                return true;
        return false;
    };
    const auto add = [&notes, &rest_has](const QString& label, const QString& value) {
        // An empty field is still written when the rest has a line of its label; otherwise split()
        // would take that line's value for the field.
        if (value.isEmpty() && !rest_has(label))
            return;
        // Without a rest the notes start with the field line rather than an empty line.
        if (!notes.isEmpty())
            notes += u'\n';
        notes += label + u':';
        if (!value.isEmpty())
            notes += u' ' + value;
    };
    add(URL_LABEL, url);
    add(TOTP_LABEL, totp);
    add(AUTO_TYPE_LABEL, auto_type);
    return notes;
}

void NotesFields::wipe() {
    for (QString* text : {&url, &totp, &auto_type, &rest})
        text->fill(QChar(0));
}

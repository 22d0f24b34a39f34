#include "core/transfer/csv.h"

#include "core/storage/utf8.h"

namespace {

constexpr QChar QUOTE = u'"';
constexpr QChar COMMA = u',';
constexpr QChar CR = u'\r';
constexpr QChar LF = u'\n';

bool is_line_end(QChar c) {
    return c == CR || c == LF;
}

// Steps over the line break at i (CRLF counts once) and returns the index after it.
qsizetype skip_line_break(QStringView text, qsizetype i) {
    if (text[i] == CR && i + 1 < text.size() && text[i + 1] == LF)
        return i + 2;
    return i + 1;
}

} // namespace

QString Csv::decode(QByteArrayView bytes) {
    static constexpr char BOM[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(QByteArrayView(BOM, 3)))
        bytes = bytes.sliced(3);
    if (std::optional<QString> text = Utf8::decode_strict(bytes))
        return std::move(*text);

    // A UTF-8 sequence never holds the byte of a line feed, so the lines can be decoded alone.
    int line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (!Utf8::decode_strict(bytes.sliced(start, end - start)))
            break;
        ++line;
        start = end + 1;
    }
    throw CsvError(line, "The file is not UTF-8 text: line " + std::to_string(line) +
                             " holds bytes that are not UTF-8. Save it as UTF-8 and import it again.");
}

std::vector<CsvRecord> Csv::parse(QStringView text) {
    std::vector<CsvRecord> records;
    parse(text, [&](CsvRecord&& record) { records.push_back(std::move(record)); });
    return records;
}

void Csv::parse(QStringView text, const std::function<void(CsvRecord&&)>& take) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // Records of a file have the same width, nearly always: each gets the room of the last.
    qsizetype width = 0;

    while (i < n) {
        if (is_line_end(text[i])) {
            i = skip_line_break(text, i);
            ++line;
            continue;
        }
        CsvRecord record{line, {}};
        record.fields.reserve(width);
        bool record_done = false;
        while (!record_done) {
            QString field;
            if (i < n && text[i] == QUOTE) {
                const int opened_on = line;
                ++i;
                for (;;) {
                    // Up to the next quote in one piece: a character at a time, a field would
                    // grow (and copy itself) once for every few of them.
                    const qsizetype run = i;
                    for (; i < n && text[i] != QUOTE; ++i) {
                        // Line breaks inside the field are kept as written but still count as lines.
                        const QChar c = text[i];
                        if (c == LF || (c == CR && !(i + 1 < n && text[i + 1] == LF)))
                            ++line;
                    }
                    if (i > run)
                        field.append(text.sliced(run, i - run));
                    if (i >= n)
                        throw CsvError(opened_on,
                                       "A quote opened on line " + std::to_string(opened_on) + " is never closed.");
                    if (i + 1 < n && text[i + 1] == QUOTE) {
                        field += QUOTE;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (i < n && text[i] != COMMA && !is_line_end(text[i]))
                    throw CsvError(line, "Line " + std::to_string(line) +
                                             ": a closing quote must be followed by a comma or the end of the line.");
            } else {
                const qsizetype start = i;
                while (i < n && text[i] != COMMA && !is_line_end(text[i]))
                    ++i;
                field = text.sliced(start, i - start).toString();
            }
            record.fields.append(std::move(field));

            if (i < n && text[i] == COMMA) {
                ++i;
            } else {
                if (i < n) {
                    i = skip_line_break(text, i);
                    ++line;
                }
                record_done = true;
            }
        }
        width = record.fields.size();
        take(std::move(record));
    }
}

QString Csv::format_record(const QStringList& fields) {
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += COMMA;
        out += QUOTE;
        QString field = fields[i];
        out += field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out += QUOTE;
    }
    out += QStringLiteral("\r\n");
    return out;
}

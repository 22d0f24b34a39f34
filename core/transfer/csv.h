#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be read as CSV, with the line the fault is on (0 when it is on no one line).
class CsvError : public std::runtime_error {
public:
    CsvError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// One record and the line of the file it starts on; fields may span lines.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};

// Comma-separated values as RFC 4180 defines them: fields quoted or not, doubled quotes inside
// quoted fields, commas and line breaks inside them, records ended by CRLF, LF or CR. Every
// character of a field is kept exactly: nothing is trimmed, and line breaks inside a quoted
// field stay as they were written.
class Csv {
public:
    Csv() = delete;

    // The text of a UTF-8 file without its byte-order mark. Throws CsvError naming the first
    // line that is not UTF-8.
    static QString decode(QByteArrayView bytes);

    // The records of text in order; blank lines between records are skipped. Throws CsvError for
    // a quoted field that is never closed or a closing quote followed by anything but a comma or
    // the end of the line.
    static std::vector<CsvRecord> parse(QStringView text);
    // The same, each record handed to take as soon as it is read, so that a large file is never
    // held as records all at once.
    static void parse(QStringView text, const std::function<void(CsvRecord&&)>& take);

    // One record with every field quoted, ended by CRLF.
    static QString format_record(const QStringList& fields);
};

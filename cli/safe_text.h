#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Stored text made safe to print on a terminal. A title or a note can come from any imported
// file, and a terminal takes escape sequences in it as commands (set its title, clear the screen,
// write the clipboard), so control characters are printed as escapes instead: \n, \t, \r, \e,
// \xHH for the other C0 and C1 controls and DEL, \u{HHHH} for the characters that reorder the text
// around them (bidirectional overrides and isolates). The JSON output needs none of this: its
// encoder escapes controls itself. An escape is printable ASCII, so escaping twice changes nothing.
class SafeText {
public:
    SafeText() = delete;

    // For a text printed on one line: every control escaped, line breaks included. A text that
    // holds none comes back as it is, without a copy.
    static QString line(const QString& text);
    // For a text printed as a block of lines: line breaks and tabs kept, everything else escaped.
    static QString block(const QString& text);

    // The length of line(text) in UTF-16 units, without making it.
    static qsizetype line_size(QStringView text);
    // Appends line(text) to out as UTF-8: the listings are made in one buffer this way.
    static void append_line(QByteArray& out, QStringView text);
    // The same two for ASCII text given as its bytes, which are its own UTF-8 (and line() of it
    // ASCII too): a listing read as the file's bytes is printed without making a text of each
    // name. write_ascii_line writes at out, which has room for ascii_line_size(ascii) bytes, and
    // returns the end of what it wrote.
    static qsizetype ascii_line_size(QByteArrayView ascii);
    static char* write_ascii_line(char* out, QByteArrayView ascii);
};

#pragma once

#include <QByteArray>
#include <QString>

// The command line's input and output: text to standard output and error in UTF-8, lines from
// standard input, and secrets typed at the controlling terminal with echo off.
class Terminal {
public:
    // Text for a person: control characters other than line breaks and tabs are printed as
    // escapes (see SafeText), whatever stored text the message carries.
    void out(const QString& text) const;
    void err(const QString& text) const;
    // Output for programs (JSON), exactly as given; its encoder escapes controls itself.
    void out_raw(const QString& text) const;
    // UTF-8 made safe already (SafeText::append_line), written as it is and then overwritten.
    void out_utf8(QByteArray bytes) const;

    // The next line of standard input without its line break; throws when the input has ended.
    QString read_stdin_line(const QString& what);

    // Asks on the controlling terminal (not standard input, which may carry data) and reads one
    // line with echo off. Throws when there is no terminal.
    QString read_hidden(const QString& prompt) const;

    // Asks question on the controlling terminal and reads a visible answer: true for "y" or
    // "yes" in any case, false for anything else and when there is no terminal.
    bool confirm(const QString& question) const;
};

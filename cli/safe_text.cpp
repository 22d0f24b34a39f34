#include "cli/safe_text.h"

#include <QLatin1StringView>

#include <cstdio>
#include <cstring>

namespace {

bool reorders(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool printable_ascii(char16_t c) {
    return c >= 0x20 && c < 0x7F;
}

bool needs_escape(char16_t c, bool keep_lines) {
    if (printable_ascii(c))
        return false;
    if (c < 0x20)
        return !(keep_lines && (c == u'\n' || c == u'\t'));
    // DEL and the C1 controls, then the reordering marks.
    return c < 0xA0 || reorders(c);
}

// The escape that stands for c, which needs one, in buffer; its length.
int escape_of(char16_t c, char (&buffer)[12]) {
    switch (c) {
    case u'\n':
        return std::snprintf(buffer, sizeof buffer, "\\n");
    case u'\t':
        return std::snprintf(buffer, sizeof buffer, "\\t");
    case u'\r':
        return std::snprintf(buffer, sizeof buffer, "\\r");
    case 0x1B:
        return std::snprintf(buffer, sizeof buffer, "\\e");
    default:
        if (c < 0xA0)
            return std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
        return std::snprintf(buffer, sizeof buffer, "\\u{%04x}", unsigned(c));
    }
}

qsizetype first_escape(QStringView text, bool keep_lines) {
    const char16_t* chars = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (needs_escape(chars[i], keep_lines))
            return i;
    return -1;
}

QString escaped(const QString& text, bool keep_lines) {
    qsizetype start = first_escape(text, keep_lines);
    if (start < 0)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    out += QStringView(text).first(start);
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!needs_escape(c, keep_lines)) {
            out += QChar(c);
            continue;
        }
        char buffer[12];
        out += QLatin1StringView(buffer, escape_of(c, buffer));
    }
    return out;
}

} // namespace

QString SafeText::line(const QString& text) {
    return escaped(text, false);
}

QString SafeText::block(const QString& text) {
    return escaped(text, true);
}

qsizetype SafeText::line_size(QStringView text) {
    qsizetype size = text.size();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!needs_escape(c, false))
            continue;
        char buffer[12];
        size += escape_of(c, buffer) - 1;
    }
    return size;
}

void SafeText::append_line(QByteArray& out, QStringView text) {
    // Nearly every name is printable ASCII, which is its own UTF-8: copied unit by unit until the
    // first character that is not.
    const char16_t* chars = text.utf16();
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* bytes = out.data() + start;
    qsizetype i = 0;
    while (i < text.size() && printable_ascii(chars[i])) {
        bytes[i] = char(chars[i]);
        ++i;
    }
    if (i == text.size())
        return;
    out.truncate(start + i);
    while (i < text.size()) {
        if (needs_escape(chars[i], false)) {
            char buffer[12];
            out.append(buffer, escape_of(chars[i], buffer));
            ++i;
            continue;
        }
        // A run that needs no escape, converted as a whole (a surrogate pair stays together).
        qsizetype end = i + 1;
        while (end < text.size() && !needs_escape(chars[end], false))
            ++end;
        out += text.sliced(i, end - i).toUtf8();
        i = end;
    }
}

namespace {

// Whether no byte of the ASCII text needs an escape, in one pass without an early exit, which
// the compiler vectorizes: nearly every name is like this.
bool all_printable(QByteArrayView ascii) {
    bool printable = true;
    for (const char byte : ascii)
        printable &= byte >= 0x20 && byte < 0x7F;
    return printable;
}

} // namespace

qsizetype SafeText::ascii_line_size(QByteArrayView ascii) {
    qsizetype size = ascii.size();
    if (all_printable(ascii))
        return size;
    for (const char byte : ascii) {
        const auto c = char16_t(static_cast<unsigned char>(byte));
        if (!needs_escape(c, false))
            continue;
        char buffer[12];
        size += escape_of(c, buffer) - 1;
    }
    return size;
}

char* SafeText::write_ascii_line(char* out, QByteArrayView ascii) {
    if (all_printable(ascii)) {
        std::memcpy(out, ascii.data(), std::size_t(ascii.size()));
        return out + ascii.size();
    }
    for (const char byte : ascii) {
        const auto c = char16_t(static_cast<unsigned char>(byte));
        if (!needs_escape(c, false)) {
            *out++ = byte;
            continue;
        }
        char buffer[12];
        const int size = escape_of(c, buffer);
        std::memcpy(out, buffer, std::size_t(size));
        out += size;
    }
    return out;
}

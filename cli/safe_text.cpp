#include "cli/safe_text.h"

namespace {

bool reorders(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

QString escaped(const QString& text, bool keep_lines) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (keep_lines && (c == u'\n' || c == u'\t')) {
            out += ch;
        } else if (c == u'\n') {
            out += QLatin1StringView("\\n");
        } else if (c == u'\t') {
            out += QLatin1StringView("\\t");
        } else if (c == u'\r') {
            out += QLatin1StringView("\\r");
        } else if (c == 0x1B) {
            out += QLatin1StringView("\\e");
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            out += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        } else if (reorders(c)) {
            out += QStringLiteral("\\u{%1}").arg(unsigned(c), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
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

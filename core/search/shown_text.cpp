/*
 * Cuts text that exceeds a limit; the added ellipsis can make the result limit + 1 units long.
 */
#include "core/search/shown_text.h"

QString ShownText::elided(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    const qsizetype cut = limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(cut) + QStringLiteral("…");
}

#pragma once

#include <QString>

// The start of a text too long to be laid out at once. The toolkit lays out the whole text of a
// cell or a line edit at every paint and keystroke, so a pasted megabyte would freeze the screen
// while it adds nothing a person could read on it.
class ShownText {
public:
    ShownText() = delete;

    // No table cell is wide enough to show more than the start of a service or account name: a
    // cell shows this much, and the search compares what the cell shows.
    static constexpr qsizetype CELL_CHARACTERS = 2000;

    // text itself when it has at most limit UTF-16 units; otherwise its first limit units
    // (one fewer rather than half a surrogate pair) followed by "…".
    static QString elided(const QString& text, qsizetype limit);
};

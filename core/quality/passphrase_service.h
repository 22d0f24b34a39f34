#pragma once

#include <QString>
#include <QStringList>

// Passphrases: words drawn uniformly and independently from the EFF large word list, which is
// compiled into the program.
class PassphraseService {
public:
    static constexpr int MIN_WORDS = 4;
    static constexpr int MAX_WORDS = 12;
    static constexpr int DEFAULT_WORDS = 6;
    static constexpr qsizetype LIST_SIZE = 7776;

    // The 7,776 words in list order, loaded once from the built-in resource.
    static const QStringList& words();

    // words_count words (MIN_WORDS to MAX_WORDS) joined by separator, each drawn with
    // GeneratorService::uniform_below over the whole list. Throws std::invalid_argument for a
    // count outside that range or a separator that is_valid_separator refuses.
    static QString generate(int words_count, const QString& separator);

    // Exactly words_count × log2 7776 bits: every word is an independent uniform draw, and a
    // valid separator lets the words be read back from the text.
    static double entropy_bits(int words_count);

    // A separator must not be empty and must hold no letter: with none, "in" + "put" would read
    // as "input", and a letter could join the end of one word to the start of the next. A hyphen
    // is safe although four words hold one ("t-shirt"): none of them splits into two list words.
    static bool is_valid_separator(const QString& separator);
};

/*
 * Builds passphrases from a word list embedded as a Qt resource. generate checks its arguments
 * before it touches the list; words() loads the list on first use and returns the same one from
 * then on. The size is checked at load, so entropy_bits can rely on LIST_SIZE without loading
 * anything.
 */
#include "core/quality/passphrase_service.h"

#include "core/quality/generator_service.h"

#include <QFile>

#include <cmath>
#include <stdexcept>

const QStringList& PassphraseService::words() {
    // A function-local static: loaded on first use, once, even with several threads asking.
    static const QStringList list = [] {
        QFile file(QStringLiteral(":/passphrase/eff_large_wordlist.txt"));
        // A throw in here leaves the static uninitialized, so the next call tries to load again.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("The built-in passphrase word list is missing");
        // Skipping empty parts keeps a final newline from counting as one more entry.
        const QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // The build refuses any other list, so this only guards against a damaged program.
        if (lines.size() != LIST_SIZE)
            throw std::runtime_error("The built-in passphrase word list is damaged");
        return lines;
    }();
    return list;
}

bool PassphraseService::is_valid_separator(const QString& separator) {
    if (separator.isEmpty())
        return false;
    for (QChar c : separator)
        if (c.isLetter())
            return false;
    return true;
}

QString PassphraseService::generate(int words_count, const QString& separator) {
    if (words_count < MIN_WORDS || words_count > MAX_WORDS)
        throw std::invalid_argument("A passphrase has 4 to 12 words");
    if (!is_valid_separator(separator))
        throw std::invalid_argument("A passphrase separator must not be empty or hold a letter");
    const QStringList& list = words();
    QString phrase;
    for (int i = 0; i < words_count; ++i) {
        if (i > 0)
            phrase += separator;
        phrase += list.at(qsizetype(GeneratorService::uniform_below(quint32(list.size()))));
    }
    return phrase;
}

// One word gives about 12.92 bits, so 6 words give about 77.5; the count is not range-checked
// here.
double PassphraseService::entropy_bits(int words_count) {
    return words_count * std::log2(double(LIST_SIZE));
}

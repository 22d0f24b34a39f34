#pragma once

#include <QString>

// Tells by its content, not its name, which reader a file to import needs, and says what any
// other file is, so that a refusal names it ("a ZIP archive") instead of a symptom.
class FileRecognizer {
public:
    FileRecognizer() = delete;

    enum class Kind {
        Vault,      // an SQLite database, that is a vault file of this program to merge
        BusyVault,  // one that another program holds locked for a write just now
        Kdbx,       // a KeePass database, KDBX 3.x or 4.x
        KeePassXml, // XML whose root element is <KeePassFile>
        Csv,        // other text in UTF-8
        TooLarge,   // anything else above the size a CSV file may have
        Other,
    };

    struct Recognition {
        Kind kind = Kind::Other;
        // What the file is, to stand in a sentence: "a KeePass database (KDBX 4.0)", "a PDF
        // document", "text that is not UTF-8 (perhaps Windows-1252 or Latin-1)".
        QString description;
    };

    // Reads at most the first PROBE_SIZE bytes.
    static Recognition recognize(const QString& path);

    // Why a file of kind BusyVault or Other is not imported: "\"<path>\" is <description>: not a
    // vault, KDBX, XML or CSV file.", or that another program is writing the vault file.
    static QString refusal(const QString& path, const Recognition& recognition);

    static constexpr qint64 PROBE_SIZE = 64 * 1024;
};

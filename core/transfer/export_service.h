#pragma once

#include <QString>
#include <QStringList>

class Vault;

// How an export ended: credentials written, and the services of those left out because their
// password or notes could not be decrypted (they are never written as garbage).
struct ExportResult {
    int written = 0;
    QStringList left_out;
    // Cells that start like a spreadsheet formula; prefixed with ' when asked to.
    int formula_cells = 0;
};

// How a backup ended: sealed fields that do not decrypt under the current key. They are copied
// byte for byte like everything else, and told so.
struct BackupResult {
    int unreadable_fields = 0;
};

// Takes the unlocked vault out: a CSV file in KeePassXC's column layout, or a backup copy of the
// vault file that opens with the same master password. Both are written with mode 0600 to a new
// file that replaces the target only when complete, and neither may replace the vault itself.
class ExportService {
public:
    explicit ExportService(Vault& vault);

    // What a person is told before an export.
    static QString plain_text_warning();

    // What a person is told of cells a spreadsheet would take for formulas.
    static QString formula_note();

    ExportResult export_csv(const QString& path, bool escape_formulas = false);
    // The same CSV written to an open descriptor (standard output, for "-").
    ExportResult export_csv_to(int fd, bool escape_formulas = false);
    BackupResult back_up(const QString& path);

private:
    void _refuse_vault_itself(const QString& path) const;

    Vault& vault_;
};

#include "ui/transfer_flow.h"

#include "core/crypto/secret_string.h"
#include "core/transfer/exporter.h"
#include "core/transfer/importer.h"
#include "core/vault.h"
#include "ui/error_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

// The dialogs only choose a file: Qt's own dialog would otherwise let the Delete key remove the
// open vault itself, or rename it, from under the session.
constexpr QFileDialog::Options FILE_DIALOG_OPTIONS = QFileDialog::ReadOnly;

// Imports shorter than this never show the bar.
constexpr int PROGRESS_DELAY_MS = 400;

QString summary_text(const ImportSummary& summary) {
    QString text = QStringLiteral("%1 credentials were added; %2 already present were skipped.")
                       .arg(summary.added)
                       .arg(summary.skipped);
    if (summary.unreadable > 0)
        text += QStringLiteral("\n%1 credentials of the other vault could not be decrypted and were left out.")
                    .arg(summary.unreadable);
    if (!summary.refused.isEmpty()) {
        // Named one per line, the first few; a file of hostile rows must not make a box taller
        // than the screen.
        constexpr qsizetype NAMED = 10;
        text += QStringLiteral("\n%1 rows were too large and were left out:").arg(summary.refused.size());
        for (const QString& row : summary.refused.mid(0, NAMED))
            text += QStringLiteral("\n  ") + row;
        if (summary.refused.size() > NAMED)
            text += QStringLiteral("\n  and %1 more").arg(summary.refused.size() - NAMED);
    }
    return text;
}

} // namespace

bool TransferFlow::import_into(QWidget* parent, Vault& vault) {
    const QString path = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Import Credentials"), QString(),
        QStringLiteral("CSV exports and vault files (*.csv *.db);;All files (*)"), nullptr, FILE_DIALOG_OPTIONS);
    if (path.isEmpty())
        return false;

    SecretString other_password;
    const bool merge = ImportService::is_vault_file(path);
    if (merge) {
        // Another file's cost parameters are its author's: asked before its password is checked.
        std::optional<QString> costly;
        if (!ErrorDialog::guard(parent, QStringLiteral("The import"),
                                [&] { costly = ImportService(vault).merge_cost_question(path); }))
            return false;
        if (costly && QMessageBox::question(parent, QStringLiteral("Costly Master Password Check"),
                                            *costly + QStringLiteral("\n\nCheck its master password anyway?"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return false;
        bool ok = false;
        other_password = SecretString(
            QInputDialog::getText(parent, QStringLiteral("Merge Vault"),
                                  QStringLiteral("Master password of \"%1\":").arg(QFileInfo(path).fileName()),
                                  QLineEdit::Password, QString(), &ok));
        if (!ok)
            return false;
    }

    QProgressDialog progress(QStringLiteral("Importing credentials…"), QStringLiteral("Cancel"), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("Import"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(PROGRESS_DELAY_MS);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto report = [&](qsizetype done, qsizetype total) {
        progress.setMaximum(int(total));
        progress.setValue(int(done));
        // The bar runs the event loop: should the vault lock meanwhile, the import stops.
        return !progress.wasCanceled() && vault.is_unlocked();
    };

    ImportSummary summary;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool imported = ErrorDialog::guard(parent, QStringLiteral("The import"), [&] {
        summary = merge ? vault.merge_vault(path, other_password.text(), report) : vault.import_csv(path, report);
    });
    QApplication::restoreOverrideCursor();
    other_password.wipe();
    progress.close();
    if (!imported)
        return false;
    // The text names rows by their service, words from the file: never taken for markup.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Import Complete"), summary_text(summary), QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return summary.added > 0;
}

void TransferFlow::export_from(QWidget* parent, Vault& vault) {
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Export in Plain Text"),
                    ExportService::plain_text_warning() + QStringLiteral("\n\n") + ExportService::formula_note() +
                        QStringLiteral("\n\nExport anyway?"),
                    QMessageBox::Yes | QMessageBox::Cancel, parent);
    ask.setDefaultButton(QMessageBox::Cancel);
    auto* escape = new QCheckBox(QStringLiteral("Prefix cells that start with =, +, - or @ with ' (for spreadsheets)"));
    ask.setCheckBox(escape);
    if (ask.exec() != QMessageBox::Yes)
        return;
    const bool escape_formulas = escape->isChecked();
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Export Credentials"), QString(),
                                     QStringLiteral("CSV files (*.csv)"), nullptr, FILE_DIALOG_OPTIONS);
    if (path.isEmpty())
        return;
    ExportResult result;
    if (!ErrorDialog::guard(parent, QStringLiteral("The export"),
                            [&] { result = vault.export_csv(path, escape_formulas); }))
        return;
    QString text = QStringLiteral("%1 credentials were written to \"%2\".").arg(result.written).arg(path);
    if (result.formula_cells > 0)
        text += QStringLiteral("\n") +
                (escape_formulas
                     ? QStringLiteral("%1 cells that start like a spreadsheet formula were prefixed with '.")
                     : QStringLiteral("%1 cells start like a spreadsheet formula (=, +, - or @) and were written "
                                      "exactly; a spreadsheet opening the file may run them."))
                    .arg(result.formula_cells);
    if (result.left_out.isEmpty()) {
        QMessageBox::information(parent, QStringLiteral("Export Complete"), text);
        return;
    }
    QMessageBox::warning(parent, QStringLiteral("Export Incomplete"),
                         text + QStringLiteral("\n%1 could not be decrypted and were left out: %2")
                                    .arg(result.left_out.size())
                                    .arg(result.left_out.join(QStringLiteral(", "))));
}

void TransferFlow::back_up(QWidget* parent, Vault& vault) {
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Back Up the Vault"), QString(),
                                     QStringLiteral("Vault files (*.db)"), nullptr, FILE_DIALOG_OPTIONS);
    if (path.isEmpty())
        return;
    BackupResult result;
    if (!ErrorDialog::guard(parent, QStringLiteral("The backup"), [&] { result = vault.back_up(path); }))
        return;
    QString text = QStringLiteral("The vault was copied to \"%1\". It opens with the same master password.").arg(path);
    if (result.unreadable_fields > 0)
        text += QStringLiteral("\n%1 fields do not decrypt with the current master password; they were copied as "
                               "they are.")
                    .arg(result.unreadable_fields);
    QMessageBox::information(parent, QStringLiteral("Backup Complete"), text);
}

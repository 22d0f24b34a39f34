/*
 * Leads a person through importing, exporting and backing up credentials: choose a file, let the
 * vault do the work inside ErrorDialog::guard, then tell in a message box how it went. Importing
 * takes the longest path: the file's recognized kind decides which prepare step runs, that step
 * fills a Prepared, and a switch passes its contents to the matching Vault call along with a
 * progress callback. No state outlives a call; everything travels in locals and that one struct.
 * Dialogs and the progress bar run the event loop, so the vault can lock in the middle of an
 * import, which is why its state is asked again along the way.
 */
#include "ui/transfer_flow.h"

#include "core/crypto/secret_string.h"
#include "core/transfer/export_service.h"
#include "core/transfer/file_recognizer.h"
#include "core/transfer/import_service.h"
#include "core/transfer/kdbx_error.h"
#include "core/transfer/kdbx_key.h"
#include "core/transfer/kdbx_reader.h"
#include "core/vault.h"
#include "ui/busy_wait.h"
#include "ui/error_dialog.h"
#include "ui/keepass_import_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include <optional>

namespace {

// The dialogs only choose a file: Qt's own dialog would otherwise let the Delete key remove the
// open vault itself, or rename it, from under the session.
constexpr QFileDialog::Options FILE_DIALOG_OPTIONS = QFileDialog::ReadOnly;

// Imports shorter than this never show the bar.
constexpr int PROGRESS_DELAY_MS = 400;

QString entries(int count) {
    return count == 1 ? TransferFlow::tr("1 entry") : TransferFlow::tr("%1 entries").arg(count);
}

// The verb on its own, so that a language whose participle agrees with the count can carry it.
QString were_left_out(int count) {
    // The second argument of tr() only tells translators the context and is never shown.
    return count == 1 ? TransferFlow::tr("was", "… left out") : TransferFlow::tr("were", "… left out");
}

// English has the same words as in were_left_out(), but the different context makes them separate
// entries for translators; sharing one function would force one translation on both sentences.
QString were_brought_in(int count) {
    return count == 1 ? TransferFlow::tr("was", "… brought in") : TransferFlow::tr("were", "… brought in");
}

// Named one per line, the first few; a file of hostile rows must not make a box taller than the
// screen.
void append_named(QString& text, const QStringList& names) {
    // With 13 names, ten are listed and the tail says "and 3 more"; with exactly ten there is no
    // tail. mid() returns the whole list when it is shorter.
    constexpr qsizetype NAMED = 10;
    for (const QString& name : names.mid(0, NAMED))
        text += QStringLiteral("\n  ") + name;
    if (names.size() > NAMED)
        text += TransferFlow::tr("\n  and %1 more").arg(names.size() - NAMED);
}

// The first sentence always appears, the others only for a count above zero. With 12 added, 3
// skipped and recycle_bin_skipped at 2, the text is that sentence plus "2 entries of the other
// manager's Recycle Bin were left out." The names it appends come from the file, so the box
// showing it must be set to plain text.
QString summary_text(const ImportSummary& summary) {
    QString text = TransferFlow::tr("%1 credentials were added; %2 already present were skipped.")
                       .arg(summary.added)
                       .arg(summary.skipped);
    if (summary.recycle_bin_skipped > 0)
        text += TransferFlow::tr("\n%1 of the other manager's Recycle Bin %2 left out.")
                    .arg(entries(summary.recycle_bin_skipped), were_left_out(summary.recycle_bin_skipped));
    if (summary.recycle_bin_marked > 0)
        text += TransferFlow::tr("\n%1 of the Recycle Bin %2 brought in, marked \"Recycle Bin: yes\" in the notes.")
                    .arg(entries(summary.recycle_bin_marked), were_brought_in(summary.recycle_bin_marked));
    if (summary.expired_skipped > 0)
        text += TransferFlow::tr("\n%1 past their expiry %2 left out.")
                    .arg(entries(summary.expired_skipped), were_left_out(summary.expired_skipped));
    if (summary.expired_marked > 0)
        text += TransferFlow::tr("\n%1 past their expiry %2 brought in, marked \"Expired: …\" in the notes.")
                    .arg(entries(summary.expired_marked), were_brought_in(summary.expired_marked));
    if (summary.unreadable > 0)
        text += TransferFlow::tr("\n%1 credentials of the other vault could not be decrypted and were left out.")
                    .arg(summary.unreadable);
    if (!summary.refused.isEmpty()) {
        // The heading counts every refused row, even when append_named() lists only the first ten.
        text += TransferFlow::tr("\n%1 rows were too large and were left out:").arg(summary.refused.size());
        append_named(text, summary.refused);
    }
    if (!summary.attachments.isEmpty()) {
        text += TransferFlow::tr("\n%1 attached files cannot be kept in the vault and were left behind; keep them "
                                 "elsewhere:")
                    .arg(summary.attachments.size());
        append_named(text, summary.attachments);
    }
    if (summary.earlier_versions > 0)
        text += TransferFlow::tr("\n%1 earlier versions of entries came in as their history (the History button of a "
                                 "credential shows it).")
                    .arg(summary.earlier_versions);
    return text;
}

// What importing a file of one kind needs before its work starts: the merged vault's master
// password, or the KeePass database opened with its key; false when the person cancels or it
// cannot be had.
struct Prepared {
    // Set by prepare_merge() alone and wiped by import_into() once the import has run.
    SecretString other_password;
    // Holds a value only after prepare_keepass() has opened a KDBX file; the Kdbx branch of the
    // import dereferences it without asking, so that step must have returned true first.
    std::optional<KdbxReader> database;
    // Taken from the KeePass dialog. A CSV import has no such dialog and passes these on as
    // default-constructed.
    ImportChoices choices;
};

// Only collects the password: whether it is right shows later, when merge_vault() uses it.
bool prepare_merge(QWidget* parent, Vault& vault, const QString& path, Prepared& prepared) {
    // Another file's cost parameters are its author's: asked before its password is checked.
    std::optional<QString> costly;
    if (!ErrorDialog::guard(parent, TransferFlow::tr("The import"),
                            [&] { costly = ImportService(vault).merge_cost_question(path); }))
        return false;
    // Without a cost question there is no box. With one, only an explicit Yes goes on; No is the
    // default button, so a stray Return declines.
    if (costly && QMessageBox::question(parent, TransferFlow::tr("Costly Master Password Check"),
                                        *costly + TransferFlow::tr("\n\nCheck its master password anyway?"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Tells a cancelled prompt from an empty password, since getText() returns an empty string for
    // both: confirming an empty field still goes on to the merge.
    bool ok = false;
    prepared.other_password = SecretString(
        QInputDialog::getText(parent, TransferFlow::tr("Merge Vault"),
                              TransferFlow::tr("Master password of \"%1\":").arg(QFileInfo(path).fileName()),
                              QLineEdit::Password, QString(), &ok));
    return ok;
}

bool prepare_keepass(QWidget* parent, Vault& vault, const QString& path, bool database, Prepared& prepared) {
    // On the heap: a lock while it is open takes the window, and the dialog with it.
    QPointer<KeePassImportDialog> dialog = new KeePassImportDialog(path, database, parent);
    // Each return goes through here so that the dialog is deleted exactly once. If it already went
    // with its window, the QPointer is null and the delete does nothing.
    const auto finish = [&](bool outcome) {
        delete dialog.data();
        return outcome;
    };
    for (;;) {
        // The order matters: exec() may return after the dialog is gone, so the pointer is tested
        // before anything below reads from it.
        if (dialog->exec() != QDialog::Accepted || !dialog || !vault.is_unlocked())
            return finish(false);
        // Read anew in every round, so what counts is the choices of the last accepted one.
        prepared.choices = dialog->choices();
        if (!database)
            return finish(true);
        const QString key_file = dialog->key_file();
        // An empty path means no key file is used. A path that is missing or names a folder is
        // caught here, before the slow key derivation is spent on it.
        if (!key_file.isEmpty() && !QFileInfo(key_file).isFile()) {
            dialog->ask_again(TransferFlow::tr("There is no key file at \"%1\".").arg(key_file));
            continue;
        }
        // No password and an empty password are different keys: nullopt is carried through to
        // KdbxKey as nullopt, not turned into an empty string.
        std::optional<SecretString> password = dialog->password();
        bool wrong_key = false;
        const bool opened = ErrorDialog::guard(parent, TransferFlow::tr("Opening the KeePass database"), [&] {
            try {
                // The key derivation takes a second or more: beside the window, with copies of
                // the secrets of its own.
                prepared.database.emplace(BusyWait::run(
                    parent, TransferFlow::tr("Opening the KeePass database…"),
                    [path, key_file, secret = password ? std::optional<SecretString>(password->copy()) : std::nullopt] {
                        return KdbxReader(
                            path, KdbxKey(secret ? std::optional<QString>(secret->text()) : std::nullopt, key_file));
                    }));
            } catch (const KdbxWrongKeyError&) {
                // Caught inside the guarded action, so guard sees it finish normally: a wrong key
                // leaves opened true and wrong_key true, and the loop asks again. Any other
                // failure leaves opened false and ends the attempt.
                wrong_key = true;
            }
        });
        // This copy is not needed while the dialog waits for another try; the next round reads the
        // password from the dialog again.
        password.reset();
        // The vault may lock while the key is derived; the window then goes, and the dialog.
        if (!dialog || !vault.is_unlocked())
            return finish(false);
        if (opened && !wrong_key)
            return finish(true);
        if (!wrong_key)
            return finish(false);
        dialog->ask_again(TransferFlow::tr("The password or key file is not correct. Try again."));
    }
}

} // namespace

bool TransferFlow::import_into(QWidget* parent, Vault& vault) {
    const QString path = QFileDialog::getOpenFileName(
        parent, TransferFlow::tr("Import Credentials"), QString(),
        TransferFlow::tr(
            "KeePass databases, XML and CSV exports, vault files (*.kdbx *.xml *.csv *.db);;All files (*)"),
        nullptr, FILE_DIALOG_OPTIONS);
    if (path.isEmpty())
        return false;

    // By content, not by name: a KeePass database saved as .csv is still one.
    using Kind = FileRecognizer::Kind;
    const FileRecognizer::Recognition recognition = FileRecognizer::recognize(path);
    // These kinds must be turned away here, because the import switch below treats each kind it
    // does not name as CSV.
    if (recognition.kind == Kind::Other || recognition.kind == Kind::BusyVault || recognition.kind == Kind::TooLarge) {
        QMessageBox box(QMessageBox::Warning, TransferFlow::tr("Not Imported"),
                        FileRecognizer::refusal(path, recognition), QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return false;
    }
    Prepared prepared;
    if (recognition.kind == Kind::Vault && !prepare_merge(parent, vault, path, prepared))
        return false;
    if ((recognition.kind == Kind::Kdbx || recognition.kind == Kind::KeePassXml) &&
        !prepare_keepass(parent, vault, path, recognition.kind == Kind::Kdbx, prepared))
        return false;

    // The range 0 to 0 makes a busy bar without a percentage until the first report brings a
    // total.
    QProgressDialog progress(TransferFlow::tr("Importing credentials…"), TransferFlow::tr("Cancel"), 0, 0, parent);
    progress.setWindowTitle(TransferFlow::tr("Import"));
    // For a modal progress dialog, setValue() also processes events; that is what lets a click on
    // Cancel register while the import occupies this thread.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(PROGRESS_DELAY_MS);
    // Reaching the maximum would otherwise reset and hide the bar while the import may still be
    // finishing; it stays until close() below.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const auto report = [&](qsizetype done, qsizetype total) {
        // The maximum goes first so that the value falls inside the range: a report of 3 of 120
        // widens the range to 0–120, then puts the bar at 3.
        progress.setMaximum(int(total));
        progress.setValue(int(done));
        // The bar runs the event loop: should the vault lock meanwhile, the import stops.
        return !progress.wasCanceled() && vault.is_unlocked();
    };

    ImportSummary summary;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool imported = ErrorDialog::guard(parent, TransferFlow::tr("The import"), [&] {
        switch (recognition.kind) {
        case Kind::Vault:
            summary = vault.merge_vault(path, prepared.other_password.text(), report);
            break;
        case Kind::Kdbx:
            summary = vault.import_kdbx(*prepared.database, prepared.choices, report);
            break;
        case Kind::KeePassXml:
            summary = vault.import_keepass_xml(path, prepared.choices, report);
            break;
        // Reached by the kinds neither refused above nor named here. A new Kind needs a case of
        // its own, or its files are read as CSV.
        default:
            summary = vault.import_csv(path, prepared.choices, report);
            break;
        }
    });
    // Override cursors form an application-wide stack, so each set needs one restore; no return
    // may come between the two.
    QApplication::restoreOverrideCursor();
    // Done before the result is looked at, so the password is wiped after a failed import too.
    prepared.other_password.wipe();
    progress.close();
    if (!imported)
        return false;
    // The text names rows by their service, words from the file: never taken for markup.
    QMessageBox box(QMessageBox::Information, TransferFlow::tr("Import Complete"), summary_text(summary),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // A merge where all 25 credentials were already present still shows its summary, but returns
    // false.
    return summary.added > 0;
}

// The warning comes before the file dialog, so declining it leaves no path chosen and nothing
// written.
void TransferFlow::export_from(QWidget* parent, Vault& vault) {
    QMessageBox ask(QMessageBox::Warning, TransferFlow::tr("Export in Plain Text"),
                    ExportService::plain_text_warning() + QStringLiteral("\n\n") + ExportService::formula_note() +
                        TransferFlow::tr("\n\nExport anyway?"),
                    QMessageBox::Yes | QMessageBox::Cancel, parent);
    ask.setDefaultButton(QMessageBox::Cancel);
    // setCheckBox() gives the box ownership of it; the pointer stays valid for reading after
    // exec() because ask lives until the function ends.
    auto* escape =
        new QCheckBox(TransferFlow::tr("Prefix cells that start with =, +, - or @ with ' (for spreadsheets)"));
    ask.setCheckBox(escape);
    if (ask.exec() != QMessageBox::Yes)
        return;
    const bool escape_formulas = escape->isChecked();
    const QString path =
        QFileDialog::getSaveFileName(parent, TransferFlow::tr("Export Credentials"), QString(),
                                     TransferFlow::tr("CSV files (*.csv)"), nullptr, FILE_DIALOG_OPTIONS);
    if (path.isEmpty())
        return;
    ExportResult result;
    if (!ErrorDialog::guard(parent, TransferFlow::tr("The export"),
                            [&] { result = vault.export_csv(path, escape_formulas); }))
        return;
    QString text = TransferFlow::tr("%1 credentials were written to \"%2\".").arg(result.written).arg(path);
    // The same count gets one of two meanings: with the option on, 3 cells were changed by a
    // leading '; with it off, those 3 stand in the file as they are.
    if (result.formula_cells > 0)
        text += QStringLiteral("\n") +
                (escape_formulas
                     ? TransferFlow::tr("%1 cells that start like a spreadsheet formula were prefixed with '.")
                     : TransferFlow::tr("%1 cells start like a spreadsheet formula (=, +, - or @) and were written "
                                        "exactly; a spreadsheet opening the file may run them."))
                    .arg(result.formula_cells);
    // Credentials that could not be decrypted do not fail the export: the file is written without
    // them, and the closing box becomes a warning that names them.
    if (result.left_out.isEmpty()) {
        QMessageBox::information(parent, TransferFlow::tr("Export Complete"), text);
        return;
    }
    QMessageBox::warning(parent, TransferFlow::tr("Export Incomplete"),
                         text + TransferFlow::tr("\n%1 could not be decrypted and were left out: %2")
                                    .arg(result.left_out.size())
                                    .arg(result.left_out.join(QStringLiteral(", "))));
}

void TransferFlow::back_up(QWidget* parent, Vault& vault) {
    const QString path =
        QFileDialog::getSaveFileName(parent, TransferFlow::tr("Back Up the Vault"), QString(),
                                     TransferFlow::tr("Vault files (*.db)"), nullptr, FILE_DIALOG_OPTIONS);
    if (path.isEmpty())
        return;
    BackupResult result;
    if (!ErrorDialog::guard(parent, TransferFlow::tr("The backup"), [&] { result = vault.back_up(path); }))
        return;
    QString text =
        TransferFlow::tr("The vault was copied to \"%1\". It opens with the same master password.").arg(path);
    // Such fields do not stop the backup either; unlike in an export, they are kept in the copy
    // rather than dropped.
    if (result.unreadable_fields > 0)
        text += TransferFlow::tr("\n%1 fields do not decrypt with the current master password; they were copied as "
                                 "they are.")
                    .arg(result.unreadable_fields);
    QMessageBox::information(parent, TransferFlow::tr("Backup Complete"), text);
}

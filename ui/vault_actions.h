#pragma once

#include "core/plain_credential.h"
#include "core/quality/generator_choices.h"
#include "core/quality/vault_audit.h"
#include "core/storage/database_service.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class ItemDialog;
class SettingsService;
class Vault;
class QDialog;
class QWidget;

// What can be done to one record, or to the vault as a whole: add, edit, delete, copy and the
// audit, each with its dialogs and boxes, which belong to the owner widget. A flow that stored a
// record says so with record_saved, one that removed a record or found the file changed with
// records_changed; a copy is announced, never asked about.
class VaultActions : public QObject {
    Q_OBJECT

public:
    VaultActions(std::shared_ptr<Vault> vault, SettingsService* settings_service, QWidget* owner);

    // Each flow on a record takes the record as the table shows it, reads it again by its id
    // and, when it was changed or deleted elsewhere meanwhile, says so, has the list refreshed
    // and does nothing else.
    void copy_password(const VaultItem& shown);
    void copy_account(const VaultItem& shown);
    void show_edit_dialog(const VaultItem& shown);
    void delete_item(const VaultItem& shown);
    void show_add_dialog();
    void run_audit();
    // The audit's counting alone; errors of the database reach the caller.
    AuditCounts audit_counts();
    // The counts and the flagged credentials; errors of the database reach the caller.
    AuditReport audit_report();

    // What the credential dialog's generate button makes: the generator screen's last settings.
    void set_generator_choices(const GeneratorChoices& choices) { generator_choices_ = choices; }
    const GeneratorChoices& generator_choices() const { return generator_choices_; }

    // Whether the session's vault is still unlocked, after a window ran.
    bool still_unlocked() const;

signals:
    void records_changed();
    // Added or edited and stored, under that id.
    void record_saved(qint64 id);
    // On the clipboard now, with the delay of its clear.
    void password_copied(const QString& service, qint64 clear_seconds);
    void account_copied(const QString& service);

private:
    // Builds the report dialog; when the person picks a flagged credential, its id lands in chosen.
    QDialog* _audit_dialog(const AuditReport& report, std::optional<qint64>* chosen);
    // The record as the file holds it now, when that is still what the person saw.
    std::optional<VaultItem> _current(const VaultItem& shown, QWidget* parent);
    // Has the list refreshed and says the record was changed or deleted elsewhere.
    void _changed_elsewhere(QWidget* parent);
    // Saves an edit of opened, asking first when someone changed or deleted the record since it
    // was opened; returns whether the dialog may close, and in saved the id stored under.
    bool _save_edit(ItemDialog* dialog, const VaultItem& opened, const PlainCredential& data,
                    std::optional<qint64>* saved);
    // The delay of the copy's clear, kept inside the range the settings screen offers.
    qint64 _clear_delay() const;

    // Shared with the screen: a lock inside a dialog leaves the vault locked, not gone.
    std::shared_ptr<Vault> vault_;
    SettingsService* settings_;
    QWidget* owner_;
    GeneratorChoices generator_choices_;
};

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AuditFindingsModel</name>
    <message>
        <source>(no service)</source>
        <translation>(kein Dienst)</translation>
    </message>
    <message>
        <source>(no account)</source>
        <translation>(kein Konto)</translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>Current password</source>
        <translation>Aktuelles Passwort</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>Neues Passwort bestätigen</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Vault Error</source>
        <translation>Tresorfehler</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 fehlgeschlagen: %2</translation>
    </message>
</context>
<context>
    <name>EstimatorService</name>
    <message>
        <source>guessed in 1 second</source>
        <translation>in 1 Sekunde erraten</translation>
    </message>
    <message>
        <source>guessed in %1 seconds</source>
        <translation>in %1 Sekunden erraten</translation>
    </message>
    <message>
        <source>guessed in 1 minute</source>
        <translation>in 1 Minute erraten</translation>
    </message>
    <message>
        <source>guessed in %1 minutes</source>
        <translation>in %1 Minuten erraten</translation>
    </message>
    <message>
        <source>guessed in 1 hour</source>
        <translation>in 1 Stunde erraten</translation>
    </message>
    <message>
        <source>guessed in %1 hours</source>
        <translation>in %1 Stunden erraten</translation>
    </message>
    <message>
        <source>guessed in 1 day</source>
        <translation>in 1 Tag erraten</translation>
    </message>
    <message>
        <source>guessed in %1 days</source>
        <translation>in %1 Tagen erraten</translation>
    </message>
    <message>
        <source>guessed in 1 month</source>
        <translation>in 1 Monat erraten</translation>
    </message>
    <message>
        <source>guessed in %1 months</source>
        <translation>in %1 Monaten erraten</translation>
    </message>
    <message>
        <source>would take 1 year to guess offline</source>
        <translation>offline erst in 1 Jahr zu erraten</translation>
    </message>
    <message>
        <source>would take %1 years to guess offline</source>
        <translation>offline erst in %1 Jahren zu erraten</translation>
    </message>
    <message>
        <source>guessed in less than a second</source>
        <translation>in weniger als einer Sekunde erraten</translation>
    </message>
    <message>
        <source>would take centuries to guess offline</source>
        <translation>offline erst in Jahrhunderten zu erraten</translation>
    </message>
</context>
<context>
    <name>GeneratorView</name>
    <message>
        <source>Copy password</source>
        <translation>Passwort kopieren</translation>
    </message>
    <message>
        <source>Copy the password (Ctrl+Shift+C)</source>
        <translation>Passwort kopieren (Strg+Umschalt+C)</translation>
    </message>
    <message>
        <source>Generated password</source>
        <translation>Erzeugtes Passwort</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Password Length</source>
        <translation>Passwortlänge</translation>
    </message>
    <message>
        <source>Upper-case letters</source>
        <translation>Großbuchstaben</translation>
    </message>
    <message>
        <source>Lower-case letters</source>
        <translation>Kleinbuchstaben</translation>
    </message>
    <message>
        <source>Digits</source>
        <translation>Ziffern</translation>
    </message>
    <message>
        <source>Symbols</source>
        <translation>Sonderzeichen</translation>
    </message>
    <message>
        <source>Generate New Password</source>
        <translation>Neues Passwort erzeugen</translation>
    </message>
    <message>
        <source>Generate a new password (Ctrl+G)</source>
        <translation>Neues Passwort erzeugen (Strg+G)</translation>
    </message>
    <message>
        <source>Words</source>
        <translation>Wörter</translation>
    </message>
    <message>
        <source>Separator</source>
        <translation>Trennzeichen</translation>
    </message>
    <message>
        <source>%1, %2 % of the bar</source>
        <translation>%1, %2 % des Balkens</translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>History of %1</source>
        <translation>Verlauf von %1</translation>
    </message>
    <message>
        <source>Earlier versions</source>
        <translation>Frühere Versionen</translation>
    </message>
    <message>
        <source>Replaced</source>
        <translation>Ersetzt</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Dienst</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Reading the history</source>
        <translation>Das Lesen des Verlaufs</translation>
    </message>
    <message>
        <source>This credential has no earlier versions.</source>
        <translation>Für diese Zugangsdaten gibt es keine früheren Versionen.</translation>
    </message>
    <message>
        <source>Newest first. Restoring keeps the current version in history.</source>
        <translation>Neueste zuerst. Beim Wiederherstellen bleibt die aktuelle Version im Verlauf.</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Copy password</source>
        <translation>Passwort kopieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Restoring a version</source>
        <translation>Das Wiederherstellen einer Version</translation>
    </message>
    <message>
        <source>The credential was changed elsewhere meanwhile; nothing was restored.</source>
        <translation>Die Zugangsdaten wurden inzwischen anderswo geändert; es wurde nichts wiederhergestellt.</translation>
    </message>
    <message>
        <source>Copying the password</source>
        <translation>Das Kopieren des Passworts</translation>
    </message>
    <message>
        <source>That version&apos;s password cannot be decrypted.</source>
        <translation>Das Passwort dieser Version lässt sich nicht entschlüsseln.</translation>
    </message>
    <message>
        <source>Password of %1 copied. It will auto-clear in %2s.</source>
        <translation>Passwort von %1 kopiert. Es wird in %2 s automatisch gelöscht.</translation>
    </message>
</context>
<context>
    <name>ItemDialog</name>
    <message>
        <source>Hide password</source>
        <translation>Passwort verbergen</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Generate a new password</source>
        <translation>Neues Passwort erzeugen</translation>
    </message>
</context>
<context>
    <name>KeePassImportDialog</name>
    <message>
        <source>Open KeePass Database</source>
        <translation>KeePass-Datenbank öffnen</translation>
    </message>
    <message>
        <source>Import KeePass XML</source>
        <translation>KeePass-XML importieren</translation>
    </message>
    <message>
        <source>The password and, if the database has one, the key file that open it in KeePass. Leave the password empty for a database that opens with its key file alone.</source>
        <translation>Das Passwort und, falls die Datenbank eine hat, die Schlüsseldatei, mit denen sie sich in KeePass öffnet. Lassen Sie das Passwort leer, wenn die Datenbank sich allein mit ihrer Schlüsseldatei öffnet.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Durchsuchen…</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Key file</source>
        <translation>Schlüsseldatei</translation>
    </message>
    <message>
        <source>Bring in the Recycle Bin&apos;s entries, marked</source>
        <translation>Einträge aus dem Papierkorb übernehmen, markiert</translation>
    </message>
    <message>
        <source>Bring in expired entries, marked</source>
        <translation>Abgelaufene Einträge übernehmen, markiert</translation>
    </message>
    <message>
        <source>A mark is a line at the end of the notes: &quot;Recycle Bin: yes&quot; or &quot;Expired:&quot; and the date.</source>
        <translation>Eine Markierung ist eine Zeile am Ende der Notizen: „Recycle Bin: yes“ oder „Expired:“ mit dem Datum.</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Key File</source>
        <translation>Schlüsseldatei</translation>
    </message>
    <message>
        <source>Key files (*.keyx *.key);;All files (*)</source>
        <translation>Schlüsseldateien (*.keyx *.key);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Vault</source>
        <translation>Tresor</translation>
    </message>
    <message>
        <source>Generator</source>
        <translation>Generator</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Lock the vault (Ctrl+L)</source>
        <translation>Tresor sperren (Strg+L)</translation>
    </message>
    <message>
        <source>Show the vault (Ctrl+1)</source>
        <translation>Tresor anzeigen (Strg+1)</translation>
    </message>
    <message>
        <source>Show the generator (Ctrl+2)</source>
        <translation>Generator anzeigen (Strg+2)</translation>
    </message>
    <message>
        <source>Show the settings (Ctrl+3)</source>
        <translation>Einstellungen anzeigen (Strg+3)</translation>
    </message>
</context>
<context>
    <name>PasswordField</name>
    <message>
        <source>Hide password</source>
        <translation>Passwort verbergen</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Passwort anzeigen</translation>
    </message>
</context>
<context>
    <name>RowActionsDelegate</name>
    <message>
        <source>Copy password (Ctrl+C)</source>
        <translation>Passwort kopieren (Strg+C)</translation>
    </message>
    <message>
        <source>Edit (Return)</source>
        <translation>Bearbeiten (Eingabe)</translation>
    </message>
    <message>
        <source>Delete (Delete)</source>
        <translation>Löschen (Entf)</translation>
    </message>
    <message>
        <source>Copy password of %1</source>
        <translation>Passwort von %1 kopieren</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>%1 bearbeiten</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>%1 löschen</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Interface Theme</source>
        <translation>Farbschema</translation>
    </message>
</context>
<context>
    <name>StrengthMeter</name>
    <message>
        <source>Password strength</source>
        <translation>Passwortstärke</translation>
    </message>
    <message>
        <source>Estimated %1 bits: %2</source>
        <translation>Geschätzt %1 Bit: %2</translation>
    </message>
</context>
<context>
    <name>TransferFlow</name>
    <message>
        <source>1 entry</source>
        <translation>1 Eintrag</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%L1 Einträge</translation>
    </message>
    <message>
        <source>was</source>
        <comment>… left out</comment>
        <translation>wurde weggelassen</translation>
    </message>
    <message>
        <source>were</source>
        <comment>… left out</comment>
        <translation>wurden weggelassen</translation>
    </message>
    <message>
        <source>was</source>
        <comment>… brought in</comment>
        <translation>wurde übernommen</translation>
    </message>
    <message>
        <source>were</source>
        <comment>… brought in</comment>
        <translation>wurden übernommen</translation>
    </message>
    <message>
        <source>
  and %1 more</source>
        <translation>
  und %L1 weitere</translation>
    </message>
    <message>
        <source>%1 credentials were added; %2 already present were skipped.</source>
        <translation>%L1 Zugangsdaten wurden hinzugefügt; %L2 bereits vorhandene wurden übersprungen.</translation>
    </message>
    <message>
        <source>
%1 of the other manager&apos;s Recycle Bin %2 left out.</source>
        <translation>
%1 aus dem Papierkorb des anderen Programms %2.</translation>
    </message>
    <message>
        <source>
%1 of the Recycle Bin %2 brought in, marked &quot;Recycle Bin: yes&quot; in the notes.</source>
        <translation>
%1 aus dem Papierkorb %2, in den Notizen mit „Recycle Bin: yes“ markiert.</translation>
    </message>
    <message>
        <source>
%1 past their expiry %2 left out.</source>
        <translation>
%1 mit abgelaufenem Datum %2.</translation>
    </message>
    <message>
        <source>
%1 past their expiry %2 brought in, marked &quot;Expired: …&quot; in the notes.</source>
        <translation>
%1 mit abgelaufenem Datum %2, in den Notizen mit „Expired: …“ markiert.</translation>
    </message>
    <message>
        <source>
%1 credentials of the other vault could not be decrypted and were left out.</source>
        <translation>
%L1 Zugangsdaten des anderen Tresors ließen sich nicht entschlüsseln und wurden weggelassen.</translation>
    </message>
    <message>
        <source>
%1 rows were too large and were left out:</source>
        <translation>
%L1 Zeilen waren zu groß und wurden weggelassen:</translation>
    </message>
    <message>
        <source>
%1 attached files cannot be kept in the vault and were left behind; keep them elsewhere:</source>
        <translation>
%L1 angehängte Dateien können nicht im Tresor aufbewahrt werden und wurden zurückgelassen; bewahren Sie sie anderswo auf:</translation>
    </message>
    <message>
        <source>The import</source>
        <translation>Der Import</translation>
    </message>
    <message>
        <source>Costly Master Password Check</source>
        <translation>Aufwendige Prüfung des Master-Passworts</translation>
    </message>
    <message>
        <source>

Check its master password anyway?</source>
        <translation>

Sein Master-Passwort trotzdem prüfen?</translation>
    </message>
    <message>
        <source>Merge Vault</source>
        <translation>Tresor zusammenführen</translation>
    </message>
    <message>
        <source>Master password of &quot;%1&quot;:</source>
        <translation>Master-Passwort von „%1“:</translation>
    </message>
    <message>
        <source>There is no key file at &quot;%1&quot;.</source>
        <translation>Unter „%1“ gibt es keine Schlüsseldatei.</translation>
    </message>
    <message>
        <source>Opening the KeePass database</source>
        <translation>Das Öffnen der KeePass-Datenbank</translation>
    </message>
    <message>
        <source>Opening the KeePass database…</source>
        <translation>Die KeePass-Datenbank wird geöffnet…</translation>
    </message>
    <message>
        <source>The password or key file is not correct. Try again.</source>
        <translation>Das Passwort oder die Schlüsseldatei ist falsch. Versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>Import Credentials</source>
        <translation>Zugangsdaten importieren</translation>
    </message>
    <message>
        <source>KeePass databases, XML and CSV exports, vault files (*.kdbx *.xml *.csv *.db);;All files (*)</source>
        <translation>KeePass-Datenbanken, XML- und CSV-Exporte, Tresordateien (*.kdbx *.xml *.csv *.db);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Not Imported</source>
        <translation>Nicht importiert</translation>
    </message>
    <message>
        <source>Importing credentials…</source>
        <translation>Zugangsdaten werden importiert…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Import Complete</source>
        <translation>Import abgeschlossen</translation>
    </message>
    <message>
        <source>Export in Plain Text</source>
        <translation>Export als Klartext</translation>
    </message>
    <message>
        <source>

Export anyway?</source>
        <translation>

Trotzdem exportieren?</translation>
    </message>
    <message>
        <source>Prefix cells that start with =, +, - or @ with &apos; (for spreadsheets)</source>
        <translation>Zellen, die mit =, +, - oder @ beginnen, ein &apos; voranstellen (für Tabellenkalkulationen)</translation>
    </message>
    <message>
        <source>Export Credentials</source>
        <translation>Zugangsdaten exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>The export</source>
        <translation>Der Export</translation>
    </message>
    <message>
        <source>%1 credentials were written to &quot;%2&quot;.</source>
        <translation>%L1 Zugangsdaten wurden nach „%2“ geschrieben.</translation>
    </message>
    <message>
        <source>%1 cells that start like a spreadsheet formula were prefixed with &apos;.</source>
        <translation>%L1 Zellen, die wie eine Tabellenformel beginnen, wurde ein &apos; vorangestellt.</translation>
    </message>
    <message>
        <source>%1 cells start like a spreadsheet formula (=, +, - or @) and were written exactly; a spreadsheet opening the file may run them.</source>
        <translation>%L1 Zellen beginnen wie eine Tabellenformel (=, +, - oder @) und wurden unverändert geschrieben; eine Tabellenkalkulation, die die Datei öffnet, könnte sie ausführen.</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>Export abgeschlossen</translation>
    </message>
    <message>
        <source>Export Incomplete</source>
        <translation>Export unvollständig</translation>
    </message>
    <message>
        <source>
%1 could not be decrypted and were left out: %2</source>
        <translation>
%L1 ließen sich nicht entschlüsseln und wurden weggelassen: %2</translation>
    </message>
    <message>
        <source>Back Up the Vault</source>
        <translation>Tresor sichern</translation>
    </message>
    <message>
        <source>Vault files (*.db)</source>
        <translation>Tresordateien (*.db)</translation>
    </message>
    <message>
        <source>The backup</source>
        <translation>Die Sicherung</translation>
    </message>
    <message>
        <source>The vault was copied to &quot;%1&quot;. It opens with the same master password.</source>
        <translation>Der Tresor wurde nach „%1“ kopiert. Er öffnet sich mit demselben Master-Passwort.</translation>
    </message>
    <message>
        <source>
%1 fields do not decrypt with the current master password; they were copied as they are.</source>
        <translation>
%L1 Felder lassen sich mit dem aktuellen Master-Passwort nicht entschlüsseln; sie wurden unverändert kopiert.</translation>
    </message>
    <message>
        <source>Backup Complete</source>
        <translation>Sicherung abgeschlossen</translation>
    </message>
    <message>
        <source>
%1 earlier versions of entries came in as their history (the History button of a credential shows it).</source>
        <translation>
%L1 frühere Versionen von Einträgen wurden als deren Verlauf übernommen (die Schaltfläche „Verlauf“ der Zugangsdaten zeigt ihn).</translation>
    </message>
</context>
<context>
    <name>VaultTableModel</name>
    <message>
        <source>SERVICE</source>
        <translation>DIENST</translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation>KONTO</translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation>PASSWORT</translation>
    </message>
    <message>
        <source>ACTIONS</source>
        <translation>AKTIONEN</translation>
    </message>
    <message>
        <source>Password hidden</source>
        <translation>Passwort verborgen</translation>
    </message>
    <message>
        <source>Ctrl+C copies the password, Return edits, Delete deletes</source>
        <translation>Strg+C kopiert das Passwort, Eingabe bearbeitet, Entf löscht</translation>
    </message>
</context>
<context>
    <name>VaultView</name>
    <message>
        <source>Search</source>
        <translation>Suche</translation>
    </message>
    <message>
        <source>Search by title, username, or notes. Ctrl+F comes here; Escape clears the search.</source>
        <translation>Nach Titel, Benutzername oder Notizen suchen. Strg+F führt hierher; Esc leert die Suche.</translation>
    </message>
    <message>
        <source>Audit</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Find weak and reused passwords</source>
        <translation>Schwache und mehrfach verwendete Passwörter finden</translation>
    </message>
    <message>
        <source>Add New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Credentials</source>
        <translation>Zugangsdaten</translation>
    </message>
    <message>
        <source>Ctrl+C copies the selected record&apos;s password, Ctrl+B its account; Return edits it, Delete deletes it.</source>
        <translation>Strg+C kopiert das Passwort des gewählten Eintrags, Strg+B sein Konto; Eingabe bearbeitet ihn, Entf löscht ihn.</translation>
    </message>
</context>
</TS>

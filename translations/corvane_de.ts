<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AuditFindingsModel</name>
    <message>
        <source>(no service)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no account)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>Current password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Vault Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GeneratorView</name>
    <message>
        <source>Copy password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the password (Ctrl+Shift+C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generated password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strength</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password Length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper-case letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower-case letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Symbols</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate New Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate a new password (Ctrl+G)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Words</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Separator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2 % of the bar</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>History of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Earlier versions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>heading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replaced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This credential has no earlier versions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newest first. Restoring keeps the current version in history.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>detail_text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>secondary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restoring a version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The credential was changed elsewhere meanwhile; nothing was restored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That version&apos;s password cannot be decrypted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password of %1 copied. It will auto-clear in %2s.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ItemDialog</name>
    <message>
        <source>Hide password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KeePassImportDialog</name>
    <message>
        <source>Open KeePass Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import KeePass XML</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>heading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password and, if the database has one, the key file that open it in KeePass. Leave the password empty for a database that opens with its key file alone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>detail_text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>secondary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bring in the Recycle Bin&apos;s entries, marked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bring in expired entries, marked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A mark is a line at the end of the notes: &quot;Recycle Bin: yes&quot; or &quot;Expired:&quot; and the date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>accent_btn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key files (*.keyx *.key);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Vault</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock the vault (Ctrl+L)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the vault (Ctrl+1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the generator (Ctrl+2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the settings (Ctrl+3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RowActionsDelegate</name>
    <message>
        <source>Copy password (Ctrl+C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit (Return)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete (Delete)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy password of %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Interface Theme</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StrengthMeter</name>
    <message>
        <source>Password strength</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Estimated %1 bits: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransferFlow</name>
    <message>
        <source>1 entry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was</source>
        <comment>… left out</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>were</source>
        <comment>… left out</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>was</source>
        <comment>… brought in</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>were</source>
        <comment>… brought in</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
  and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 credentials were added; %2 already present were skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 of the other manager&apos;s Recycle Bin %2 left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 of the Recycle Bin %2 brought in, marked &quot;Recycle Bin: yes&quot; in the notes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 past their expiry %2 left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 past their expiry %2 brought in, marked &quot;Expired: …&quot; in the notes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 credentials of the other vault could not be decrypted and were left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 rows were too large and were left out:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 attached files cannot be kept in the vault and were left behind; keep them elsewhere:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 earlier versions of entries were left behind; the vault keeps the current one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Costly Master Password Check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Check its master password anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge Vault</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Master password of &quot;%1&quot;:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no key file at &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening the KeePass database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening the KeePass database…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password or key file is not correct. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Credentials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KeePass databases, XML and CSV exports, vault files (*.kdbx *.xml *.csv *.db);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Imported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing credentials…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export in Plain Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Export anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prefix cells that start with =, +, - or @ with &apos; (for spreadsheets)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Credentials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 credentials were written to &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cells that start like a spreadsheet formula were prefixed with &apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cells start like a spreadsheet formula (=, +, - or @) and were written exactly; a spreadsheet opening the file may run them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Incomplete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 could not be decrypted and were left out: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back Up the Vault</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vault files (*.db)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The vault was copied to &quot;%1&quot;. It opens with the same master password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 fields do not decrypt with the current master password; they were copied as they are.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup Complete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VaultTableModel</name>
    <message>
        <source>SERVICE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ACTIONS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password hidden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+C copies the password, Return edits, Delete deletes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VaultView</name>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search by title, username, or notes. Ctrl+F comes here; Escape clears the search.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find weak and reused passwords</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Credentials</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+C copies the selected record&apos;s password, Ctrl+B its account; Return edits it, Delete deletes it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>

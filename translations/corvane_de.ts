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
    <name>AutoTypeChooser</name>
    <message>
        <source>Choose a Credential</source>
        <translation>Zugangsdaten wählen</translation>
    </message>
    <message>
        <source>Several credentials fit “%1”. Which one should be typed?</source>
        <translation>Mehrere Zugangsdaten passen zu „%1“. Welche sollen eingegeben werden?</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Eingeben</translation>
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
    <message>
        <source>Change Master Password</source>
        <translation>Master-Passwort ändern</translation>
    </message>
    <message>
        <source>Every stored password and note is sealed again under the new master password. There is no way back to the old one.</source>
        <translation>Alle gespeicherten Passwörter und Notizen werden unter dem neuen Master-Passwort neu versiegelt. Zum alten gibt es keinen Weg zurück.</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>Passwort ändern</translation>
    </message>
</context>
<context>
    <name>CopyNotice</name>
    <message>
        <source>Account copied</source>
        <translation>Konto kopiert</translation>
    </message>
    <message>
        <source>Account of %1 copied</source>
        <translation>Konto von %1 kopiert</translation>
    </message>
    <message>
        <source>Password copied — clears in %1 s</source>
        <translation>Passwort kopiert – wird in %1 s gelöscht</translation>
    </message>
    <message>
        <source>Password of %1 copied — clears in %2 s</source>
        <translation>Passwort von %1 kopiert – wird in %2 s gelöscht</translation>
    </message>
    <message>
        <source>One-time code copied — clears in %1 s</source>
        <translation>Einmalcode kopiert – wird in %1 s gelöscht</translation>
    </message>
    <message>
        <source>One-time code of %1 copied — clears in %2 s</source>
        <translation>Einmalcode von %1 kopiert – wird in %2 s gelöscht</translation>
    </message>
</context>
<context>
    <name>CorvaneApp</name>
    <message>
        <source>Opening the vault file &quot;%1&quot;</source>
        <translation>Das Öffnen der Tresordatei „%1“</translation>
    </message>
    <message>
        <source>The vault locked while a record was being edited; that change was not saved.</source>
        <translation>Der Tresor wurde gesperrt, während ein Eintrag bearbeitet wurde; diese Änderung wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>Unlocking the vault</source>
        <translation>Das Entsperren des Tresors</translation>
    </message>
    <message>
        <source>Keeping the vault&apos;s journal out of Syncthing</source>
        <translation>Das Fernhalten des Tresor-Journals von Syncthing</translation>
    </message>
    <message>
        <source>Added this vault&apos;s journal files to .stignore, so Syncthing never carries them half written.</source>
        <translation>Die Journaldateien dieses Tresors wurden in .stignore eingetragen, damit Syncthing sie nie halb geschrieben überträgt.</translation>
    </message>
    <message>
        <source>Looking for conflict copies</source>
        <translation>Die Suche nach Konfliktkopien</translation>
    </message>
    <message>
        <source>Merging a conflict copy</source>
        <translation>Das Zusammenführen einer Konfliktkopie</translation>
    </message>
    <message>
        <source>The copy from %1 is sealed under another master password, changed on another machine. Type that password once to merge it:</source>
        <translation>Die Kopie von %1 ist unter einem anderen Master-Passwort versiegelt, das auf einem anderen Rechner geändert wurde. Geben Sie dieses Passwort einmal ein, um sie zusammenzuführen:</translation>
    </message>
    <message>
        <source>Checking the copy&apos;s master password…</source>
        <translation>Das Master-Passwort der Kopie wird geprüft…</translation>
    </message>
    <message>
        <source>Merged the copy from %1: %2</source>
        <translation>Die Kopie von %1 wurde zusammengeführt: %2</translation>
    </message>
    <message>
        <source>Reading the vault file</source>
        <translation>Das Lesen der Tresordatei</translation>
    </message>
    <message>
        <source>The vault file was replaced</source>
        <translation>Die Tresordatei wurde ersetzt</translation>
    </message>
    <message>
        <source>A sync tool replaced the vault file with a copy from another machine, sealed under the master password changed there. Type that password to go on; Cancel locks the vault.</source>
        <translation>Ein Synchronisationsprogramm hat die Tresordatei durch eine Kopie von einem anderen Rechner ersetzt, die unter dem dort geänderten Master-Passwort versiegelt ist. Geben Sie dieses Passwort ein, um fortzufahren; „Abbrechen“ sperrt den Tresor.</translation>
    </message>
    <message>
        <source>The vault file was replaced by a copy under another master password, changed on another machine: unlock with that one.</source>
        <translation>Die Tresordatei wurde durch eine Kopie unter einem anderen, auf einem anderen Rechner geänderten Master-Passwort ersetzt: Entsperren Sie mit diesem.</translation>
    </message>
    <message>
        <source>Checking the master password…</source>
        <translation>Das Master-Passwort wird geprüft…</translation>
    </message>
    <message>
        <source>Opening the replaced vault file</source>
        <translation>Das Öffnen der ersetzten Tresordatei</translation>
    </message>
    <message>
        <source>The vault file from another machine is open; its master password, changed there, is now in force.</source>
        <translation>Die Tresordatei vom anderen Rechner ist geöffnet; ihr dort geändertes Master-Passwort gilt jetzt.</translation>
    </message>
    <message>
        <source>The last action</source>
        <translation>Die letzte Aktion</translation>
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
    <message>
        <source>Password Generator</source>
        <translation>Passwortgenerator</translation>
    </message>
    <message>
        <source>Create cryptographically strong passwords locally using random selection.</source>
        <translation>Erzeugen Sie kryptografisch starke Passwörter lokal durch Zufallsauswahl.</translation>
    </message>
    <message>
        <source>Characters</source>
        <translation>Zeichen</translation>
    </message>
    <message>
        <source>Passphrase</source>
        <translation>Passphrase</translation>
    </message>
    <message>
        <source>The separator must not be empty or hold a letter.</source>
        <translation>Das Trennzeichen darf weder leer sein noch einen Buchstaben enthalten.</translation>
    </message>
    <message>
        <source>Entropy: %1 bits (%2 words × log2 7776)</source>
        <translation>Entropie: %L1 Bit (%2 Wörter × log2 7776)</translation>
    </message>
    <message>
        <source>Generating a password</source>
        <translation>Das Erzeugen eines Passworts</translation>
    </message>
    <message>
        <source>Strength: </source>
        <translation>Stärke: </translation>
    </message>
    <message>
        <source>Copying the password</source>
        <translation>Das Kopieren des Passworts</translation>
    </message>
    <message>
        <source>Weak</source>
        <translation>Schwach</translation>
    </message>
    <message>
        <source>Fair</source>
        <translation>Mäßig</translation>
    </message>
    <message>
        <source>Good</source>
        <translation>Gut</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Stark</translation>
    </message>
    <message>
        <source>Very Strong</source>
        <translation>Sehr stark</translation>
    </message>
    <message>
        <source>Excellent</source>
        <translation>Hervorragend</translation>
    </message>
    <message>
        <source>📋 Copy</source>
        <translation>📋 Kopieren</translation>
    </message>
    <message>
        <source>🔄 Generate New Password</source>
        <translation>🔄 Neues Passwort erzeugen</translation>
    </message>
</context>
<context>
    <name>GlobalAutoType</name>
    <message>
        <source>“%1” is not one key combination.</source>
        <translation>„%1“ ist keine einzelne Tastenkombination.</translation>
    </message>
    <message>
        <source>Typing Not Possible</source>
        <translation>Eingabe nicht möglich</translation>
    </message>
    <message>
        <source>Finding the credential</source>
        <translation>Die Suche nach den Zugangsdaten</translation>
    </message>
    <message>
        <source>No Credential Fits</source>
        <translation>Keine passenden Zugangsdaten</translation>
    </message>
    <message>
        <source>No credential&apos;s service name or address appears in the window title “%1”.</source>
        <translation>Im Fenstertitel „%1“ kommt weder der Dienstname noch die Adresse von Zugangsdaten vor.</translation>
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
    <message>
        <source>Credential Details</source>
        <translation>Zugangsdaten</translation>
    </message>
    <message>
        <source>Manage Record</source>
        <translation>Eintrag verwalten</translation>
    </message>
    <message>
        <source>Show or hide the password</source>
        <translation>Passwort anzeigen oder verbergen</translation>
    </message>
    <message>
        <source>Generate a new password (Ctrl+G)</source>
        <translation>Neues Passwort erzeugen (Strg+G)</translation>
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
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>The password and the notes are encrypted (AES-256-GCM) with a key made from your master password; the service and the account are stored as they are, readable in the vault file.</source>
        <translation>Passwort und Notizen werden mit einem aus Ihrem Master-Passwort gewonnenen Schlüssel verschlüsselt (AES-256-GCM); Dienst und Konto werden unverändert gespeichert und sind in der Tresordatei lesbar.</translation>
    </message>
    <message>
        <source>Save Record</source>
        <translation>Eintrag speichern</translation>
    </message>
    <message>
        <source>Save (Return, or Ctrl+Return from the notes)</source>
        <translation>Speichern (Eingabe, in den Notizen Strg+Eingabe)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>%L1 characters, too long to edit here. Saving keeps the whole text.</source>
        <translation>%L1 Zeichen, zu lang, um hier bearbeitet zu werden. Beim Speichern bleibt der ganze Text erhalten.</translation>
    </message>
    <message>
        <source>Return starts a new line; Ctrl+Return saves; Tab moves on</source>
        <translation>Eingabe beginnt eine neue Zeile; Strg+Eingabe speichert; Tab geht weiter</translation>
    </message>
    <message>
        <source>Generating a password</source>
        <translation>Das Erzeugen eines Passworts</translation>
    </message>
    <message>
        <source>Discard Changes</source>
        <translation>Änderungen verwerfen</translation>
    </message>
    <message>
        <source>Discard the changes you made to this record?</source>
        <translation>Die Änderungen an diesem Eintrag verwerfen?</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Keep Editing</source>
        <translation>Weiter bearbeiten</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>One-time code</source>
        <translation>Einmalcode</translation>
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
    <name>LoginView</name>
    <message>
        <source>Reading the vault</source>
        <translation>Das Lesen des Tresors</translation>
    </message>
    <message>
        <source>Initialize Vault</source>
        <translation>Tresor einrichten</translation>
    </message>
    <message>
        <source>Create a strong master password to start.</source>
        <translation>Legen Sie zum Start ein starkes Master-Passwort fest.</translation>
    </message>
    <message>
        <source>The most secure vault for your digital life.</source>
        <translation>Der sicherste Tresor für Ihr digitales Leben.</translation>
    </message>
    <message>
        <source>New Master Password</source>
        <translation>Neues Master-Passwort</translation>
    </message>
    <message>
        <source>Enter Master Password</source>
        <translation>Master-Passwort eingeben</translation>
    </message>
    <message>
        <source>Confirm Master Password</source>
        <translation>Master-Passwort bestätigen</translation>
    </message>
    <message>
        <source>Create Secure Vault</source>
        <translation>Sicheren Tresor anlegen</translation>
    </message>
    <message>
        <source>Unlock Vault</source>
        <translation>Tresor entsperren</translation>
    </message>
    <message>
        <source>Too many failed attempts. App must be restarted.</source>
        <translation>Zu viele Fehlversuche. Das Programm muss neu gestartet werden.</translation>
    </message>
    <message>
        <source>Weak Master Password</source>
        <translation>Schwaches Master-Passwort</translation>
    </message>
    <message>
        <source>This master password could be guessed quickly. Anyone who copies vault.db can try guesses offline. Use it anyway?</source>
        <translation>Dieses Master-Passwort ließe sich schnell erraten. Wer vault.db kopiert, kann offline beliebig viele Versuche unternehmen. Trotzdem verwenden?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>No vault was found. Restart Corvane Pro to create a new one.</source>
        <translation>Es wurde kein Tresor gefunden. Starten Sie Corvane Pro neu, um einen neuen anzulegen.</translation>
    </message>
    <message>
        <source>Passwords do not match</source>
        <translation>Die Passwörter stimmen nicht überein</translation>
    </message>
    <message>
        <source>Creating…</source>
        <translation>Wird angelegt…</translation>
    </message>
    <message>
        <source>Unlocking…</source>
        <translation>Wird entsperrt…</translation>
    </message>
    <message>
        <source>Creating the vault</source>
        <translation>Das Anlegen des Tresors</translation>
    </message>
    <message>
        <source>Unlocking the vault</source>
        <translation>Das Entsperren des Tresors</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Invalid Master Password. %1 attempts remaining.</source>
        <translation>Falsches Master-Passwort. Verbleibende Versuche: %1.</translation>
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
    <name>OneTimeCodeField</name>
    <message>
        <source>otpauth://… or a Base32 key</source>
        <translation>otpauth://… oder ein Base32-Schlüssel</translation>
    </message>
    <message>
        <source>Show the key</source>
        <translation>Schlüssel anzeigen</translation>
    </message>
    <message>
        <source>Read QR code…</source>
        <translation>QR-Code lesen…</translation>
    </message>
    <message>
        <source>From a picture file…</source>
        <translation>Aus einer Bilddatei…</translation>
    </message>
    <message>
        <source>Read QR Code</source>
        <translation>QR-Code lesen</translation>
    </message>
    <message>
        <source>Pictures (*.png *.jpg *.jpeg *.bmp *.gif)</source>
        <translation>Bilder (*.png *.jpg *.jpeg *.bmp *.gif)</translation>
    </message>
    <message>
        <source>From a part of the screen…</source>
        <translation>Aus einem Bildschirmbereich…</translation>
    </message>
    <message>
        <source>Code %1 · %2 s left</source>
        <translation>Code %1 · noch %2 s</translation>
    </message>
    <message>
        <source>Reading the picture</source>
        <translation>Das Lesen des Bildes</translation>
    </message>
    <message>
        <source>Reading the screen</source>
        <translation>Das Lesen des Bildschirms</translation>
    </message>
    <message>
        <source>No One-Time Code</source>
        <translation>Kein Einmalcode</translation>
    </message>
    <message>
        <source>%1 gave no one-time-code key: %2</source>
        <translation>%1 lieferte keinen Schlüssel für Einmalcodes: %2</translation>
    </message>
    <message>
        <source>One-time code key</source>
        <translation>Schlüssel für Einmalcodes</translation>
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
    <message>
        <source>Show or hide the password</source>
        <translation>Passwort anzeigen oder verbergen</translation>
    </message>
    <message>
        <source>⇪ Caps Lock is on</source>
        <translation>⇪ Die Feststelltaste ist aktiv</translation>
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
    <name>ScreenRegionPicker</name>
    <message>
        <source>Choose the QR Code</source>
        <translation>QR-Code auswählen</translation>
    </message>
    <message>
        <source>Drag around the QR code; Escape cancels</source>
        <translation>Ziehen Sie einen Rahmen um den QR-Code; Esc bricht ab</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Interface Theme</source>
        <translation>Farbschema</translation>
    </message>
    <message>
        <source>Security Control Center</source>
        <translation>Sicherheitszentrale</translation>
    </message>
    <message>
        <source>Manage your vault&apos;s security protocols and interface preferences.</source>
        <translation>Verwalten Sie die Sicherheitsregeln Ihres Tresors und die Einstellungen der Oberfläche.</translation>
    </message>
    <message>
        <source> min</source>
        <translation> Min.</translation>
    </message>
    <message>
        <source>Locks the vault and wipes memory keys after a set period of idle time.</source>
        <translation>Sperrt den Tresor und löscht die Schlüssel aus dem Speicher, wenn eine festgelegte Zeit lang nichts geschieht.</translation>
    </message>
    <message>
        <source>Auto-Lock Inactivity Limit</source>
        <translation>Automatische Sperre nach Inaktivität</translation>
    </message>
    <message>
        <source> sec</source>
        <translation> Sek.</translation>
    </message>
    <message>
        <source>Clipboard Clearing Delay</source>
        <translation>Verzögerung bis zum Leeren der Zwischenablage</translation>
    </message>
    <message>
        <source>Removes copied passwords from your clipboard to prevent accidental leakage.</source>
        <translation>Entfernt kopierte Passwörter aus der Zwischenablage, damit sie nicht versehentlich preisgegeben werden.</translation>
    </message>
    <message>
        <source>Dark (Pro)</source>
        <translation>Dunkel (Pro)</translation>
    </message>
    <message>
        <source>Light (Standard)</source>
        <translation>Hell (Standard)</translation>
    </message>
    <message>
        <source>Modify your master credentials or update your login protocols.</source>
        <translation>Ändern Sie Ihre Master-Zugangsdaten oder Ihre Anmelderegeln.</translation>
    </message>
    <message>
        <source>Change Master Password</source>
        <translation>Master-Passwort ändern</translation>
    </message>
    <message>
        <source>Database Location: </source>
        <translation>Speicherort der Datenbank: </translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>Importieren…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Back Up…</source>
        <translation>Sichern…</translation>
    </message>
    <message>
        <source>Factory Reset (Wipe All Data)</source>
        <translation>Auf Werkszustand zurücksetzen (alle Daten löschen)</translation>
    </message>
    <message>
        <source>Apply Configuration Changes</source>
        <translation>Einstellungen übernehmen</translation>
    </message>
    <message>
        <source>⚠ Not applied yet: %1. Apply them, or change them back.</source>
        <translation>⚠ Noch nicht übernommen: %1. Übernehmen Sie die Änderungen oder machen Sie sie rückgängig.</translation>
    </message>
    <message>
        <source>Unapplied Settings</source>
        <translation>Nicht übernommene Einstellungen</translation>
    </message>
    <message>
        <source>You changed %1 without applying it. Apply the change now, or put back what is in force?</source>
        <translation>Sie haben %1 geändert, ohne die Änderung zu übernehmen. Jetzt übernehmen oder den geltenden Wert wiederherstellen?</translation>
    </message>
    <message>
        <source>Put Back</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Saving the settings</source>
        <translation>Das Speichern der Einstellungen</translation>
    </message>
    <message>
        <source>Settings Not Saved</source>
        <translation>Einstellungen nicht gespeichert</translation>
    </message>
    <message>
        <source>Your preferences apply until the vault locks, but this vault has no settings record to keep them in. The next unlock starts from the defaults again.</source>
        <translation>Ihre Einstellungen gelten, bis der Tresor gesperrt wird, aber dieser Tresor hat keinen Einstellungsdatensatz, in dem sie sich speichern ließen. Beim nächsten Entsperren gelten wieder die Standardwerte.</translation>
    </message>
    <message>
        <source>Safe</source>
        <translation>Gespeichert</translation>
    </message>
    <message>
        <source>Your preferences have been saved successfully.</source>
        <translation>Ihre Einstellungen wurden gespeichert.</translation>
    </message>
    <message>
        <source>The new master password is empty. Nothing was changed.</source>
        <translation>Das neue Master-Passwort ist leer. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>The new passwords do not match. Nothing was changed.</source>
        <translation>Die neuen Passwörter stimmen nicht überein. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Changing the master password</source>
        <translation>Das Ändern des Master-Passworts</translation>
    </message>
    <message>
        <source>Changing the master password…</source>
        <translation>Das Master-Passwort wird geändert…</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Too many failed attempts. The vault locks now; App must be restarted.</source>
        <translation>Zu viele Fehlversuche. Der Tresor wird jetzt gesperrt; das Programm muss neu gestartet werden.</translation>
    </message>
    <message>
        <source>The current master password is not correct. Nothing was changed.</source>
        <translation>Das aktuelle Master-Passwort ist falsch. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>Your vault is now sealed under the new master password; %1 fields were re-sealed.</source>
        <translation>Ihr Tresor ist jetzt unter dem neuen Master-Passwort versiegelt; %L1 Felder wurden neu versiegelt.</translation>
    </message>
    <message>
        <source>
%1 fields could not be decrypted with the old master password and were left as they were.</source>
        <translation>
%L1 Felder ließen sich mit dem alten Master-Passwort nicht entschlüsseln und blieben unverändert.</translation>
    </message>
    <message>
        <source>Master Password Changed</source>
        <translation>Master-Passwort geändert</translation>
    </message>
    <message>
        <source>WARNING: DANGEROUS ACTION</source>
        <translation>WARNUNG: GEFÄHRLICHE AKTION</translation>
    </message>
    <message>
        <source>This will PERMANENTLY delete all your stored passwords and your account.
Are you absolutely sure you want to proceed?</source>
        <translation>Dadurch werden alle gespeicherten Passwörter und Ihr Konto ENDGÜLTIG gelöscht.
Sind Sie wirklich sicher, dass Sie fortfahren möchten?</translation>
    </message>
    <message>
        <source>Continue…</source>
        <translation>Weiter…</translation>
    </message>
    <message>
        <source>Keep My Vault</source>
        <translation>Tresor behalten</translation>
    </message>
    <message>
        <source>Wiped</source>
        <translation>Gelöscht</translation>
    </message>
    <message>
        <source>System reset complete. The application will now close.</source>
        <translation>Das Zurücksetzen ist abgeschlossen. Das Programm wird jetzt beendet.</translation>
    </message>
    <message>
        <source>Factory Reset Failed</source>
        <translation>Zurücksetzen fehlgeschlagen</translation>
    </message>
    <message>
        <source>Your data was NOT wiped: &quot;%1&quot; could not be removed (%2).
The vault is unchanged.</source>
        <translation>Ihre Daten wurden NICHT gelöscht: „%1“ ließ sich nicht entfernen (%2).
Der Tresor ist unverändert.</translation>
    </message>
    <message>
        <source>Your data was NOT wiped completely: the vault file was removed, but &quot;%1&quot; could not be removed (%2).
It may still hold old vault data.</source>
        <translation>Ihre Daten wurden NICHT vollständig gelöscht: Die Tresordatei wurde entfernt, aber „%1“ ließ sich nicht entfernen (%2).
Darin können noch alte Tresordaten stehen.</translation>
    </message>
    <message>
        <source>🛡️ Vault Protection</source>
        <translation>🛡️ Tresorschutz</translation>
    </message>
    <message>
        <source>🎨 Personalization</source>
        <translation>🎨 Darstellung</translation>
    </message>
    <message>
        <source>🔑 Account Security</source>
        <translation>🔑 Kontosicherheit</translation>
    </message>
    <message>
        <source>💾 Data Management</source>
        <translation>💾 Datenverwaltung</translation>
    </message>
</context>
<context>
    <name>ShortcutSettings</name>
    <message>
        <source>⌨️ Typing into Other Windows</source>
        <translation>⌨️ Eingabe in andere Fenster</translation>
    </message>
    <message>
        <source>Global auto-type shortcut</source>
        <translation>Globales Tastenkürzel für Auto-Type</translation>
    </message>
    <message>
        <source>Pressed in a sign-in form, it types the credential whose address or service name appears in the window&apos;s title. Ctrl+Shift+V on a row types into the window you came from.</source>
        <translation>In einem Anmeldeformular gedrückt, gibt es die Zugangsdaten ein, deren Adresse oder Dienstname im Fenstertitel steht. Strg+Umschalt+V auf einer Zeile gibt in das Fenster ein, aus dem Sie gekommen sind.</translation>
    </message>
</context>
<context>
    <name>SignInActions</name>
    <message>
        <source>The window to type into did not get the keyboard focus back, so nothing was typed.</source>
        <translation>Das Zielfenster hat den Tastaturfokus nicht zurückerhalten, daher wurde nichts eingegeben.</translation>
    </message>
    <message>
        <source>Reading the record</source>
        <translation>Das Lesen des Eintrags</translation>
    </message>
    <message>
        <source>Record Changed</source>
        <translation>Eintrag geändert</translation>
    </message>
    <message>
        <source>This record was changed or deleted elsewhere; the list has been refreshed.</source>
        <translation>Dieser Eintrag wurde anderswo geändert oder gelöscht; die Liste wurde aktualisiert.</translation>
    </message>
    <message>
        <source>Opening the address</source>
        <translation>Das Öffnen der Adresse</translation>
    </message>
    <message>
        <source>No Address</source>
        <translation>Keine Adresse</translation>
    </message>
    <message>
        <source>This credential has no address (URL) to open.</source>
        <translation>Diese Zugangsdaten haben keine Adresse (URL) zum Öffnen.</translation>
    </message>
    <message>
        <source>Address Not Opened</source>
        <translation>Adresse nicht geöffnet</translation>
    </message>
    <message>
        <source>Only http and https addresses are opened in the browser; this one is not:
%1</source>
        <translation>Im Browser werden nur http- und https-Adressen geöffnet; diese ist keine:
%1</translation>
    </message>
    <message>
        <source>The desktop has no browser that opened the address:
%1</source>
        <translation>Auf dem Desktop gibt es keinen Browser, der die Adresse geöffnet hätte:
%1</translation>
    </message>
    <message>
        <source>Copying the one-time code</source>
        <translation>Das Kopieren des Einmalcodes</translation>
    </message>
    <message>
        <source>This credential has no one-time code.</source>
        <translation>Diese Zugangsdaten haben keinen Einmalcode.</translation>
    </message>
    <message>
        <source>The one-time-code key of this credential gives no code: %1</source>
        <translation>Der Einmalcode-Schlüssel dieser Zugangsdaten ergibt keinen Code: %1</translation>
    </message>
    <message>
        <source>No One-Time Code</source>
        <translation>Kein Einmalcode</translation>
    </message>
    <message>
        <source>Nothing to Type Into</source>
        <translation>Kein Fenster zum Eingeben</translation>
    </message>
    <message>
        <source>No window of another program was active since the vault opened. Switch to the sign-in form, then back here, and try again.</source>
        <translation>Seit dem Öffnen des Tresors war kein Fenster eines anderen Programms aktiv. Wechseln Sie zum Anmeldeformular, dann hierher zurück, und versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>Typing Not Possible</source>
        <translation>Eingabe nicht möglich</translation>
    </message>
    <message>
        <source>Typing into another window is already under way.</source>
        <translation>Es wird bereits in ein anderes Fenster eingegeben.</translation>
    </message>
    <message>
        <source>Typing the credential</source>
        <translation>Das Eingeben der Zugangsdaten</translation>
    </message>
    <message>
        <source>The sequence types {TOTP}, but this credential has no one-time code.</source>
        <translation>Die Sequenz gibt {TOTP} ein, aber diese Zugangsdaten haben keinen Einmalcode.</translation>
    </message>
    <message>
        <source>The Auto-Type line of this credential cannot be typed: %1</source>
        <translation>Die Auto-Type-Zeile dieser Zugangsdaten lässt sich nicht eingeben: %1</translation>
    </message>
    <message>
        <source>Nothing Typed</source>
        <translation>Nichts eingegeben</translation>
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
    <name>VaultActions</name>
    <message>
        <source>Record Changed</source>
        <translation>Eintrag geändert</translation>
    </message>
    <message>
        <source>This record was changed or deleted elsewhere; the list has been refreshed.</source>
        <translation>Dieser Eintrag wurde anderswo geändert oder gelöscht; die Liste wurde aktualisiert.</translation>
    </message>
    <message>
        <source>Reading the record</source>
        <translation>Das Lesen des Eintrags</translation>
    </message>
    <message>
        <source>Copying the password</source>
        <translation>Das Kopieren des Passworts</translation>
    </message>
    <message>
        <source>Security Health Check</source>
        <translation>Sicherheitsprüfung</translation>
    </message>
    <message>
        <source>Vault Health Report</source>
        <translation>Zustandsbericht des Tresors</translation>
    </message>
    <message>
        <source>⚠️ Weak Passwords Found:  %1</source>
        <translation>⚠️ Schwache Passwörter gefunden:  %L1</translation>
    </message>
    <message>
        <source>🔄 Reused Passwords Found: %1</source>
        <translation>🔄 Mehrfach verwendete Passwörter gefunden: %L1</translation>
    </message>
    <message>
        <source>Weak means easy to guess (%1: words, names, dates or keyboard patterns that attackers try first) or too short or of too few kinds of characters (%2).</source>
        <translation>Schwach heißt leicht zu erraten (%L1: Wörter, Namen, Daten oder Tastaturmuster, die Angreifer zuerst ausprobieren) oder zu kurz bzw. aus zu wenigen Zeichenarten (%L2).</translation>
    </message>
    <message>
        <source>Flagged credentials, click one to change it:</source>
        <translation>Markierte Zugangsdaten – klicken Sie auf einen Eintrag, um ihn zu ändern:</translation>
    </message>
    <message>
        <source>We recommend using the integrated Password Generator to replace any flagged credentials and reach &apos;Excellent&apos; status.</source>
        <translation>Wir empfehlen, markierte Zugangsdaten mit dem eingebauten Passwortgenerator zu ersetzen, um den Status „Hervorragend“ zu erreichen.</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Verstanden</translation>
    </message>
    <message>
        <source>The security audit</source>
        <translation>Die Sicherheitsprüfung</translation>
    </message>
    <message>
        <source>Checking the passwords…</source>
        <translation>Die Passwörter werden geprüft…</translation>
    </message>
    <message>
        <source>Opening the record</source>
        <translation>Das Öffnen des Eintrags</translation>
    </message>
    <message>
        <source>Saving the record</source>
        <translation>Das Speichern des Eintrags</translation>
    </message>
    <message>
        <source>Record Changed Elsewhere</source>
        <translation>Eintrag anderswo geändert</translation>
    </message>
    <message>
        <source>%1 was changed elsewhere while you edited it.

Keep Mine saves your version over it; Take Theirs keeps the other version and drops your changes; Cancel goes back to your changes.</source>
        <translation>Der Eintrag %1 wurde anderswo geändert, während Sie ihn bearbeitet haben.

„Meine behalten“ speichert Ihre Fassung darüber; „Andere übernehmen“ behält die andere Fassung und verwirft Ihre Änderungen; „Abbrechen“ führt zu Ihren Änderungen zurück.</translation>
    </message>
    <message>
        <source>%1 was deleted elsewhere while you edited it.

Keep Mine saves your version as a new record; Take Theirs leaves it deleted and drops your changes; Cancel goes back to your changes.</source>
        <translation>Der Eintrag %1 wurde anderswo gelöscht, während Sie ihn bearbeitet haben.

„Meine behalten“ speichert Ihre Fassung als neuen Eintrag; „Andere übernehmen“ lässt ihn gelöscht und verwirft Ihre Änderungen; „Abbrechen“ führt zu Ihren Änderungen zurück.</translation>
    </message>
    <message>
        <source>Keep Mine</source>
        <translation>Meine behalten</translation>
    </message>
    <message>
        <source>Take Theirs</source>
        <translation>Andere übernehmen</translation>
    </message>
    <message>
        <source>Delete Record</source>
        <translation>Eintrag löschen</translation>
    </message>
    <message>
        <source>Delete %1?</source>
        <translation>%1 löschen?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Deleting the record</source>
        <translation>Das Löschen des Eintrags</translation>
    </message>
    <message>
        <source>(no service)</source>
        <translation>(kein Dienst)</translation>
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
    <message>
        <source>CODE</source>
        <translation>CODE</translation>
    </message>
    <message>
        <source>No one-time code</source>
        <translation>Kein Einmalcode</translation>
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
    <message>
        <source>Loading the vault</source>
        <translation>Das Laden des Tresors</translation>
    </message>
    <message>
        <source>Credential Vault</source>
        <translation>Zugangsdaten-Tresor</translation>
    </message>
    <message>
        <source>Protected with military-grade AES-256-GCM encryption. All data stays local.</source>
        <translation>Geschützt mit AES-256-GCM-Verschlüsselung. Alle Daten bleiben auf diesem Gerät.</translation>
    </message>
    <message>
        <source>🔍 Search by title, username, or notes...</source>
        <translation>🔍 Nach Titel, Benutzername oder Notizen suchen…</translation>
    </message>
    <message>
        <source>
Search (Ctrl+F); Escape clears the search; Down goes to the table; Ctrl+C copies the selected record&apos;s password</source>
        <translation>
Suche (Strg+F); Esc leert die Suche; Pfeil nach unten führt in die Tabelle; Strg+C kopiert das Passwort des gewählten Eintrags</translation>
    </message>
    <message>
        <source>🛡️ Audit</source>
        <translation>🛡️ Prüfen</translation>
    </message>
    <message>
        <source>➕ Add New</source>
        <translation>➕ Neu</translation>
    </message>
    <message>
        <source>Add a record (Ctrl+N)</source>
        <translation>Eintrag hinzufügen (Strg+N)</translation>
    </message>
    <message>
        <source>Searching the vault</source>
        <translation>Das Durchsuchen des Tresors</translation>
    </message>
    <message>
        <source>📋 Copy Password	Ctrl+C</source>
        <translation>📋 Passwort kopieren	Strg+C</translation>
    </message>
    <message>
        <source>👤 Copy Account	Ctrl+B</source>
        <translation>👤 Konto kopieren	Strg+B</translation>
    </message>
    <message>
        <source>✏️ Edit Record	Return</source>
        <translation>✏️ Eintrag bearbeiten	Eingabe</translation>
    </message>
    <message>
        <source>🗑️ Delete Record	Delete</source>
        <translation>🗑️ Eintrag löschen	Entf</translation>
    </message>
    <message>
        <source>🌐 Open URL	Ctrl+U</source>
        <translation>🌐 URL öffnen	Strg+U</translation>
    </message>
    <message>
        <source>🔢 Copy One-Time Code	Ctrl+T</source>
        <translation>🔢 Einmalcode kopieren	Strg+T</translation>
    </message>
    <message>
        <source>⌨️ Type into Previous Window	Ctrl+Shift+V</source>
        <translation>⌨️ In vorheriges Fenster eingeben	Strg+Umschalt+V</translation>
    </message>
</context>
<context>
    <name>WipeConfirmDialog</name>
    <message>
        <source>FINAL WARNING</source>
        <translation>LETZTE WARNUNG</translation>
    </message>
    <message>
        <source>Type %1 to confirm destruction.</source>
        <translation>Geben Sie %1 ein, um das Löschen zu bestätigen.</translation>
    </message>
    <message>
        <source>Every stored password, the notes, the settings and the master password are deleted with the vault file. Nothing can bring them back.</source>
        <translation>Alle gespeicherten Passwörter, die Notizen, die Einstellungen und das Master-Passwort werden mit der Tresordatei gelöscht. Nichts kann sie zurückbringen.</translation>
    </message>
    <message>
        <source>Wipe Everything</source>
        <translation>Alles löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>

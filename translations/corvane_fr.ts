<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AuditFindingsModel</name>
    <message>
        <source>(no service)</source>
        <translation>(aucun service)</translation>
    </message>
    <message>
        <source>(no account)</source>
        <translation>(aucun compte)</translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>Current password</source>
        <translation>Mot de passe actuel</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Nouveau mot de passe</translation>
    </message>
    <message>
        <source>Confirm new password</source>
        <translation>Confirmer le nouveau mot de passe</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Vault Error</source>
        <translation>Erreur du coffre-fort</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 a échoué : %2</translation>
    </message>
</context>
<context>
    <name>EstimatorService</name>
    <message>
        <source>guessed in 1 second</source>
        <translation>deviné en 1 seconde</translation>
    </message>
    <message>
        <source>guessed in %1 seconds</source>
        <translation>deviné en %1 secondes</translation>
    </message>
    <message>
        <source>guessed in 1 minute</source>
        <translation>deviné en 1 minute</translation>
    </message>
    <message>
        <source>guessed in %1 minutes</source>
        <translation>deviné en %1 minutes</translation>
    </message>
    <message>
        <source>guessed in 1 hour</source>
        <translation>deviné en 1 heure</translation>
    </message>
    <message>
        <source>guessed in %1 hours</source>
        <translation>deviné en %1 heures</translation>
    </message>
    <message>
        <source>guessed in 1 day</source>
        <translation>deviné en 1 jour</translation>
    </message>
    <message>
        <source>guessed in %1 days</source>
        <translation>deviné en %1 jours</translation>
    </message>
    <message>
        <source>guessed in 1 month</source>
        <translation>deviné en 1 mois</translation>
    </message>
    <message>
        <source>guessed in %1 months</source>
        <translation>deviné en %1 mois</translation>
    </message>
    <message>
        <source>would take 1 year to guess offline</source>
        <translation>il faudrait 1 an pour le deviner hors ligne</translation>
    </message>
    <message>
        <source>would take %1 years to guess offline</source>
        <translation>il faudrait %1 ans pour le deviner hors ligne</translation>
    </message>
    <message>
        <source>guessed in less than a second</source>
        <translation>deviné en moins d’une seconde</translation>
    </message>
    <message>
        <source>would take centuries to guess offline</source>
        <translation>il faudrait des siècles pour le deviner hors ligne</translation>
    </message>
</context>
<context>
    <name>GeneratorView</name>
    <message>
        <source>Copy password</source>
        <translation>Copier le mot de passe</translation>
    </message>
    <message>
        <source>Copy the password (Ctrl+Shift+C)</source>
        <translation>Copier le mot de passe (Ctrl+Maj+C)</translation>
    </message>
    <message>
        <source>Generated password</source>
        <translation>Mot de passe généré</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Robustesse</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Password Length</source>
        <translation>Longueur du mot de passe</translation>
    </message>
    <message>
        <source>Upper-case letters</source>
        <translation>Lettres majuscules</translation>
    </message>
    <message>
        <source>Lower-case letters</source>
        <translation>Lettres minuscules</translation>
    </message>
    <message>
        <source>Digits</source>
        <translation>Chiffres</translation>
    </message>
    <message>
        <source>Symbols</source>
        <translation>Symboles</translation>
    </message>
    <message>
        <source>Generate New Password</source>
        <translation>Générer un nouveau mot de passe</translation>
    </message>
    <message>
        <source>Generate a new password (Ctrl+G)</source>
        <translation>Générer un nouveau mot de passe (Ctrl+G)</translation>
    </message>
    <message>
        <source>Words</source>
        <translation>Mots</translation>
    </message>
    <message>
        <source>Separator</source>
        <translation>Séparateur</translation>
    </message>
    <message>
        <source>%1, %2 % of the bar</source>
        <translation>%1, %2 % de la barre</translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>History of %1</source>
        <translation>Historique de %1</translation>
    </message>
    <message>
        <source>Earlier versions</source>
        <translation>Versions antérieures</translation>
    </message>
    <message>
        <source>Replaced</source>
        <translation>Remplacée</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Compte</translation>
    </message>
    <message>
        <source>Reading the history</source>
        <translation>La lecture de l’historique</translation>
    </message>
    <message>
        <source>This credential has no earlier versions.</source>
        <translation>Ces identifiants n’ont pas de versions antérieures.</translation>
    </message>
    <message>
        <source>Newest first. Restoring keeps the current version in history.</source>
        <translation>Les plus récentes d’abord. La restauration conserve la version actuelle dans l’historique.</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurer</translation>
    </message>
    <message>
        <source>Copy password</source>
        <translation>Copier le mot de passe</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Restoring a version</source>
        <translation>La restauration d’une version</translation>
    </message>
    <message>
        <source>The credential was changed elsewhere meanwhile; nothing was restored.</source>
        <translation>Les identifiants ont été modifiés ailleurs entre-temps ; rien n’a été restauré.</translation>
    </message>
    <message>
        <source>Copying the password</source>
        <translation>La copie du mot de passe</translation>
    </message>
    <message>
        <source>That version&apos;s password cannot be decrypted.</source>
        <translation>Le mot de passe de cette version ne peut pas être déchiffré.</translation>
    </message>
    <message>
        <source>Password of %1 copied. It will auto-clear in %2s.</source>
        <translation>Mot de passe de %1 copié. Il sera effacé automatiquement dans %2 s.</translation>
    </message>
</context>
<context>
    <name>ItemDialog</name>
    <message>
        <source>Hide password</source>
        <translation>Masquer le mot de passe</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Afficher le mot de passe</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Generate a new password</source>
        <translation>Générer un nouveau mot de passe</translation>
    </message>
</context>
<context>
    <name>KeePassImportDialog</name>
    <message>
        <source>Open KeePass Database</source>
        <translation>Ouvrir une base KeePass</translation>
    </message>
    <message>
        <source>Import KeePass XML</source>
        <translation>Importer un fichier XML KeePass</translation>
    </message>
    <message>
        <source>The password and, if the database has one, the key file that open it in KeePass. Leave the password empty for a database that opens with its key file alone.</source>
        <translation>Le mot de passe et, si la base en a un, le fichier clé qui l’ouvrent dans KeePass. Laissez le mot de passe vide pour une base qui s’ouvre avec son seul fichier clé.</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation>Parcourir…</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Key file</source>
        <translation>Fichier clé</translation>
    </message>
    <message>
        <source>Bring in the Recycle Bin&apos;s entries, marked</source>
        <translation>Reprendre les entrées de la corbeille, marquées</translation>
    </message>
    <message>
        <source>Bring in expired entries, marked</source>
        <translation>Reprendre les entrées expirées, marquées</translation>
    </message>
    <message>
        <source>A mark is a line at the end of the notes: &quot;Recycle Bin: yes&quot; or &quot;Expired:&quot; and the date.</source>
        <translation>Une marque est une ligne à la fin des notes : « Recycle Bin: yes » ou « Expired: » suivi de la date.</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importer</translation>
    </message>
    <message>
        <source>Key File</source>
        <translation>Fichier clé</translation>
    </message>
    <message>
        <source>Key files (*.keyx *.key);;All files (*)</source>
        <translation>Fichiers clés (*.keyx *.key);;Tous les fichiers (*)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Vault</source>
        <translation>Coffre-fort</translation>
    </message>
    <message>
        <source>Generator</source>
        <translation>Générateur</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Déconnexion</translation>
    </message>
    <message>
        <source>Lock the vault (Ctrl+L)</source>
        <translation>Verrouiller le coffre-fort (Ctrl+L)</translation>
    </message>
    <message>
        <source>Show the vault (Ctrl+1)</source>
        <translation>Afficher le coffre-fort (Ctrl+1)</translation>
    </message>
    <message>
        <source>Show the generator (Ctrl+2)</source>
        <translation>Afficher le générateur (Ctrl+2)</translation>
    </message>
    <message>
        <source>Show the settings (Ctrl+3)</source>
        <translation>Afficher les paramètres (Ctrl+3)</translation>
    </message>
</context>
<context>
    <name>PasswordField</name>
    <message>
        <source>Hide password</source>
        <translation>Masquer le mot de passe</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Afficher le mot de passe</translation>
    </message>
</context>
<context>
    <name>RowActionsDelegate</name>
    <message>
        <source>Copy password (Ctrl+C)</source>
        <translation>Copier le mot de passe (Ctrl+C)</translation>
    </message>
    <message>
        <source>Edit (Return)</source>
        <translation>Modifier (Entrée)</translation>
    </message>
    <message>
        <source>Delete (Delete)</source>
        <translation>Supprimer (Suppr)</translation>
    </message>
    <message>
        <source>Copy password of %1</source>
        <translation>Copier le mot de passe de %1</translation>
    </message>
    <message>
        <source>Edit %1</source>
        <translation>Modifier %1</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>Supprimer %1</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Interface Theme</source>
        <translation>Thème de l’interface</translation>
    </message>
</context>
<context>
    <name>StrengthMeter</name>
    <message>
        <source>Password strength</source>
        <translation>Robustesse du mot de passe</translation>
    </message>
    <message>
        <source>Estimated %1 bits: %2</source>
        <translation>Estimation : %1 bits, %2</translation>
    </message>
</context>
<context>
    <name>TransferFlow</name>
    <message>
        <source>1 entry</source>
        <translation>1 entrée</translation>
    </message>
    <message>
        <source>%1 entries</source>
        <translation>%L1 entrées</translation>
    </message>
    <message>
        <source>was</source>
        <comment>… left out</comment>
        <translation>a été écartée</translation>
    </message>
    <message>
        <source>were</source>
        <comment>… left out</comment>
        <translation>ont été écartées</translation>
    </message>
    <message>
        <source>was</source>
        <comment>… brought in</comment>
        <translation>a été reprise</translation>
    </message>
    <message>
        <source>were</source>
        <comment>… brought in</comment>
        <translation>ont été reprises</translation>
    </message>
    <message>
        <source>
  and %1 more</source>
        <translation>
  et %L1 de plus</translation>
    </message>
    <message>
        <source>%1 credentials were added; %2 already present were skipped.</source>
        <translation>%L1 identifiants ont été ajoutés ; %L2 déjà présents ont été ignorés.</translation>
    </message>
    <message>
        <source>
%1 of the other manager&apos;s Recycle Bin %2 left out.</source>
        <translation>
%1 de la corbeille de l’autre gestionnaire %2.</translation>
    </message>
    <message>
        <source>
%1 of the Recycle Bin %2 brought in, marked &quot;Recycle Bin: yes&quot; in the notes.</source>
        <translation>
%1 de la corbeille %2, marquées « Recycle Bin: yes » dans les notes.</translation>
    </message>
    <message>
        <source>
%1 past their expiry %2 left out.</source>
        <translation>
%1 expirées %2.</translation>
    </message>
    <message>
        <source>
%1 past their expiry %2 brought in, marked &quot;Expired: …&quot; in the notes.</source>
        <translation>
%1 expirées %2, marquées « Expired: … » dans les notes.</translation>
    </message>
    <message>
        <source>
%1 credentials of the other vault could not be decrypted and were left out.</source>
        <translation>
%L1 identifiants de l’autre coffre-fort n’ont pas pu être déchiffrés et ont été écartés.</translation>
    </message>
    <message>
        <source>
%1 rows were too large and were left out:</source>
        <translation>
%L1 lignes étaient trop grandes et ont été écartées :</translation>
    </message>
    <message>
        <source>
%1 attached files cannot be kept in the vault and were left behind; keep them elsewhere:</source>
        <translation>
%L1 fichiers joints ne peuvent pas être conservés dans le coffre-fort et ont été laissés de côté ; conservez-les ailleurs :</translation>
    </message>
    <message>
        <source>The import</source>
        <translation>L’importation</translation>
    </message>
    <message>
        <source>Costly Master Password Check</source>
        <translation>Vérification coûteuse du mot de passe maître</translation>
    </message>
    <message>
        <source>

Check its master password anyway?</source>
        <translation>

Vérifier quand même son mot de passe maître ?</translation>
    </message>
    <message>
        <source>Merge Vault</source>
        <translation>Fusionner un coffre-fort</translation>
    </message>
    <message>
        <source>Master password of &quot;%1&quot;:</source>
        <translation>Mot de passe maître de « %1 » :</translation>
    </message>
    <message>
        <source>There is no key file at &quot;%1&quot;.</source>
        <translation>Il n’y a pas de fichier clé à l’emplacement « %1 ».</translation>
    </message>
    <message>
        <source>Opening the KeePass database</source>
        <translation>L’ouverture de la base KeePass</translation>
    </message>
    <message>
        <source>Opening the KeePass database…</source>
        <translation>Ouverture de la base KeePass…</translation>
    </message>
    <message>
        <source>The password or key file is not correct. Try again.</source>
        <translation>Le mot de passe ou le fichier clé est incorrect. Réessayez.</translation>
    </message>
    <message>
        <source>Import Credentials</source>
        <translation>Importer des identifiants</translation>
    </message>
    <message>
        <source>KeePass databases, XML and CSV exports, vault files (*.kdbx *.xml *.csv *.db);;All files (*)</source>
        <translation>Bases KeePass, exports XML et CSV, fichiers de coffre-fort (*.kdbx *.xml *.csv *.db);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Not Imported</source>
        <translation>Non importé</translation>
    </message>
    <message>
        <source>Importing credentials…</source>
        <translation>Importation des identifiants…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importer</translation>
    </message>
    <message>
        <source>Import Complete</source>
        <translation>Importation terminée</translation>
    </message>
    <message>
        <source>Export in Plain Text</source>
        <translation>Exportation en texte clair</translation>
    </message>
    <message>
        <source>

Export anyway?</source>
        <translation>

Exporter quand même ?</translation>
    </message>
    <message>
        <source>Prefix cells that start with =, +, - or @ with &apos; (for spreadsheets)</source>
        <translation>Préfixer de &apos; les cellules qui commencent par =, +, - ou @ (pour les tableurs)</translation>
    </message>
    <message>
        <source>Export Credentials</source>
        <translation>Exporter les identifiants</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>The export</source>
        <translation>L’exportation</translation>
    </message>
    <message>
        <source>%1 credentials were written to &quot;%2&quot;.</source>
        <translation>%L1 identifiants ont été écrits dans « %2 ».</translation>
    </message>
    <message>
        <source>%1 cells that start like a spreadsheet formula were prefixed with &apos;.</source>
        <translation>%L1 cellules qui commencent comme une formule de tableur ont été préfixées de &apos;.</translation>
    </message>
    <message>
        <source>%1 cells start like a spreadsheet formula (=, +, - or @) and were written exactly; a spreadsheet opening the file may run them.</source>
        <translation>%L1 cellules commencent comme une formule de tableur (=, +, - ou @) et ont été écrites telles quelles ; un tableur qui ouvre le fichier pourrait les exécuter.</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>Exportation terminée</translation>
    </message>
    <message>
        <source>Export Incomplete</source>
        <translation>Exportation incomplète</translation>
    </message>
    <message>
        <source>
%1 could not be decrypted and were left out: %2</source>
        <translation>
%L1 n’ont pas pu être déchiffrés et ont été écartés : %2</translation>
    </message>
    <message>
        <source>Back Up the Vault</source>
        <translation>Sauvegarder le coffre-fort</translation>
    </message>
    <message>
        <source>Vault files (*.db)</source>
        <translation>Fichiers de coffre-fort (*.db)</translation>
    </message>
    <message>
        <source>The backup</source>
        <translation>La sauvegarde</translation>
    </message>
    <message>
        <source>The vault was copied to &quot;%1&quot;. It opens with the same master password.</source>
        <translation>Le coffre-fort a été copié dans « %1 ». Il s’ouvre avec le même mot de passe maître.</translation>
    </message>
    <message>
        <source>
%1 fields do not decrypt with the current master password; they were copied as they are.</source>
        <translation>
%L1 champs ne se déchiffrent pas avec le mot de passe maître actuel ; ils ont été copiés tels quels.</translation>
    </message>
    <message>
        <source>Backup Complete</source>
        <translation>Sauvegarde terminée</translation>
    </message>
    <message>
        <source>
%1 earlier versions of entries came in as their history (the History button of a credential shows it).</source>
        <translation>
%L1 versions antérieures d’entrées ont été reprises comme leur historique (le bouton « Historique » des identifiants l’affiche).</translation>
    </message>
</context>
<context>
    <name>VaultTableModel</name>
    <message>
        <source>SERVICE</source>
        <translation>SERVICE</translation>
    </message>
    <message>
        <source>ACCOUNT</source>
        <translation>COMPTE</translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation>MOT DE PASSE</translation>
    </message>
    <message>
        <source>ACTIONS</source>
        <translation>ACTIONS</translation>
    </message>
    <message>
        <source>Password hidden</source>
        <translation>Mot de passe masqué</translation>
    </message>
    <message>
        <source>Ctrl+C copies the password, Return edits, Delete deletes</source>
        <translation>Ctrl+C copie le mot de passe, Entrée modifie, Suppr supprime</translation>
    </message>
</context>
<context>
    <name>VaultView</name>
    <message>
        <source>Search</source>
        <translation>Recherche</translation>
    </message>
    <message>
        <source>Search by title, username, or notes. Ctrl+F comes here; Escape clears the search.</source>
        <translation>Rechercher par titre, nom d’utilisateur ou notes. Ctrl+F mène ici ; Échap efface la recherche.</translation>
    </message>
    <message>
        <source>Audit</source>
        <translation>Bilan</translation>
    </message>
    <message>
        <source>Find weak and reused passwords</source>
        <translation>Trouver les mots de passe faibles et réutilisés</translation>
    </message>
    <message>
        <source>Add New</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>Credentials</source>
        <translation>Identifiants</translation>
    </message>
    <message>
        <source>Ctrl+C copies the selected record&apos;s password, Ctrl+B its account; Return edits it, Delete deletes it.</source>
        <translation>Ctrl+C copie le mot de passe de l’entrée sélectionnée, Ctrl+B son compte ; Entrée la modifie, Suppr la supprime.</translation>
    </message>
</context>
</TS>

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
    <name>AutoTypeChooser</name>
    <message>
        <source>Choose a Credential</source>
        <translation>Choisir des identifiants</translation>
    </message>
    <message>
        <source>Several credentials fit “%1”. Which one should be typed?</source>
        <translation>Plusieurs identifiants correspondent à « %1 ». Lesquels faut-il saisir ?</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Saisir</translation>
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
    <message>
        <source>Change Master Password</source>
        <translation>Changer le mot de passe maître</translation>
    </message>
    <message>
        <source>Every stored password and note is sealed again under the new master password. There is no way back to the old one.</source>
        <translation>Chaque mot de passe et chaque note enregistrés sont de nouveau scellés sous le nouveau mot de passe maître. Impossible de revenir à l’ancien.</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>Changer le mot de passe</translation>
    </message>
</context>
<context>
    <name>CopyNotice</name>
    <message>
        <source>Account copied</source>
        <translation>Compte copié</translation>
    </message>
    <message>
        <source>Account of %1 copied</source>
        <translation>Compte de %1 copié</translation>
    </message>
    <message>
        <source>Password copied — clears in %1 s</source>
        <translation>Mot de passe copié — effacé dans %1 s</translation>
    </message>
    <message>
        <source>Password of %1 copied — clears in %2 s</source>
        <translation>Mot de passe de %1 copié — effacé dans %2 s</translation>
    </message>
    <message>
        <source>One-time code copied — clears in %1 s</source>
        <translation>Code à usage unique copié — effacé dans %1 s</translation>
    </message>
    <message>
        <source>One-time code of %1 copied — clears in %2 s</source>
        <translation>Code à usage unique de %1 copié — effacé dans %2 s</translation>
    </message>
</context>
<context>
    <name>CorvaneApp</name>
    <message>
        <source>Opening the vault file &quot;%1&quot;</source>
        <translation>L’ouverture du fichier de coffre-fort « %1 »</translation>
    </message>
    <message>
        <source>The vault locked while a record was being edited; that change was not saved.</source>
        <translation>Le coffre-fort s’est verrouillé pendant la modification d’une entrée ; cette modification n’a pas été enregistrée.</translation>
    </message>
    <message>
        <source>Unlocking the vault</source>
        <translation>Le déverrouillage du coffre-fort</translation>
    </message>
    <message>
        <source>Keeping the vault&apos;s journal out of Syncthing</source>
        <translation>L’exclusion du journal du coffre-fort de Syncthing</translation>
    </message>
    <message>
        <source>Added this vault&apos;s journal files to .stignore, so Syncthing never carries them half written.</source>
        <translation>Les fichiers journaux de ce coffre-fort ont été ajoutés à .stignore, afin que Syncthing ne les transfère jamais à moitié écrits.</translation>
    </message>
    <message>
        <source>Looking for conflict copies</source>
        <translation>La recherche de copies en conflit</translation>
    </message>
    <message>
        <source>Merging a conflict copy</source>
        <translation>La fusion d’une copie en conflit</translation>
    </message>
    <message>
        <source>The copy from %1 is sealed under another master password, changed on another machine. Type that password once to merge it:</source>
        <translation>La copie provenant de %1 est scellée sous un autre mot de passe maître, modifié sur une autre machine. Saisissez ce mot de passe une fois pour la fusionner :</translation>
    </message>
    <message>
        <source>Checking the copy&apos;s master password…</source>
        <translation>Vérification du mot de passe maître de la copie…</translation>
    </message>
    <message>
        <source>Merged the copy from %1: %2</source>
        <translation>Copie provenant de %1 fusionnée : %2</translation>
    </message>
    <message>
        <source>Reading the vault file</source>
        <translation>La lecture du fichier du coffre-fort</translation>
    </message>
    <message>
        <source>The vault file was replaced</source>
        <translation>Le fichier du coffre-fort a été remplacé</translation>
    </message>
    <message>
        <source>A sync tool replaced the vault file with a copy from another machine, sealed under the master password changed there. Type that password to go on; Cancel locks the vault.</source>
        <translation>Un outil de synchronisation a remplacé le fichier du coffre-fort par une copie provenant d’une autre machine, scellée sous le mot de passe maître modifié là-bas. Saisissez ce mot de passe pour continuer ; « Annuler » verrouille le coffre-fort.</translation>
    </message>
    <message>
        <source>The vault file was replaced by a copy under another master password, changed on another machine: unlock with that one.</source>
        <translation>Le fichier du coffre-fort a été remplacé par une copie sous un autre mot de passe maître, modifié sur une autre machine : déverrouillez avec celui-ci.</translation>
    </message>
    <message>
        <source>Checking the master password…</source>
        <translation>Vérification du mot de passe maître…</translation>
    </message>
    <message>
        <source>Opening the replaced vault file</source>
        <translation>L’ouverture du fichier de coffre-fort remplacé</translation>
    </message>
    <message>
        <source>The vault file from another machine is open; its master password, changed there, is now in force.</source>
        <translation>Le fichier du coffre-fort provenant de l’autre machine est ouvert ; son mot de passe maître, modifié là-bas, est désormais en vigueur.</translation>
    </message>
    <message>
        <source>The last action</source>
        <translation>La dernière action</translation>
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
    <message>
        <source>Password Generator</source>
        <translation>Générateur de mots de passe</translation>
    </message>
    <message>
        <source>Create cryptographically strong passwords locally using random selection.</source>
        <translation>Créez localement des mots de passe cryptographiquement robustes par tirage aléatoire.</translation>
    </message>
    <message>
        <source>Characters</source>
        <translation>Caractères</translation>
    </message>
    <message>
        <source>Passphrase</source>
        <translation>Phrase de passe</translation>
    </message>
    <message>
        <source>The separator must not be empty or hold a letter.</source>
        <translation>Le séparateur ne doit être ni vide ni contenir de lettre.</translation>
    </message>
    <message>
        <source>Entropy: %1 bits (%2 words × log2 7776)</source>
        <translation>Entropie : %L1 bits (%2 mots × log2 7776)</translation>
    </message>
    <message>
        <source>Generating a password</source>
        <translation>La génération d’un mot de passe</translation>
    </message>
    <message>
        <source>Strength: </source>
        <translation>Robustesse : </translation>
    </message>
    <message>
        <source>Copying the password</source>
        <translation>La copie du mot de passe</translation>
    </message>
    <message>
        <source>Weak</source>
        <translation>Faible</translation>
    </message>
    <message>
        <source>Fair</source>
        <translation>Moyen</translation>
    </message>
    <message>
        <source>Good</source>
        <translation>Bon</translation>
    </message>
    <message>
        <source>Strong</source>
        <translation>Fort</translation>
    </message>
    <message>
        <source>Very Strong</source>
        <translation>Très fort</translation>
    </message>
    <message>
        <source>Excellent</source>
        <translation>Excellent</translation>
    </message>
    <message>
        <source>📋 Copy</source>
        <translation>📋 Copier</translation>
    </message>
    <message>
        <source>🔄 Generate New Password</source>
        <translation>🔄 Générer un nouveau mot de passe</translation>
    </message>
</context>
<context>
    <name>GlobalAutoType</name>
    <message>
        <source>“%1” is not one key combination.</source>
        <translation>« %1 » n’est pas une combinaison de touches unique.</translation>
    </message>
    <message>
        <source>Typing Not Possible</source>
        <translation>Saisie impossible</translation>
    </message>
    <message>
        <source>Finding the credential</source>
        <translation>La recherche des identifiants</translation>
    </message>
    <message>
        <source>No Credential Fits</source>
        <translation>Aucun identifiant ne correspond</translation>
    </message>
    <message>
        <source>No credential&apos;s service name or address appears in the window title “%1”.</source>
        <translation>Ni le nom de service ni l’adresse d’aucun identifiant n’apparaît dans le titre de fenêtre « %1 ».</translation>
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
    <message>
        <source>Credential Details</source>
        <translation>Détails des identifiants</translation>
    </message>
    <message>
        <source>Manage Record</source>
        <translation>Gérer l’entrée</translation>
    </message>
    <message>
        <source>Show or hide the password</source>
        <translation>Afficher ou masquer le mot de passe</translation>
    </message>
    <message>
        <source>Generate a new password (Ctrl+G)</source>
        <translation>Générer un nouveau mot de passe (Ctrl+G)</translation>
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
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>The password and the notes are encrypted (AES-256-GCM) with a key made from your master password; the service and the account are stored as they are, readable in the vault file.</source>
        <translation>Le mot de passe et les notes sont chiffrés (AES-256-GCM) avec une clé tirée de votre mot de passe maître ; le service et le compte sont enregistrés tels quels, lisibles dans le fichier du coffre-fort.</translation>
    </message>
    <message>
        <source>Save Record</source>
        <translation>Enregistrer l’entrée</translation>
    </message>
    <message>
        <source>Save (Return, or Ctrl+Return from the notes)</source>
        <translation>Enregistrer (Entrée, ou Ctrl+Entrée depuis les notes)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
    <message>
        <source>%L1 characters, too long to edit here. Saving keeps the whole text.</source>
        <translation>%L1 caractères, trop long pour être modifié ici. L’enregistrement conserve le texte entier.</translation>
    </message>
    <message>
        <source>Return starts a new line; Ctrl+Return saves; Tab moves on</source>
        <translation>Entrée commence une nouvelle ligne ; Ctrl+Entrée enregistre ; Tab passe au suivant</translation>
    </message>
    <message>
        <source>Generating a password</source>
        <translation>La génération d’un mot de passe</translation>
    </message>
    <message>
        <source>Discard Changes</source>
        <translation>Abandonner les modifications</translation>
    </message>
    <message>
        <source>Discard the changes you made to this record?</source>
        <translation>Abandonner les modifications apportées à cette entrée ?</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Abandonner</translation>
    </message>
    <message>
        <source>Keep Editing</source>
        <translation>Continuer la modification</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>One-time code</source>
        <translation>Code à usage unique</translation>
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
    <name>LoginView</name>
    <message>
        <source>Reading the vault</source>
        <translation>La lecture du coffre-fort</translation>
    </message>
    <message>
        <source>Initialize Vault</source>
        <translation>Initialiser le coffre-fort</translation>
    </message>
    <message>
        <source>Create a strong master password to start.</source>
        <translation>Créez un mot de passe maître robuste pour commencer.</translation>
    </message>
    <message>
        <source>The most secure vault for your digital life.</source>
        <translation>Le coffre-fort le plus sûr pour votre vie numérique.</translation>
    </message>
    <message>
        <source>New Master Password</source>
        <translation>Nouveau mot de passe maître</translation>
    </message>
    <message>
        <source>Enter Master Password</source>
        <translation>Saisissez le mot de passe maître</translation>
    </message>
    <message>
        <source>Confirm Master Password</source>
        <translation>Confirmez le mot de passe maître</translation>
    </message>
    <message>
        <source>Create Secure Vault</source>
        <translation>Créer le coffre-fort sécurisé</translation>
    </message>
    <message>
        <source>Unlock Vault</source>
        <translation>Déverrouiller le coffre-fort</translation>
    </message>
    <message>
        <source>Too many failed attempts. App must be restarted.</source>
        <translation>Trop de tentatives échouées. L’application doit être redémarrée.</translation>
    </message>
    <message>
        <source>Weak Master Password</source>
        <translation>Mot de passe maître faible</translation>
    </message>
    <message>
        <source>This master password could be guessed quickly. Anyone who copies vault.db can try guesses offline. Use it anyway?</source>
        <translation>Ce mot de passe maître pourrait être deviné rapidement. Quiconque copie vault.db peut essayer des combinaisons hors ligne. L’utiliser quand même ?</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>No vault was found. Restart Corvane Pro to create a new one.</source>
        <translation>Aucun coffre-fort n’a été trouvé. Redémarrez Corvane Pro pour en créer un nouveau.</translation>
    </message>
    <message>
        <source>Passwords do not match</source>
        <translation>Les mots de passe ne correspondent pas</translation>
    </message>
    <message>
        <source>Creating…</source>
        <translation>Création…</translation>
    </message>
    <message>
        <source>Unlocking…</source>
        <translation>Déverrouillage…</translation>
    </message>
    <message>
        <source>Creating the vault</source>
        <translation>La création du coffre-fort</translation>
    </message>
    <message>
        <source>Unlocking the vault</source>
        <translation>Le déverrouillage du coffre-fort</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Verrouillé</translation>
    </message>
    <message>
        <source>Invalid Master Password. %1 attempts remaining.</source>
        <translation>Mot de passe maître incorrect. Tentatives restantes : %1.</translation>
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
    <name>OneTimeCodeField</name>
    <message>
        <source>otpauth://… or a Base32 key</source>
        <translation>otpauth://… ou une clé Base32</translation>
    </message>
    <message>
        <source>Show the key</source>
        <translation>Afficher la clé</translation>
    </message>
    <message>
        <source>Read QR code…</source>
        <translation>Lire un code QR…</translation>
    </message>
    <message>
        <source>From a picture file…</source>
        <translation>Depuis un fichier image…</translation>
    </message>
    <message>
        <source>Read QR Code</source>
        <translation>Lire un code QR</translation>
    </message>
    <message>
        <source>Pictures (*.png *.jpg *.jpeg *.bmp *.gif)</source>
        <translation>Images (*.png *.jpg *.jpeg *.bmp *.gif)</translation>
    </message>
    <message>
        <source>From a part of the screen…</source>
        <translation>Depuis une partie de l’écran…</translation>
    </message>
    <message>
        <source>Code %1 · %2 s left</source>
        <translation>Code %1 · encore %2 s</translation>
    </message>
    <message>
        <source>Reading the picture</source>
        <translation>La lecture de l’image</translation>
    </message>
    <message>
        <source>Reading the screen</source>
        <translation>La lecture de l’écran</translation>
    </message>
    <message>
        <source>No One-Time Code</source>
        <translation>Aucun code à usage unique</translation>
    </message>
    <message>
        <source>%1 gave no one-time-code key: %2</source>
        <translation>%1 n’a fourni aucune clé de code à usage unique : %2</translation>
    </message>
    <message>
        <source>One-time code key</source>
        <translation>Clé de code à usage unique</translation>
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
    <message>
        <source>Show or hide the password</source>
        <translation>Afficher ou masquer le mot de passe</translation>
    </message>
    <message>
        <source>⇪ Caps Lock is on</source>
        <translation>⇪ Le verrouillage des majuscules est activé</translation>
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
    <name>ScreenRegionPicker</name>
    <message>
        <source>Choose the QR Code</source>
        <translation>Choisir le code QR</translation>
    </message>
    <message>
        <source>Drag around the QR code; Escape cancels</source>
        <translation>Tracez un cadre autour du code QR ; Échap annule</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Interface Theme</source>
        <translation>Thème de l’interface</translation>
    </message>
    <message>
        <source>Security Control Center</source>
        <translation>Centre de contrôle de la sécurité</translation>
    </message>
    <message>
        <source>Manage your vault&apos;s security protocols and interface preferences.</source>
        <translation>Gérez les règles de sécurité de votre coffre-fort et les préférences de l’interface.</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>Locks the vault and wipes memory keys after a set period of idle time.</source>
        <translation>Verrouille le coffre-fort et efface les clés de la mémoire après une période d’inactivité définie.</translation>
    </message>
    <message>
        <source>Auto-Lock Inactivity Limit</source>
        <translation>Verrouillage automatique après inactivité</translation>
    </message>
    <message>
        <source> sec</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Clipboard Clearing Delay</source>
        <translation>Délai d’effacement du presse-papiers</translation>
    </message>
    <message>
        <source>Removes copied passwords from your clipboard to prevent accidental leakage.</source>
        <translation>Retire les mots de passe copiés du presse-papiers pour éviter toute fuite accidentelle.</translation>
    </message>
    <message>
        <source>Dark (Pro)</source>
        <translation>Sombre (Pro)</translation>
    </message>
    <message>
        <source>Light (Standard)</source>
        <translation>Clair (Standard)</translation>
    </message>
    <message>
        <source>Modify your master credentials or update your login protocols.</source>
        <translation>Modifiez vos identifiants maîtres ou mettez à jour vos règles de connexion.</translation>
    </message>
    <message>
        <source>Change Master Password</source>
        <translation>Changer le mot de passe maître</translation>
    </message>
    <message>
        <source>Database Location: </source>
        <translation>Emplacement de la base de données : </translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>Importer…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exporter…</translation>
    </message>
    <message>
        <source>Back Up…</source>
        <translation>Sauvegarder…</translation>
    </message>
    <message>
        <source>Factory Reset (Wipe All Data)</source>
        <translation>Réinitialisation complète (effacer toutes les données)</translation>
    </message>
    <message>
        <source>Apply Configuration Changes</source>
        <translation>Appliquer les modifications</translation>
    </message>
    <message>
        <source>⚠ Not applied yet: %1. Apply them, or change them back.</source>
        <translation>⚠ Pas encore appliqué : %1. Appliquez les modifications ou annulez-les.</translation>
    </message>
    <message>
        <source>Unapplied Settings</source>
        <translation>Paramètres non appliqués</translation>
    </message>
    <message>
        <source>You changed %1 without applying it. Apply the change now, or put back what is in force?</source>
        <translation>Vous avez modifié %1 sans l’appliquer. Appliquer la modification maintenant, ou rétablir la valeur en vigueur ?</translation>
    </message>
    <message>
        <source>Put Back</source>
        <translation>Rétablir</translation>
    </message>
    <message>
        <source>Saving the settings</source>
        <translation>L’enregistrement des paramètres</translation>
    </message>
    <message>
        <source>Settings Not Saved</source>
        <translation>Paramètres non enregistrés</translation>
    </message>
    <message>
        <source>Your preferences apply until the vault locks, but this vault has no settings record to keep them in. The next unlock starts from the defaults again.</source>
        <translation>Vos préférences s’appliquent jusqu’au verrouillage du coffre-fort, mais ce coffre-fort n’a pas d’enregistrement de paramètres pour les conserver. Le prochain déverrouillage repartira des valeurs par défaut.</translation>
    </message>
    <message>
        <source>Safe</source>
        <translation>Enregistré</translation>
    </message>
    <message>
        <source>Your preferences have been saved successfully.</source>
        <translation>Vos préférences ont bien été enregistrées.</translation>
    </message>
    <message>
        <source>The new master password is empty. Nothing was changed.</source>
        <translation>Le nouveau mot de passe maître est vide. Rien n’a été modifié.</translation>
    </message>
    <message>
        <source>The new passwords do not match. Nothing was changed.</source>
        <translation>Les nouveaux mots de passe ne correspondent pas. Rien n’a été modifié.</translation>
    </message>
    <message>
        <source>Changing the master password</source>
        <translation>Le changement du mot de passe maître</translation>
    </message>
    <message>
        <source>Changing the master password…</source>
        <translation>Changement du mot de passe maître…</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Verrouillé</translation>
    </message>
    <message>
        <source>Too many failed attempts. The vault locks now; App must be restarted.</source>
        <translation>Trop de tentatives échouées. Le coffre-fort se verrouille maintenant ; l’application doit être redémarrée.</translation>
    </message>
    <message>
        <source>The current master password is not correct. Nothing was changed.</source>
        <translation>Le mot de passe maître actuel est incorrect. Rien n’a été modifié.</translation>
    </message>
    <message>
        <source>Your vault is now sealed under the new master password; %1 fields were re-sealed.</source>
        <translation>Votre coffre-fort est désormais scellé sous le nouveau mot de passe maître ; %L1 champs ont été scellés de nouveau.</translation>
    </message>
    <message>
        <source>
%1 fields could not be decrypted with the old master password and were left as they were.</source>
        <translation>
%L1 champs n’ont pas pu être déchiffrés avec l’ancien mot de passe maître et ont été laissés tels quels.</translation>
    </message>
    <message>
        <source>Master Password Changed</source>
        <translation>Mot de passe maître changé</translation>
    </message>
    <message>
        <source>WARNING: DANGEROUS ACTION</source>
        <translation>ATTENTION : ACTION DANGEREUSE</translation>
    </message>
    <message>
        <source>This will PERMANENTLY delete all your stored passwords and your account.
Are you absolutely sure you want to proceed?</source>
        <translation>Cette action supprimera DÉFINITIVEMENT tous vos mots de passe enregistrés et votre compte.
Êtes-vous absolument sûr de vouloir continuer ?</translation>
    </message>
    <message>
        <source>Continue…</source>
        <translation>Continuer…</translation>
    </message>
    <message>
        <source>Keep My Vault</source>
        <translation>Garder mon coffre-fort</translation>
    </message>
    <message>
        <source>Wiped</source>
        <translation>Effacé</translation>
    </message>
    <message>
        <source>System reset complete. The application will now close.</source>
        <translation>La réinitialisation est terminée. L’application va maintenant se fermer.</translation>
    </message>
    <message>
        <source>Factory Reset Failed</source>
        <translation>Échec de la réinitialisation</translation>
    </message>
    <message>
        <source>Your data was NOT wiped: &quot;%1&quot; could not be removed (%2).
The vault is unchanged.</source>
        <translation>Vos données n’ont PAS été effacées : « %1 » n’a pas pu être supprimé (%2).
Le coffre-fort est inchangé.</translation>
    </message>
    <message>
        <source>Your data was NOT wiped completely: the vault file was removed, but &quot;%1&quot; could not be removed (%2).
It may still hold old vault data.</source>
        <translation>Vos données n’ont PAS été entièrement effacées : le fichier du coffre-fort a été supprimé, mais « %1 » n’a pas pu l’être (%2).
Il peut encore contenir d’anciennes données du coffre-fort.</translation>
    </message>
    <message>
        <source>🛡️ Vault Protection</source>
        <translation>🛡️ Protection du coffre-fort</translation>
    </message>
    <message>
        <source>🎨 Personalization</source>
        <translation>🎨 Personnalisation</translation>
    </message>
    <message>
        <source>🔑 Account Security</source>
        <translation>🔑 Sécurité du compte</translation>
    </message>
    <message>
        <source>💾 Data Management</source>
        <translation>💾 Gestion des données</translation>
    </message>
</context>
<context>
    <name>ShortcutSettings</name>
    <message>
        <source>⌨️ Typing into Other Windows</source>
        <translation>⌨️ Saisie dans d’autres fenêtres</translation>
    </message>
    <message>
        <source>Global auto-type shortcut</source>
        <translation>Raccourci global de saisie automatique</translation>
    </message>
    <message>
        <source>Pressed in a sign-in form, it types the credential whose address or service name appears in the window&apos;s title. Ctrl+Shift+V on a row types into the window you came from.</source>
        <translation>Pressé dans un formulaire de connexion, il saisit les identifiants dont l’adresse ou le nom de service figure dans le titre de la fenêtre. Ctrl+Maj+V sur une ligne saisit dans la fenêtre d’où vous venez.</translation>
    </message>
</context>
<context>
    <name>SignInActions</name>
    <message>
        <source>The window to type into did not get the keyboard focus back, so nothing was typed.</source>
        <translation>La fenêtre cible n’a pas retrouvé le focus du clavier ; rien n’a donc été saisi.</translation>
    </message>
    <message>
        <source>Reading the record</source>
        <translation>La lecture de l’entrée</translation>
    </message>
    <message>
        <source>Record Changed</source>
        <translation>Entrée modifiée</translation>
    </message>
    <message>
        <source>This record was changed or deleted elsewhere; the list has been refreshed.</source>
        <translation>Cette entrée a été modifiée ou supprimée ailleurs ; la liste a été actualisée.</translation>
    </message>
    <message>
        <source>Opening the address</source>
        <translation>L’ouverture de l’adresse</translation>
    </message>
    <message>
        <source>No Address</source>
        <translation>Aucune adresse</translation>
    </message>
    <message>
        <source>This credential has no address (URL) to open.</source>
        <translation>Ces identifiants n’ont pas d’adresse (URL) à ouvrir.</translation>
    </message>
    <message>
        <source>Address Not Opened</source>
        <translation>Adresse non ouverte</translation>
    </message>
    <message>
        <source>Only http and https addresses are opened in the browser; this one is not:
%1</source>
        <translation>Seules les adresses http et https sont ouvertes dans le navigateur ; celle-ci n’en est pas une :
%1</translation>
    </message>
    <message>
        <source>The desktop has no browser that opened the address:
%1</source>
        <translation>Le bureau n’a aucun navigateur qui ait ouvert l’adresse :
%1</translation>
    </message>
    <message>
        <source>Copying the one-time code</source>
        <translation>La copie du code à usage unique</translation>
    </message>
    <message>
        <source>This credential has no one-time code.</source>
        <translation>Ces identifiants n’ont pas de code à usage unique.</translation>
    </message>
    <message>
        <source>The one-time-code key of this credential gives no code: %1</source>
        <translation>La clé de code à usage unique de ces identifiants ne donne aucun code : %1</translation>
    </message>
    <message>
        <source>No One-Time Code</source>
        <translation>Aucun code à usage unique</translation>
    </message>
    <message>
        <source>Nothing to Type Into</source>
        <translation>Aucune fenêtre où saisir</translation>
    </message>
    <message>
        <source>No window of another program was active since the vault opened. Switch to the sign-in form, then back here, and try again.</source>
        <translation>Aucune fenêtre d’un autre programme n’a été active depuis l’ouverture du coffre-fort. Passez au formulaire de connexion, revenez ici, puis réessayez.</translation>
    </message>
    <message>
        <source>Typing Not Possible</source>
        <translation>Saisie impossible</translation>
    </message>
    <message>
        <source>Typing into another window is already under way.</source>
        <translation>Une saisie dans une autre fenêtre est déjà en cours.</translation>
    </message>
    <message>
        <source>Typing the credential</source>
        <translation>La saisie des identifiants</translation>
    </message>
    <message>
        <source>The sequence types {TOTP}, but this credential has no one-time code.</source>
        <translation>La séquence saisit {TOTP}, mais ces identifiants n’ont pas de code à usage unique.</translation>
    </message>
    <message>
        <source>The Auto-Type line of this credential cannot be typed: %1</source>
        <translation>La ligne Auto-Type de ces identifiants ne peut pas être saisie : %1</translation>
    </message>
    <message>
        <source>Nothing Typed</source>
        <translation>Rien n’a été saisi</translation>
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
    <name>VaultActions</name>
    <message>
        <source>Record Changed</source>
        <translation>Entrée modifiée</translation>
    </message>
    <message>
        <source>This record was changed or deleted elsewhere; the list has been refreshed.</source>
        <translation>Cette entrée a été modifiée ou supprimée ailleurs ; la liste a été actualisée.</translation>
    </message>
    <message>
        <source>Reading the record</source>
        <translation>La lecture de l’entrée</translation>
    </message>
    <message>
        <source>Copying the password</source>
        <translation>La copie du mot de passe</translation>
    </message>
    <message>
        <source>Security Health Check</source>
        <translation>Bilan de sécurité</translation>
    </message>
    <message>
        <source>Vault Health Report</source>
        <translation>Rapport d’état du coffre-fort</translation>
    </message>
    <message>
        <source>⚠️ Weak Passwords Found:  %1</source>
        <translation>⚠️ Mots de passe faibles trouvés :  %L1</translation>
    </message>
    <message>
        <source>🔄 Reused Passwords Found: %1</source>
        <translation>🔄 Mots de passe réutilisés trouvés : %L1</translation>
    </message>
    <message>
        <source>Weak means easy to guess (%1: words, names, dates or keyboard patterns that attackers try first) or too short or of too few kinds of characters (%2).</source>
        <translation>Faible signifie facile à deviner (%L1 : mots, noms, dates ou motifs de clavier que les attaquants essaient en premier) ou trop court ou composé de trop peu de types de caractères (%L2).</translation>
    </message>
    <message>
        <source>Flagged credentials, click one to change it:</source>
        <translation>Identifiants signalés ; cliquez sur l’un d’eux pour le modifier :</translation>
    </message>
    <message>
        <source>We recommend using the integrated Password Generator to replace any flagged credentials and reach &apos;Excellent&apos; status.</source>
        <translation>Nous vous recommandons de remplacer les identifiants signalés à l’aide du générateur de mots de passe intégré pour atteindre le statut « Excellent ».</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Compris</translation>
    </message>
    <message>
        <source>The security audit</source>
        <translation>Le bilan de sécurité</translation>
    </message>
    <message>
        <source>Checking the passwords…</source>
        <translation>Vérification des mots de passe…</translation>
    </message>
    <message>
        <source>Opening the record</source>
        <translation>L’ouverture de l’entrée</translation>
    </message>
    <message>
        <source>Saving the record</source>
        <translation>L’enregistrement de l’entrée</translation>
    </message>
    <message>
        <source>Record Changed Elsewhere</source>
        <translation>Entrée modifiée ailleurs</translation>
    </message>
    <message>
        <source>%1 was changed elsewhere while you edited it.

Keep Mine saves your version over it; Take Theirs keeps the other version and drops your changes; Cancel goes back to your changes.</source>
        <translation>L’entrée %1 a été modifiée ailleurs pendant que vous la modifiiez.

« Garder la mienne » enregistre votre version par-dessus ; « Prendre l’autre » conserve l’autre version et abandonne vos modifications ; « Annuler » revient à vos modifications.</translation>
    </message>
    <message>
        <source>%1 was deleted elsewhere while you edited it.

Keep Mine saves your version as a new record; Take Theirs leaves it deleted and drops your changes; Cancel goes back to your changes.</source>
        <translation>L’entrée %1 a été supprimée ailleurs pendant que vous la modifiiez.

« Garder la mienne » enregistre votre version comme nouvelle entrée ; « Prendre l’autre » la laisse supprimée et abandonne vos modifications ; « Annuler » revient à vos modifications.</translation>
    </message>
    <message>
        <source>Keep Mine</source>
        <translation>Garder la mienne</translation>
    </message>
    <message>
        <source>Take Theirs</source>
        <translation>Prendre l’autre</translation>
    </message>
    <message>
        <source>Delete Record</source>
        <translation>Supprimer l’entrée</translation>
    </message>
    <message>
        <source>Delete %1?</source>
        <translation>Supprimer %1 ?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Garder</translation>
    </message>
    <message>
        <source>Deleting the record</source>
        <translation>La suppression de l’entrée</translation>
    </message>
    <message>
        <source>(no service)</source>
        <translation>(aucun service)</translation>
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
    <message>
        <source>CODE</source>
        <translation>CODE</translation>
    </message>
    <message>
        <source>No one-time code</source>
        <translation>Aucun code à usage unique</translation>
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
    <message>
        <source>Loading the vault</source>
        <translation>Le chargement du coffre-fort</translation>
    </message>
    <message>
        <source>Credential Vault</source>
        <translation>Coffre-fort des identifiants</translation>
    </message>
    <message>
        <source>Protected with military-grade AES-256-GCM encryption. All data stays local.</source>
        <translation>Protégé par un chiffrement AES-256-GCM de niveau militaire. Tout reste sur cet appareil.</translation>
    </message>
    <message>
        <source>🔍 Search by title, username, or notes...</source>
        <translation>🔍 Rechercher par titre, nom d’utilisateur ou notes…</translation>
    </message>
    <message>
        <source>
Search (Ctrl+F); Escape clears the search; Down goes to the table; Ctrl+C copies the selected record&apos;s password</source>
        <translation>
Recherche (Ctrl+F) ; Échap efface la recherche ; Bas mène au tableau ; Ctrl+C copie le mot de passe de l’entrée sélectionnée</translation>
    </message>
    <message>
        <source>🛡️ Audit</source>
        <translation>🛡️ Bilan</translation>
    </message>
    <message>
        <source>➕ Add New</source>
        <translation>➕ Ajouter</translation>
    </message>
    <message>
        <source>Add a record (Ctrl+N)</source>
        <translation>Ajouter une entrée (Ctrl+N)</translation>
    </message>
    <message>
        <source>Searching the vault</source>
        <translation>La recherche dans le coffre-fort</translation>
    </message>
    <message>
        <source>📋 Copy Password	Ctrl+C</source>
        <translation>📋 Copier le mot de passe	Ctrl+C</translation>
    </message>
    <message>
        <source>👤 Copy Account	Ctrl+B</source>
        <translation>👤 Copier le compte	Ctrl+B</translation>
    </message>
    <message>
        <source>✏️ Edit Record	Return</source>
        <translation>✏️ Modifier l’entrée	Entrée</translation>
    </message>
    <message>
        <source>🗑️ Delete Record	Delete</source>
        <translation>🗑️ Supprimer l’entrée	Suppr</translation>
    </message>
    <message>
        <source>🌐 Open URL	Ctrl+U</source>
        <translation>🌐 Ouvrir l’URL	Ctrl+U</translation>
    </message>
    <message>
        <source>🔢 Copy One-Time Code	Ctrl+T</source>
        <translation>🔢 Copier le code à usage unique	Ctrl+T</translation>
    </message>
    <message>
        <source>⌨️ Type into Previous Window	Ctrl+Shift+V</source>
        <translation>⌨️ Saisir dans la fenêtre précédente	Ctrl+Maj+V</translation>
    </message>
</context>
<context>
    <name>WipeConfirmDialog</name>
    <message>
        <source>FINAL WARNING</source>
        <translation>DERNIER AVERTISSEMENT</translation>
    </message>
    <message>
        <source>Type %1 to confirm destruction.</source>
        <translation>Tapez %1 pour confirmer la destruction.</translation>
    </message>
    <message>
        <source>Every stored password, the notes, the settings and the master password are deleted with the vault file. Nothing can bring them back.</source>
        <translation>Tous les mots de passe enregistrés, les notes, les paramètres et le mot de passe maître sont supprimés avec le fichier du coffre-fort. Rien ne pourra les récupérer.</translation>
    </message>
    <message>
        <source>Wipe Everything</source>
        <translation>Tout effacer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
</TS>

#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// A copy of the vault that a sync tool left beside it when two machines changed the file before
// hearing from each other: vault.sync-conflict-20261221-093000-ABCDEFG.db (Syncthing),
// "vault (conflicted copy 2026-12-21 093000).db" (Nextcloud) and
// "vault (Anna's conflicted copy 2026-12-21).db" (Dropbox), for a vault named vault.db.
struct ConflictCopy {
    enum class Tool { Syncthing, Nextcloud, Dropbox };

    QString path;
    Tool tool = Tool::Syncthing;
    // When the tool says the copy was made, local time; the time of day is absent for Dropbox.
    QDateTime when;
    bool has_time = true;

    // "21 Dec 09:30", or "21 Dec" without a time of day; in the words of locale ("21 déc. 09:30").
    QString when_text(const QLocale& locale = QLocale(QLocale::English)) const;

    // The copy that file_name in the vault's folder is, if it is one of this vault's.
    static std::optional<ConflictCopy> recognise(const QString& vault_path, const QString& file_name);
    // Every conflict copy of the vault in its folder, oldest first.
    static std::vector<ConflictCopy> beside(const QString& vault_path);
};

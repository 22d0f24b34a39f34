/*
 * Finds the copies sync tools leave beside a vault by matching file names alone; no file is
 * opened. beside() lists the vault's folder and passes each name to recognise(), which tries one
 * pattern per tool and reads the date out of the match, then sorts what was accepted.
 */
#include "core/sync/conflict_copy.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

QString ConflictCopy::when_text(const QLocale& locale) const {
    return locale.toString(when, has_time ? QStringLiteral("d MMM HH:mm") : QStringLiteral("d MMM"));
}

std::optional<ConflictCopy> ConflictCopy::recognise(const QString& vault_path, const QString& file_name) {
    const QFileInfo vault(vault_path);
    // Escaped so that characters of the name match literally: "my.vault.db" gives the stem
    // "my.vault", whose dot must not match any character.
    const QString stem = QRegularExpression::escape(vault.completeBaseName());
    const QString suffix = vault.suffix().isEmpty() ? QString() : QRegularExpression::escape(u'.' + vault.suffix());
    const QString folder = vault.absolutePath();

    static const QString SYNCTHING = QStringLiteral("^%1\\.sync-conflict-(\\d{8})-(\\d{6})-[A-Z0-9]{7}%2$");
    static const QString NEXTCLOUD = QStringLiteral("^%1 \\(conflicted copy (\\d{4}-\\d{2}-\\d{2}) (\\d{6})\\)%2$");
    static const QString DROPBOX =
        QStringLiteral("^%1 \\([^()/]+'s conflicted copy (\\d{4}-\\d{2}-\\d{2})(?: \\(\\d+\\))?\\)%2$");

    ConflictCopy copy;
    copy.path = QDir(folder).filePath(file_name);
    // Both values go into one arg() call, so a "%2" inside the vault's own name is not taken for
    // the suffix's placeholder.
    QRegularExpressionMatch match = QRegularExpression(SYNCTHING.arg(stem, suffix)).match(file_name);
    if (match.hasMatch()) {
        copy.tool = Tool::Syncthing;
        copy.when = QDateTime::fromString(match.captured(1) + match.captured(2), QStringLiteral("yyyyMMddHHmmss"));
    } else if ((match = QRegularExpression(NEXTCLOUD.arg(stem, suffix)).match(file_name)).hasMatch()) {
        copy.tool = Tool::Nextcloud;
        copy.when = QDateTime::fromString(match.captured(1) + match.captured(2), QStringLiteral("yyyy-MM-ddHHmmss"));
    } else if ((match = QRegularExpression(DROPBOX.arg(stem, suffix)).match(file_name)).hasMatch()) {
        copy.tool = Tool::Dropbox;
        // With no time in the name this becomes midnight, so such a copy sorts before one made
        // later that day.
        copy.when = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
        copy.has_time = false;
    } else {
        return std::nullopt;
    }
    // The patterns check digits only; a month 13 matches but gives an invalid date and is refused
    // here.
    if (!copy.when.isValid())
        return std::nullopt;
    return copy;
}

std::vector<ConflictCopy> ConflictCopy::beside(const QString& vault_path) {
    std::vector<ConflictCopy> copies;
    const QDir folder = QFileInfo(vault_path).absoluteDir();
    // Hidden files are included because the copies of a vault whose name starts with a dot start
    // with one too.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (std::optional<ConflictCopy> copy = recognise(vault_path, name))
            copies.push_back(std::move(*copy));
    }
    // Equal times fall back to the path, so the order does not depend on the folder listing.
    std::sort(copies.begin(), copies.end(), [](const ConflictCopy& a, const ConflictCopy& b) {
        return a.when != b.when ? a.when < b.when : a.path < b.path;
    });
    return copies;
}

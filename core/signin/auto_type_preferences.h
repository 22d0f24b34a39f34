#pragma once

#include <QString>

// This machine's choices for typing into other windows: the global shortcut and whether it is
// on. They belong to the desktop, not to the vault (a synchronised copy on another machine may
// want other keys), so they live in the program's configuration folder, not in the vault file.
class AutoTypePreferences {
public:
    // The keys in the toolkit's portable text form.
    static inline const QString DEFAULT_SHORTCUT = QStringLiteral("Ctrl+Alt+A");

    // The file at path; by default sign-in.ini in the configuration folder.
    explicit AutoTypePreferences(QString path = default_path());
    static QString default_path();

    // What was saved, or the defaults: the default keys, on. A saved text left empty is the
    // default again.
    QString shortcut() const;
    bool shortcut_on() const;
    // Writes both; false when the file cannot be written.
    bool save(const QString& shortcut, bool on) const;

private:
    QString path_;
};

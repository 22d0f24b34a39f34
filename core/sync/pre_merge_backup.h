#pragma once

#include <QByteArray>
#include <QString>

// The vault as it was before the first merge of a session, kept on this machine only, outside
// the synced folder: $XDG_STATE_HOME/corvane-pro/ (~/.local/state/corvane-pro), readable by its
// owner alone, the newest KEPT per vault name.
class PreMergeBackup {
public:
    PreMergeBackup() = delete;

    static constexpr int KEPT = 10;

    static QString state_folder();
    // Writes bytes as a new copy for the vault at vault_path and removes the oldest beyond KEPT;
    // returns the new copy's path. Throws std::runtime_error when it cannot be written.
    static QString keep(const QString& vault_path, const QByteArray& bytes);
};

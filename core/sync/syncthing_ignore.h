#pragma once

#include <QString>

// A rollback journal carried to another machine and played back there into a different file
// corrupts it. When the vault's folder is a Syncthing folder (it holds .stfolder), its .stignore
// must name the vault's -journal, -wal and -shm files; the person's own lines stay as they are.
class SyncthingIgnore {
public:
    SyncthingIgnore() = delete;

    // True when lines were added just now (the person is told once); false when the folder is
    // no Syncthing folder or the lines were there. Throws std::runtime_error when .stignore
    // cannot be written.
    static bool ensure(const QString& vault_path);
};

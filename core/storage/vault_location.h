#pragma once

#include <QString>

// Where a person's vault lives unless they name another file: vault.db in the program's folder
// among their data, $XDG_DATA_HOME/corvane-pro (or ~/.local/share/corvane-pro when that is unset
// or not absolute). The window started from the menu or a terminal and the command line all use
// it, so they open the same vault.
class VaultLocation {
public:
    VaultLocation() = delete;

    static QString data_folder();
    static QString default_vault();

    // Makes the folder of the default vault, readable by its owner alone, and closes an existing
    // one again: anyone who can read it can copy the vault and try passwords at leisure. Other
    // folders are the person's own choice and left as they are. False when it cannot be made.
    static bool prepare_folder(const QString& vault_path);
};

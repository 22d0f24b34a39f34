#pragma once

#include <QString>

// The id of this machine in the clocks of its changes: random, made once and kept outside the
// vault in the program's configuration folder ($XDG_CONFIG_HOME/corvane-pro/machine-id), so that
// the copies of one vault on two machines never share it.
class MachineId {
public:
    MachineId() = delete;

    static QString config_folder();
    // Read or, the first time, made; a folder that cannot be written gives an id for this run.
    static QString of_this_machine();
};

#pragma once

#include <optional>

// Whether Caps Lock is on, as far as the display the program's windows are on can tell: the X
// server's keyboard state on X11, unknown anywhere else.
class CapsLock {
public:
    CapsLock() = delete;

    static std::optional<bool> is_on();
};

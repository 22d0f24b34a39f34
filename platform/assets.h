#pragma once

#include <QString>

// The images the program draws, compiled into it as Qt resources: the build tree, an installed
// copy and a copy started from any folder draw the same ones, and no folder can lack them or put
// others in their place. The style sheet names them by the same paths.
class Assets {
public:
    Assets() = delete;

    // Window icon and the logo of the unlock screen and the sidebar.
    static inline const QString LOGO = QStringLiteral(":/corvane/assets/logo.png");
    // Mark of a checked check box.
    static inline const QString CHECK_MARK = QStringLiteral(":/corvane/ui/assets/check.png");
    // Arrows of the spin boxes and combo boxes.
    static inline const QString ARROW_UP = QStringLiteral(":/corvane/ui/assets/arrow_up.png");
    static inline const QString ARROW_DOWN = QStringLiteral(":/corvane/ui/assets/arrow_down.png");
};

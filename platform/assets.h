#pragma once

#include <QString>

// Where the images read at run time are found. A copy in the working directory wins, so a
// program run from its source tree shows the images beside it; otherwise an installed program
// finds its own in ../share/corvane beside the executable. The executable's own path decides,
// never an environment variable, so nothing outside the installation chooses what is drawn.
class Assets {
public:
    Assets() = delete;

    // Window icon and the logo of the unlock screen and the sidebar.
    static inline const QString LOGO = QStringLiteral("assets/logo.png");
    // Mark of a checked check box, named in the style sheet.
    static inline const QString CHECK_MARK = QStringLiteral("ui/assets/check.png");

    // The file to load for an image given relative to the working directory: that relative
    // path when the working directory holds it or when no installed copy exists either (a
    // missing image then simply loads as nothing), else the installed copy's absolute path.
    static QString path(const QString& relative);

    // The folder an installed program keeps its images in; empty before the application object
    // exists, since only that knows the executable's path.
    static QString installed_dir();
};

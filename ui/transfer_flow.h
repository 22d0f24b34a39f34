#pragma once

class AuthService;
class QWidget;

// The person's side of importing, exporting and backing up from the settings screen: choosing
// files, the plain-text warning, the merged vault's master password, the progress bar and the
// boxes that tell how it went. The work itself is the core's.
class TransferFlow {
public:
    TransferFlow() = delete;

    // True when credentials were added.
    static bool import_into(QWidget* parent, AuthService& auth);
    static void export_from(QWidget* parent, AuthService& auth);
    static void back_up(QWidget* parent, AuthService& auth);
};

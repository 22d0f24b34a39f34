#pragma once

#include <QCoreApplication>

class Vault;
class QWidget;

// The person's side of importing, exporting and backing up from the settings screen: choosing
// files, the plain-text warning, the merged vault's master password, the progress bar and the
// boxes that tell how it went. The work itself is the core's.
class TransferFlow {
    Q_DECLARE_TR_FUNCTIONS(TransferFlow)

public:
    TransferFlow() = delete;

    // True when credentials were added.
    static bool import_into(QWidget* parent, Vault& vault);
    static void export_from(QWidget* parent, Vault& vault);
    static void back_up(QWidget* parent, Vault& vault);
};

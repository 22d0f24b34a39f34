#pragma once

#include "core/storage/database_service.h"
#include "core/sync/credential_version.h"

#include <QDialog>
#include <QtGlobal>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class Vault;

// The earlier versions of one credential, newest first, with the dates they were replaced: one
// can be made current again (the current one goes to history like any edit) or its password
// copied through the clipboard service. Passwords are never shown.
class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    HistoryDialog(std::shared_ptr<Vault> vault, const VaultItem& record, qint64 clear_after_seconds,
                  QWidget* parent = nullptr);

    // Whether a version was restored: the record the caller holds is then out of date.
    bool restored() const { return restored_; }

    QTreeView* view() const { return view_; }
    QPushButton* restore_btn() const { return restore_btn_; }
    QPushButton* copy_btn() const { return copy_btn_; }
    QLabel* notice() const { return notice_; }

    void restore_selected();
    void copy_selected();

private:
    const CredentialVersion* _selected() const;

    std::shared_ptr<Vault> vault_;
    VaultItem record_;
    qint64 clear_after_;
    std::vector<CredentialVersion> versions_;
    QStandardItemModel* model_ = nullptr;
    QTreeView* view_ = nullptr;
    QPushButton* restore_btn_ = nullptr;
    QPushButton* copy_btn_ = nullptr;
    QLabel* notice_ = nullptr;
    bool restored_ = false;
};

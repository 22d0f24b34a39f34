#pragma once

#include "core/quality/vault_audit.h"

#include <QAbstractListModel>

#include <vector>

// The audit report's list: one line per flagged credential, made when the view asks for it, so
// a vault with thousands of flagged records opens its report without building thousands of items.
class AuditFindingsModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The record id of a line, for opening that credential.
    static constexpr int RecordIdRole = Qt::UserRole;

    explicit AuditFindingsModel(std::vector<AuditFinding> findings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // "GitHub — dev   ·   weak: easy to guess · reused: set 2 of 3 records"; never anything of
    // the password.
    static QString line(const AuditFinding& finding);

private:
    std::vector<AuditFinding> findings_;
};

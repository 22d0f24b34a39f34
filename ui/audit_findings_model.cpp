/*
 * A read-only list over findings moved in at construction: no method changes them later, so a row
 * number stays a valid index into the vector and no model change signals are needed.
 */
#include "ui/audit_findings_model.h"

AuditFindingsModel::AuditFindingsModel(std::vector<AuditFinding> findings, QObject* parent)
    : QAbstractListModel(parent), findings_(std::move(findings)) {}

int AuditFindingsModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(findings_.size());
}

QVariant AuditFindingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(findings_.size()))
        return {};
    const AuditFinding& finding = findings_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // Long names are cut at the edge; the whole line shows on hovering.
    case Qt::ToolTipRole:
        return line(finding);
    case RecordIdRole:
        return finding.id;
    default:
        return {};
    }
}

QString AuditFindingsModel::line(const AuditFinding& finding) {
    const QString service = finding.title.isEmpty() ? tr("(no service)") : finding.title;
    const QString account = finding.username.isEmpty() ? tr("(no account)") : finding.username;
    // One arg() call fills all three places in a single pass, so a title containing "%2" stays as
    // it is instead of taking in the account.
    return QStringLiteral("%1 — %2   ·   %3").arg(service, account, VaultAudit::reasons(finding));
}

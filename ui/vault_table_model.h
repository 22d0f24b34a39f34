#pragma once

#include "core/search/record_order.h"
#include "core/storage/database_service.h"
#include "core/vault.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QModelIndex>
#include <QString>
#include <QtGlobal>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <vector>

class SignInRows;

// The rows of the credential table: the listing of the vault's records as last read, of which the
// search chose the records shown, in the order the person chose. Row r shows the listing's record
// at shown position r; every change of the rows is a reset, after which the view puts the
// selection back on its record by id. Names are shown as listed (the start of a huge one), the
// password only as bullets: the listing holds no password. With the sign-in rows set, the service
// cell also carries the address's host and the code column the current one-time code (never its
// key), both opened only for the rows painted.
class VaultTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { SERVICE, ACCOUNT, PASSWORD, CODE, ACTIONS, COLUMN_COUNT };
    // The host of the service cell's record, drawn beneath its name.
    static constexpr int HOST_ROLE = Qt::UserRole + 1;
    // Which records a new reading shows: every one, or those shown before that are still there.
    enum class Shown { Every, Same };

    static const QString MASKED_PASSWORD;

    explicit VaultTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const VaultRows& listing() const { return listing_; }
    // Brings the listing up to date from the vault. On failure it throws, and the listing and the
    // shown records stay as they were.
    void reread(Vault& vault, Shown shown);
    // Drops the listing and everything made from it, memory included.
    void clear();

    void show_every_row();
    // Shows the records at these listing positions, in the chosen order.
    void show_positions(std::vector<std::size_t> positions);
    // Sorts by service or account, or turns the order around when it is sorted by it already.
    void sort_by(RecordOrder::Column column);
    const RecordOrder& order() const { return order_; }

    // The record that row shows; nullopt or null outside the rows.
    std::optional<qint64> id_at(int row) const;
    const VaultListing* record_at(int row) const;
    // The row that shows the record with that id; -1 when none does.
    int row_of(qint64 id) const;

    // How a screen reader names the record: "GitHub — dev@example.org", or the service alone.
    static QString record_name(const VaultListing& record);

    // The bullets' colour, which the palette gives.
    void set_masked_colour(const QColor& colour);

    // Where the hosts and codes come from; none set, the cells stay empty.
    void set_sign_in(SignInRows* sign_in) { sign_in_ = sign_in; }
    // The code cells of rows first to last (as far as they exist) show a new second; only those
    // that hold a code are told. Returns how many.
    int codes_ticked(int first, int last);

private:
    bool _sorted() const { return order_.column() != RecordOrder::Column::Stored; }
    // Each listing position's place in the chosen order.
    void _arrange();
    void _order(std::vector<std::size_t>& positions) const;
    std::vector<std::size_t> _every_position() const;

    VaultRows listing_;
    RecordOrder order_;
    // Places by listing position while sorted; empty in stored order, where positions are places.
    std::vector<std::size_t> rank_;
    std::vector<std::size_t> shown_;
    QColor masked_colour_;
    SignInRows* sign_in_ = nullptr;
};

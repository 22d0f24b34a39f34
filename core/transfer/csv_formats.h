#pragma once

#include "core/plain_credential.h"
#include "core/transfer/csv.h"

#include <QString>
#include <QStringList>

#include <functional>

// The CSV layouts of other password managers, recognised by their header row, and the mapping of
// their columns onto service, account, password and notes. Columns the vault has no place for
// (address, one-time-password secret, group, custom fields) are kept as "Label: value" lines at
// the end of the notes; empty ones add nothing.
class CsvFormats {
public:
    CsvFormats() = delete;

    // The formats recognised, as a person would name them.
    static QStringList names();

    // The credentials of one file's text, its header first, each handed to take with the line
    // its record starts on as soon as it is read, and whether the record lies in the other
    // manager's Recycle Bin (a KeePassXC group path whose first group below the root is
    // "Recycle Bin"). Throws CsvError for a file that is no CSV, a header of no known format or a
    // record whose field count differs from the header's.
    static void read(QStringView text,
                     const std::function<void(int line, PlainCredential&& credential, bool in_recycle_bin)>& take);

    // The header row of an export, in KeePassXC's column layout.
    static QString export_header();
    // One exported credential in that layout: the address and the one-time code from their lines
    // in the notes, the rest of the notes as the notes; the group and icon stay empty, and the two
    // times are the vault's own time stamps. A cell that a spreadsheet would
    // take for a formula (it starts with =, +, -, @, a tab or a carriage return) is counted in
    // formula_cells and, with escape_formulas, written with a ' in front; otherwise every value
    // is written exactly, so other password managers read it back unchanged.
    static QString export_record(const PlainCredential& credential, const QString& last_modified,
                                 const QString& created, bool escape_formulas = false, int* formula_cells = nullptr);
};

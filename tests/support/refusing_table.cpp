#include "support/refusing_table.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QStringList>
#include <QtGlobal>

#include <stdexcept>
#include <string>

namespace {

// Replaces the recorded definition of the table; the bumped schema version makes every
// connection, open or new, read the definition again.
void set_definition(const QString& path, const QString& table, const QString& sql) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    const int version = db.execAndGet("PRAGMA schema_version").getInt();
    db.exec("PRAGMA writable_schema = ON");
    SQLite::Statement update(db, "UPDATE sqlite_schema SET sql = ? WHERE type = 'table' AND name = ?");
    update.bind(1, sql.toStdString());
    update.bind(2, table.toStdString());
    if (update.exec() != 1)
        throw std::logic_error("no table " + table.toStdString() + " to change");
    db.exec("PRAGMA writable_schema = OFF");
    db.exec("PRAGMA schema_version = " + std::to_string(version + 1));
}

} // namespace

RefusingTable::RefusingTable(const QString& path, const QString& table, const QString& constraint,
                             const QString& refused_when)
    : path_(path), table_(table) {
    QStringList terms;
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?");
        query.bind(1, table.toStdString());
        if (!query.executeStep())
            throw std::logic_error("no table " + table.toStdString() + " to change");
        original_sql_ = QString::fromStdString(query.getColumn(0).getString());
        // The engine checks a constraint on UPDATE only when it names a changed column, so this
        // one names every column, in a test that no row can pass.
        SQLite::Statement columns(db, "SELECT name FROM pragma_table_info(?)");
        columns.bind(1, table.toStdString());
        while (columns.executeStep())
            terms << QStringLiteral("(\"%1\" IS NULL)").arg(QString::fromStdString(columns.getColumn(0).getString()));
    }
    // A table constraint goes after the last column, inside the closing parenthesis.
    const QString check = refused_when.isEmpty() ? terms.join(QStringLiteral(" + ")) + QStringLiteral(" < 0")
                                                 : QStringLiteral("NOT (%1)").arg(refused_when);
    QString refusing = original_sql_;
    refusing.insert(refusing.lastIndexOf(QLatin1Char(')')),
                    QStringLiteral(", CONSTRAINT \"%1\" CHECK (%2)")
                        .arg(QString(constraint).replace(QLatin1Char('"'), QStringLiteral("\"\"")), check));
    set_definition(path_, table_, refusing);
}

RefusingTable::~RefusingTable() {
    try {
        set_definition(path_, table_, original_sql_);
    } catch (const std::exception& error) {
        qWarning("RefusingTable: %s could not be restored: %s", qPrintable(table_), error.what());
    }
}

#pragma once

#include <QString>

// Makes one table of a vault file refuse every insert and update while it lives, with the
// engine's message "CHECK constraint failed: <constraint>" (any text; it is quoted): a write that fails at a chosen
// step, as a full disk or another program's rule would make it fail. A trigger would do the same in fewer words, but
// the program refuses any file that holds one. The table's recorded definition gains a failing named CHECK constraint
// and gets its exact text back at the end; rows stay. Given refused_when (an SQL condition on the
// row, naming the columns whose change it judges), only rows that meet it are refused.
class RefusingTable {
public:
    RefusingTable(const QString& path, const QString& table, const QString& constraint,
                  const QString& refused_when = {});
    ~RefusingTable();
    RefusingTable(const RefusingTable&) = delete;
    RefusingTable& operator=(const RefusingTable&) = delete;

private:
    QString path_;
    QString table_;
    QString original_sql_;
};

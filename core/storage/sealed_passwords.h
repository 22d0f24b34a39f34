#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

// What the security audit reads of the user's records, in id order and from one query, so that
// names and passwords cannot come from two different states of the file: each record's id, its
// stored password_encrypted bytes (sealed, undecoded) and its names. All of it is kept as the
// file's bytes in one buffer, so that a large vault is read without a string per row; a name is
// made into text only when the report names that record.
class SealedPasswords {
public:
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    qint64 id(std::size_t row) const { return rows_[row].id; }
    // The stored field; nullopt when it is NULL.
    std::optional<QByteArrayView> password_encrypted(std::size_t row) const;
    // The names as text. Throws std::runtime_error, as every read of a stored name does, when
    // the file holds bytes that are no UTF-8 there.
    QString title(std::size_t row) const;
    std::optional<QString> username(std::size_t row) const;

    // Appends a row; a null value is a NULL column.
    void append(qint64 id, const char* title, int title_size, const char* username, int username_size,
                const char* password, int password_size);

private:
    // Where a value lies in bytes_; offset -1 for NULL.
    struct Span {
        qsizetype offset = -1;
        qsizetype size = 0;
    };
    struct Row {
        qint64 id = 0;
        Span title;
        Span username;
        Span password;
    };
    Span _keep(const char* value, int size);
    QByteArrayView _view(const Span& span) const { return QByteArrayView(bytes_.constData() + span.offset, span.size); }

    std::vector<Row> rows_;
    QByteArray bytes_;
};

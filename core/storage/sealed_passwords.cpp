/*
 * Packs the text of every row into one byte buffer and hands it back by row number. append()
 * stores each value through _keep(), which returns its position, and the getters turn that
 * position into a view or into checked text. Views point into the shared buffer, so none may be
 * used after a further append().
 */
#include "core/storage/sealed_passwords.h"

#include "core/storage/utf8.h"

#include <stdexcept>
#include <string>

namespace {

QString text_of(QByteArrayView bytes, const char* column) {
    std::optional<QString> text = Utf8::decode_strict(bytes);
    if (!text)
        throw std::runtime_error(std::string("stored text in column ") + column + " is not valid UTF-8");
    return std::move(*text);
}

} // namespace

std::optional<QByteArrayView> SealedPasswords::password_encrypted(std::size_t row) const {
    const Span& span = rows_[row].password;
    // An empty but non-NULL value has a valid offset and size 0, so it comes back as an empty
    // view, not nullopt.
    return span.offset < 0 ? std::nullopt : std::optional<QByteArrayView>(_view(span));
}

QString SealedPasswords::title(std::size_t row) const {
    return text_of(_view(rows_[row].title), "title");
}

std::optional<QString> SealedPasswords::username(std::size_t row) const {
    const Span& span = rows_[row].username;
    return span.offset < 0 ? std::nullopt : std::optional<QString>(text_of(_view(span), "username"));
}

SealedPasswords::Span SealedPasswords::_keep(const char* value, int size) {
    if (!value)
        return {};
    // The offset is taken before the bytes go in: values of 4, 3 and 60 bytes in an empty buffer
    // get offsets 0, 4 and 7.
    const Span span{bytes_.size(), size};
    bytes_.append(value, size);
    return span;
}

void SealedPasswords::append(qint64 id, const char* title, int title_size, const char* username, int username_size,
                             const char* password, int password_size) {
    // A NULL title reads as the empty text, as everywhere else.
    Row row{id, _keep(title ? title : "", title_size), _keep(username, username_size), _keep(password, password_size)};
    rows_.push_back(row);
}

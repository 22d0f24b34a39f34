/*
 * Moves the URL and one-time-code key between the stored notes and their own inputs. The
 * constructor splits the notes and keeps the remainder for the notes field; notes() splits the
 * edited text and lays the two inputs over it.
 */
#include "ui/sign_in_fields.h"

#include "core/signin/notes_fields.h"
#include "ui/one_time_code_field.h"
#include "ui/secret_field.h"

#include <QLineEdit>

#include <limits>

namespace {

// Joins the pieces without a space: a pasted "ab", line break, "cd" becomes "abcd".
QString one_line(const QString& text) {
    QString line = text;
    line.remove(u'\r');
    line.remove(u'\n');
    return line;
}

} // namespace

SignInFields::SignInFields(const QString& notes) {
    NotesFields fields = NotesFields::split(notes);
    url_in_ = new QLineEdit;
    // Raised before setText, since QLineEdit cuts text at 32767 characters by default.
    url_in_->setMaxLength(std::numeric_limits<int>::max());
    url_in_->setPlaceholderText(QStringLiteral("https://…"));
    url_in_->setText(fields.url);
    code_field_ = new OneTimeCodeField(fields.totp);
    NotesFields shown;
    shown.auto_type = fields.auto_type;
    shown.rest = fields.rest;
    other_notes_ = SecretString(shown.joined());
    shown.wipe();
    fields.wipe();
}

SignInFields::~SignInFields() {
    other_notes_.wipe();
}

SecretString SignInFields::notes(const QString& typed_notes) const {
    NotesFields fields = NotesFields::split(typed_notes);
    const QString url = one_line(url_in_->text());
    QString key = one_line(code_field_->key());
    if (!url.isEmpty())
        fields.url = url;
    if (!key.isEmpty())
        fields.totp = key;
    SecretField::wipe(key);
    SecretString joined(fields.joined());
    fields.wipe();
    return joined;
}

// setText resets QLineEdit's modified flag, so filling in the stored URL does not count as a
// change.
bool SignInFields::has_changes() const {
    return url_in_->isModified() || code_field_->is_modified();
}

void SignInFields::wipe() {
    code_field_->wipe();
    other_notes_.wipe();
}

#pragma once

#include "core/crypto/secret_string.h"

#include <QString>

class OneTimeCodeField;
class QLineEdit;

// The sign-in fields of the credential dialog, taken out of the notes where they are stored as
// labelled lines (URL:, TOTP:) and put back into them on saving, so that the notes field shows
// only the rest. An "Auto-Type:" line stays in the notes field: it is written there by hand.
// The widgets belong to the layout they are added to.
class SignInFields {
public:
    explicit SignInFields(const QString& notes);
    // Wipes the notes' rest, which is a secret.
    ~SignInFields();
    SignInFields(const SignInFields&) = delete;
    SignInFields& operator=(const SignInFields&) = delete;

    QLineEdit* url_in() const { return url_in_; }
    OneTimeCodeField* code_field() const { return code_field_; }
    // What the notes field shows at first.
    const QString& other_notes() const { return other_notes_.text(); }

    // The notes to store: the notes field's text with the two fields' lines. A field left empty
    // takes the line of its label typed into the notes field, if any. Line breaks inside a field
    // (pasted) are dropped: each field is one line.
    SecretString notes(const QString& typed_notes) const;
    bool has_changes() const;
    void wipe();

private:
    QLineEdit* url_in_ = nullptr;
    OneTimeCodeField* code_field_ = nullptr;
    SecretString other_notes_;
};

#pragma once

#include <QString>

// A credential in the clear, as it travels between a file and the vault. Its holder wipes it
// once it has been sealed or written.
struct PlainCredential {
    QString title;
    QString username;
    QString password;
    QString notes;

    // Overwrites the password and the notes in place; title and account name are plain text in
    // the vault as well.
    void wipe() {
        password.fill(QChar(0));
        notes.fill(QChar(0));
    }
};

#pragma once

class QLineEdit;
class QString;

// Line edits and texts that held a master password, a password or notes.
class SecretField {
public:
    SecretField() = delete;

    // Empties the field and overwrites the characters of its last text, which would otherwise
    // linger in freed memory. A copy still held elsewhere keeps its text.
    static void wipe(QLineEdit* field);

    // Overwrites a decrypted secret held only by text. A copy that shares the buffer (the
    // clipboard's, a line edit's) makes the fill detach, so the owner of that copy keeps its text.
    static void wipe(QString& text);
};

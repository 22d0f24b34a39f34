#pragma once

class QLineEdit;
class QPlainTextEdit;
class QString;

// Line edits and texts that held a master password, a password or notes.
class SecretField {
public:
    SecretField() = delete;

    // Empties the field and overwrites the characters of its last text, which would otherwise
    // linger in freed memory. A copy still held elsewhere keeps its text.
    static void wipe(QLineEdit* field);
    // Empties the editor and overwrites the copy of its text taken to do so. The document keeps
    // its characters in a buffer of its own, which no public call reaches: clearing frees it.
    static void wipe(QPlainTextEdit* field);

    // Overwrites a decrypted secret held only by text. A copy that shares the buffer (the
    // clipboard's, a line edit's) makes the fill detach, so the owner of that copy keeps its text.
    static void wipe(QString& text);
};

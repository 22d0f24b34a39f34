#pragma once

class QLineEdit;

// Line edits that held a master password, a password or notes.
class SecretField {
public:
    SecretField() = delete;

    // Empties the field and overwrites the characters of its last text, which would otherwise
    // linger in freed memory. A copy still held elsewhere keeps its text.
    static void wipe(QLineEdit* field);
};

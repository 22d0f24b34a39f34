#pragma once

#include <stdexcept>

// A KeePass database or export that could not be read. The words are meant for the person; no
// secret is ever part of them. The subclasses tell apart what a caller may want to handle: ask
// for the password again, say the file is damaged, or name what is not supported.
class KdbxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The password or key file does not open the database.
class KdbxWrongKeyError : public KdbxError {
public:
    KdbxWrongKeyError() : KdbxError("The password or key file is not correct.") {}
};

// The file is damaged; the message says where ("the header field …", "block 3 of the payload",
// "the XML at line N").
class KdbxDamagedError : public KdbxError {
public:
    using KdbxError::KdbxError;
};

// A version, cipher, key derivation or inner stream that this reader does not know, named.
class KdbxUnsupportedError : public KdbxError {
public:
    using KdbxError::KdbxError;
};

// The file asks for more key-derivation work than an unlock may spend here.
class KdbxTooCostlyError : public KdbxError {
public:
    using KdbxError::KdbxError;
};

#pragma once

#include "core/crypto/secure_bytes.h"

#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <string>

// Why a text is no usable one-time-code key. The message says what is wrong in words a person
// understands and never repeats the secret.
class OneTimeCodeError : public std::runtime_error {
public:
    enum class Reason {
        // A URI of another scheme (https:, steam:, ...), or an otpauth text without "//".
        WrongScheme,
        Malformed,
        // otpauth://hotp/: codes from a counter, which the vault cannot keep in step.
        CounterBased,
        UnknownType,
        MissingSecret,
        InvalidSecret,
        UnsupportedAlgorithm,
        BadDigits,
        BadPeriod,
        // A parameter given twice, so that it is unclear which one the site meant.
        RepeatedParameter,
    };

    OneTimeCodeError(Reason reason, const std::string& what) : std::runtime_error(what), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// A time-based one-time-code key (RFC 6238) read from an otpauth://totp/ Key URI or from a bare
// Base32 secret, and the codes it gives. The decoded key lives only in a wiped buffer; the codes
// come from liboath.
//
// Key URI: otpauth://totp/LABEL?secret=BASE32[&issuer=..][&algorithm=SHA1|SHA256|SHA512]
// [&digits=6..8][&period=1..3600]. The scheme, the type, the parameter names and the algorithm
// are read without regard to case; the label is "issuer:account" or "account", percent-encoded,
// and an issuer parameter wins over the label's. Unknown parameters are ignored; a repeated one
// is refused. A bare secret takes the defaults: SHA1, 6 digits, 30 seconds. Base32 may be in
// either case, with blanks and with or without "=" padding.
class OneTimeCode {
public:
    enum class Algorithm { Sha1, Sha256, Sha512 };

    static constexpr int DEFAULT_DIGITS = 6;
    static constexpr int MIN_DIGITS = 6;
    static constexpr int MAX_DIGITS = 8;
    static constexpr int DEFAULT_PERIOD = 30;
    // A code that stays valid for more than an hour is no one-time code; a larger period is
    // taken for a typing error.
    static constexpr int MAX_PERIOD = 3600;

    // Throws OneTimeCodeError.
    static OneTimeCode parse(const QString& text);

    Algorithm algorithm() const { return algorithm_; }
    int digits() const { return digits_; }
    int period() const { return period_; }
    // Empty when the text names none (always for a bare secret).
    const QString& issuer() const { return issuer_; }
    const QString& account() const { return account_; }

    // The code of the period that holds the moment, in seconds since 1970 (not negative), with
    // its leading zeros.
    QString code_at(qint64 unix_seconds) const;
    QString code_now() const;
    // Seconds until the code of that moment is replaced: 1 to period().
    int seconds_left_at(qint64 unix_seconds) const;
    int seconds_left_now() const;

private:
    OneTimeCode() = default;

    SecureBytes key_;
    Algorithm algorithm_ = Algorithm::Sha1;
    int digits_ = DEFAULT_DIGITS;
    int period_ = DEFAULT_PERIOD;
    QString issuer_;
    QString account_;
};

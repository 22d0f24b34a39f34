#pragma once

#include "core/crypto/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// How a KeePass database turns its composite key into the key its payload is sealed under:
// AES-KDF (rounds of AES-256 over the key with a seed) or Argon2d/Argon2id.
class KdbxKeyDerivation {
public:
    enum class Kind { AesKdf, Argon2d, Argon2id };

    // From the KdfParameters field of a KDBX 4 header (a variant dictionary). Throws
    // KdbxDamagedError saying what in the field is wrong, KdbxUnsupportedError for an unknown
    // derivation.
    static KdbxKeyDerivation from_parameters(QByteArrayView dictionary);
    // From the TransformSeed and TransformRounds fields of a KDBX 3 header.
    static KdbxKeyDerivation aes_kdf(const QByteArray& seed, quint64 rounds);

    Kind kind() const { return kind_; }
    // For messages: "Argon2id (64 MiB, 10 passes, 2 lanes)", "AES-KDF (1000000 rounds)".
    QString description() const;

    // Throws KdbxTooCostlyError when deriving would cost more than an unlock may spend: Argon2
    // within the bounds the vault's own master-password hash is held to, AES-KDF within
    // MAX_AES_ROUNDS.
    void check_cost() const;

    // The 32-byte transformed key. Checks the cost first; throws KdbxDamagedError when
    // libargon2 refuses the parameters and KdbxError when it runs out of memory or threads.
    SecureBytes derive(const SecureBytes& composite) const;

    // About twelve seconds of AES-KDF on a desktop with AES instructions; the peer's one-second
    // setting gives some tens of millions.
    static constexpr quint64 MAX_AES_ROUNDS = 500'000'000;

private:
    Kind kind_ = Kind::AesKdf;
    QByteArray salt_;    // the AES-KDF seed or the Argon2 salt
    quint64 rounds_ = 0; // AES-KDF rounds or Argon2 passes
    quint64 memory_kib_ = 0;
    quint64 lanes_ = 0;
    quint32 version_ = 0;
    QByteArray secret_;     // Argon2 K
    QByteArray associated_; // Argon2 A
};

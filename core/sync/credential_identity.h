#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// Who a credential is across the copies of one vault: 16 bytes, random for a credential this
// program made; for one that a program without side tables wrote, derived from what every copy of
// that older file holds alike (its row id and created_at), so two machines agree without talking.
class CredentialIdentity {
public:
    CredentialIdentity() = delete;

    static constexpr qsizetype SIZE = 16;

    static QByteArray fresh();
    static QByteArray derived(qint64 item_id, const std::optional<QString>& created_at);
    // What a stored version holds, sealed as stored: tells whether another program changed a row
    // since this one recorded its clock.
    static QByteArray digest(const QString& title, const std::optional<QString>& username,
                             const std::optional<QString>& password_encrypted,
                             const std::optional<QString>& notes_encrypted);
    // The same digest from the UTF-8 bytes as stored, for reading a whole file without making
    // texts of them.
    static QByteArray digest(QByteArrayView title, std::optional<QByteArrayView> username,
                             std::optional<QByteArrayView> password_encrypted,
                             std::optional<QByteArrayView> notes_encrypted);
};

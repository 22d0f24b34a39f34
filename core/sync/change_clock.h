#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// When a version of a credential, a removal or a change of master password was made, in an order
// every machine agrees on: UTC microseconds, and the id of the machine that made it to break a tie
// between two machines. A later clock wins a merge.
struct ChangeClock {
    qint64 micros = 0;
    QString machine;

    bool operator==(const ChangeClock& other) const = default;
    bool operator<(const ChangeClock& other) const {
        return micros != other.micros ? micros < other.micros : machine < other.machine;
    }
    bool operator>(const ChangeClock& other) const { return other < *this; }

    // A clock of this machine, later than every other this process handed out.
    static ChangeClock now();
    // The clock of a version written by a program that keeps no clocks: its stored updated_at
    // (read as UTC), tied apart by what the version holds, so two machines holding the same old
    // row give it the same clock.
    static ChangeClock of_unclocked(const std::optional<QString>& updated_at, const QByteArray& digest);

    // The local date and time it stands for, as the vault shows time stamps.
    QString local_text() const;
};

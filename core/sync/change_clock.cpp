#include "core/sync/change_clock.h"

#include "core/sync/machine_id.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <mutex>

ChangeClock ChangeClock::now() {
    // Two edits within one microsecond, or a clock set back, must still follow one another.
    static std::mutex mutex;
    static qint64 last = 0;
    const qint64 wall =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::scoped_lock lock(mutex);
    last = std::max(wall, last + 1);
    return ChangeClock{last, MachineId::of_this_machine()};
}

ChangeClock ChangeClock::of_unclocked(const std::optional<QString>& updated_at, const QByteArray& digest) {
    qint64 micros = 0;
    if (updated_at) {
        QDateTime when = QDateTime::fromString(updated_at->left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (when.isValid()) {
            when.setTimeZone(QTimeZone::utc());
            micros = when.toSecsSinceEpoch() * 1'000'000;
            if (updated_at->size() > 20 && updated_at->at(19) == u'.')
                micros += updated_at->mid(20, 6).leftJustified(6, u'0').toLongLong();
        }
    }
    // '~' sorts after every machine id (hex digits): of two versions of one moment, the one a
    // clock-keeping program wrote is the older.
    return ChangeClock{micros, QStringLiteral("~") + QString::fromLatin1(digest.toHex().left(16))};
}

QString ChangeClock::local_text() const {
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc())
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

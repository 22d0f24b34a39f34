/*
 * Adds up the sizes of the mappings in /proc/self/smaps whose flags keep them out of core dumps.
 */
#include "support/key_pages.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace KeyPages {

qint64 kib() {
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    // Each mapping's "Size:" line comes before its "VmFlags:" line.
    qint64 total = 0;
    qint64 size = 0;
    bool flags_seen = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.startsWith("Size:")) {
            size = line.mid(5).trimmed().split(' ').value(0).toLongLong();
        } else if (line.startsWith("VmFlags:")) {
            flags_seen = true;
            if (line.mid(8).split(' ').contains("dd"))
                total += size;
        }
    }
    // Without any VmFlags line the total would be 0 and look like a real answer, so -1 is given
    // instead.
    return flags_seen ? total : -1;
}

} // namespace KeyPages

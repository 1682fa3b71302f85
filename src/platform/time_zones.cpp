#include "platform/time_zones.h"

#include <QByteArray>
#include <QFile>
#include <QSet>

namespace trelbo {

namespace {

// The folders Qt reads zone files from, in its order.
constexpr const char* indexes[] = {"/usr/share/zoneinfo/tzdata.zi", "/usr/lib/zoneinfo/tzdata.zi"};

// The names of the zone lines ("Z <name> ...") and link lines ("L <target> <name>") of the first
// index found.
QSet<QByteArray> readNames()
{
    QSet<QByteArray> names;
    for (const char* path : indexes) {
        QFile index(QString::fromLatin1(path));
        if (!index.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : index.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields[0] == "Z")
                names.insert(fields[1]);
            else if (fields.size() >= 3 && fields[0] == "L")
                names.insert(fields[2]);
        }
        break;
    }
    return names;
}

} // namespace

bool isZoneDatabaseName(QByteArrayView id)
{
    static const QSet<QByteArray> names = readNames();
    return names.contains(id.toByteArray());
}

} // namespace trelbo

/*
 * Builds the map from serial port numbers to device paths. Valid entries of the settings group
 * come first. The system's current locations are then sorted in natural order and each takes the
 * lowest number still free. fromSettings runs readExplicitPorts, systemPortLocations and the
 * constructor in that order, and keeps the rejected settings entries in the map. Lookups in both
 * directions use the one QMap.
 */
#include "links/portmap.h"

#include <QSerialPortInfo>
#include <QSettings>

#include <algorithm>

namespace nimbal::links {

PortMap::PortMap(const QMap<int, QString> &explicitPorts, const QStringList &systemLocations)
{
    for (auto it = explicitPorts.cbegin(); it != explicitPorts.cend(); ++it) {
        // Numbers below 1 and empty paths are dropped here too, so a caller that builds the map
        // directly gets the same rule as the settings path.
        if (it.key() >= 1 && !it.value().isEmpty()) {
            m_ports.insert(it.key(), it.value());
            m_explicit.append(it.key());
        }
    }

    QStringList system = systemLocations;
    system.removeDuplicates();
    std::sort(system.begin(), system.end(), naturalLess);
    int next = 1;
    for (const QString &location : std::as_const(system)) {
        // portNumber finds paths that explicit entries already hold, so one device never gets a
        // second number.
        if (location.isEmpty() || portNumber(location))
            continue;
        // next only grows. With explicit ports 1 and 3 and system locations A, B and C, these get
        // 2, 4 and 5.
        while (m_ports.contains(next))
            ++next;
        m_ports.insert(next, location);
    }
}

PortMap PortMap::fromSettings(QSettings &settings)
{
    return fromSettings(settings, systemPortLocations());
}

PortMap PortMap::fromSettings(QSettings &settings, const QStringList &systemLocations)
{
    QStringList rejected;
    PortMap map(readExplicitPorts(settings, &rejected), systemLocations);
    map.m_rejected = rejected;
    return map;
}

QMap<int, QString> PortMap::readExplicitPorts(QSettings &settings, QStringList *rejected)
{
    QMap<int, QString> ports;
    settings.beginGroup(QLatin1String(kSerialPortsGroup));
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys) {
        bool ok = false;
        const int n = key.toInt(&ok);
        const QString path = settings.value(key).toString().trimmed();
        if (ok && n >= 1 && !path.isEmpty())
            ports.insert(n, path);
        else if (rejected)
            rejected->append(key + u'=' + settings.value(key).toString());
    }
    settings.endGroup();
    return ports;
}

QStringList PortMap::systemPortLocations()
{
    QStringList locations;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        locations.append(info.systemLocation());
    return locations;
}

bool PortMap::naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ie = i;
            qsizetype je = j;
            while (ie < a.size() && a.at(ie).isDigit())
                ++ie;
            while (je < b.size() && b.at(je).isDigit())
                ++je;
            // Compare digit runs by value: strip leading zeros, then length, then digits.
            QStringView da = QStringView(a).sliced(i, ie - i);
            QStringView db = QStringView(b).sliced(j, je - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.sliced(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.sliced(1);
            // For "ttyS2" against "ttyS10", the runs "2" and "10" differ in length (1 < 2), so
            // ttyS2 sorts first.
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ie;
            j = je;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // When one string runs out first, the shorter remainder sorts first.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // equal by value ("ttyS01" vs "ttyS1"): fall back to plain text for a total order
}

QString PortMap::devicePath(int portNumber) const
{
    return m_ports.value(portNumber);
}

std::optional<int> PortMap::portNumber(const QString &devicePath) const
{
    // QMap iterates in key order, so when two numbers share a path the lowest number is returned.
    for (auto it = m_ports.cbegin(); it != m_ports.cend(); ++it) {
        if (it.value() == devicePath)
            return it.key();
    }
    return std::nullopt;
}

} // namespace nimbal::links

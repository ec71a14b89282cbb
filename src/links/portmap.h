#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// Serial port numbers, as the settings file and the screens keep them, and the device paths they
// stand for.
//
// Numbering:
//   1. Explicit entries of the settings group "SerialPorts" ("n=/dev/..."): any path, including a
//      pseudo-terminal; they always win.
//   2. The system's serial ports (QSerialPortInfo), sorted by system location in natural order
//      ("/dev/ttyS2" before "/dev/ttyS10", "/dev/ttyACM*" before "/dev/ttyS*"), numbered from 1
//      upwards, skipping numbers taken by explicit entries and paths already listed there.
// The same set of devices therefore always gets the same numbers.
namespace nimbal::links {

class PortMap
{
public:
    PortMap() = default;
    PortMap(const QMap<int, QString> &explicitPorts, const QStringList &systemLocations);

    // Explicit entries from `settings` plus the ports the system reports now.
    [[nodiscard]] static PortMap fromSettings(QSettings &settings);
    // Explicit entries from `settings` plus the given system locations.
    [[nodiscard]] static PortMap fromSettings(QSettings &settings, const QStringList &systemLocations);

    // The "SerialPorts" group; keys that are not positive numbers and empty paths are skipped and,
    // when `rejected` is given, described there ("key=value") so that the caller can name them.
    [[nodiscard]] static QMap<int, QString> readExplicitPorts(QSettings &settings, QStringList *rejected = nullptr);
    // System locations of the ports QSerialPortInfo lists now.
    [[nodiscard]] static QStringList systemPortLocations();
    // The order used for system locations.
    [[nodiscard]] static bool naturalLess(const QString &a, const QString &b);

    // Empty when the number is not mapped.
    [[nodiscard]] QString devicePath(int portNumber) const;
    [[nodiscard]] std::optional<int> portNumber(const QString &devicePath) const;
    [[nodiscard]] QList<int> portNumbers() const { return m_ports.keys(); }
    [[nodiscard]] const QMap<int, QString> &entries() const { return m_ports; }
    [[nodiscard]] bool isExplicit(int portNumber) const { return m_explicit.contains(portNumber); }
    // Entries of the "SerialPorts" group that fromSettings() could not use, as "key=value".
    [[nodiscard]] const QStringList &rejectedEntries() const { return m_rejected; }

private:
    QMap<int, QString> m_ports;
    QList<int> m_explicit;
    QStringList m_rejected;
};

inline constexpr const char *kSerialPortsGroup = "SerialPorts";

} // namespace nimbal::links

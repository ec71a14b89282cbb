#pragma once

#include <QString>

// Field names of the scan, lookup, sample and setup records that the engine, the commands and
// the windows read and write, in one place so that a misspelt name cannot silently read as null.
namespace nimbal::store::field {

// scan record
inline const QString SensorHandle = QStringLiteral("Sensor Handle");
inline const QString ResultsHandle = QStringLiteral("Results Handle");
inline const QString Location = QStringLiteral("Location");
inline const QString Misses = QStringLiteral("Misses");
inline const QString Program = QStringLiteral("Program");
inline const QString ConnectStep = QStringLiteral("Connect Step");
inline const QString NewCommand = QStringLiteral("New Command");
inline const QString Connected = QStringLiteral("Connected");
inline const QString Sampling = QStringLiteral("Sampling");
inline const QString Uploading = QStringLiteral("Uploading");
inline const QString OtherBits = QStringLiteral("Other Bits");
inline const QString Flags16 = QStringLiteral("Flags16");
inline const QString Serviced = QStringLiteral("Serviced");
inline const QString TimeStep = QStringLiteral("TimeStep");
inline const QString RunNumber = QStringLiteral("RUNNUM");
inline const QString WindSlave = QStringLiteral("Wind Slave");
inline const QString WindMinimum = QStringLiteral("Wind Minimum");
inline const QString AutoDialState = QStringLiteral("AutoDialState");
inline const QString DialCountDown = QStringLiteral("DialCountDown");
inline const QString PhoneNumber = QStringLiteral("PhoneNumber");
inline const QString PagerNumber = QStringLiteral("PagerNumber");
inline const QString PagerMessage = QStringLiteral("PagerMessage");

// FLAG00 (bit 0) ... FLAG0F (bit 15): the bits of Flags16, one boolean column each.
[[nodiscard]] inline QString flag(int bit)
{
    return QStringLiteral("FLAG0") + QString::number(bit, 16).toUpper();
}
[[nodiscard]] inline QString control(int n)
{
    return QStringLiteral("CONTROL%1").arg(n);
}
[[nodiscard]] inline QString alarm(int n)
{
    return QStringLiteral("Alarm %1").arg(n);
}
[[nodiscard]] inline QString calibration(int n)
{
    return QStringLiteral("Calibration %1").arg(n);
}
[[nodiscard]] inline QString latest(int n)
{
    return QStringLiteral("Latest %1").arg(n);
}

// lookup record
inline const QString SensorName = QStringLiteral("Sensor Name");
inline const QString LookupMode = QStringLiteral("Mode");
inline const QString LookupPort = QStringLiteral("Port");
inline const QString LookupPhoneNumber = QStringLiteral("Phone Number");
inline const QString LookupSerialNumber = QStringLiteral("Serial Number");
inline const QString IpHost = QStringLiteral("IP Host");
inline const QString IpPort = QStringLiteral("IP Port");

// sample record
inline const QString Live = QStringLiteral("LIVE");

// setup record
inline const QString HaveSettings = QStringLiteral("Have Settings");

} // namespace nimbal::store::field

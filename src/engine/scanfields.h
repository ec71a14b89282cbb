#pragma once

#include <QString>

// Field names of the scan, lookup and sample records that the engine and the comms commands
// read and write, in one place so that a misspelt name cannot silently read as null.
namespace nimbal::engine::field {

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

[[nodiscard]] inline QString control(int n) { return QStringLiteral("CONTROL%1").arg(n); }
[[nodiscard]] inline QString alarm(int n) { return QStringLiteral("Alarm %1").arg(n); }
[[nodiscard]] inline QString calibration(int n) { return QStringLiteral("Calibration %1").arg(n); }
[[nodiscard]] inline QString latest(int n) { return QStringLiteral("Latest %1").arg(n); }

// lookup record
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

} // namespace nimbal::engine::field

namespace nimbal::engine {

// A scan handle is the six-character sensor handle plus "V" (live record) or "U" (upload record).
inline constexpr int kSensorHandleLength = 6;
inline constexpr QChar kLiveSuffix = u'V';
inline constexpr QChar kUploadSuffix = u'U';

[[nodiscard]] inline QString sensorHandleOf(const QString &scanHandle) { return scanHandle.left(kSensorHandleLength); }
[[nodiscard]] inline QString liveHandleOf(const QString &sensorHandle) { return sensorHandle.left(kSensorHandleLength) + kLiveSuffix; }
[[nodiscard]] inline QString uploadHandleOf(const QString &sensorHandle) { return sensorHandle.left(kSensorHandleLength) + kUploadSuffix; }
[[nodiscard]] inline bool isUploadHandle(const QString &scanHandle) { return scanHandle.size() > kSensorHandleLength && scanHandle.at(kSensorHandleLength) == kUploadSuffix; }
[[nodiscard]] inline bool isLiveHandle(const QString &scanHandle) { return scanHandle.size() > kSensorHandleLength && scanHandle.at(kSensorHandleLength) == kLiveSuffix; }

} // namespace nimbal::engine

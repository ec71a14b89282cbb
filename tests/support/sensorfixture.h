#pragma once

#include "store/cursor.h"
#include "store/settingslist.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <memory>

namespace nimbal::test {

// Records of one sensor as the engine finds them after a full connect sequence, and builders of
// the replies the engine decodes. Values are chosen so that every channel scales differently:
// scale of channel n = n / 10, alternative scale n / 100, offset n; they are written straight
// into the columns that hold those positions of the setup table's real block.
namespace fixture {

inline const QString kAddress = QStringLiteral("A1234");
inline const QString kSensorHandle = QStringLiteral("A1234a");
inline const QString kScanHandle = QStringLiteral("A1234aV");

// Stored column of each position (1-24) of the channel real block and (1-8) of the status block,
// as the table has always been filled; independent of the engine's own helpers.
QString channelBlockColumn(int position);
QString statusBlockColumn(int position);

double scale(int channel);
double altScale(int channel);
double offset(int channel);
double statusScale(int reading);
double statusOffset(int reading);

// Appends a setup record for `sensorHandle` with names, unit strings and the real blocks.
bool addSetupRecord(store::TableStore &store, const QString &sensorHandle = kSensorHandle);
// Appends a connected live scan record with the given flag word (FLAG bits and Flags16).
bool addScanRecord(store::TableStore &store, const QString &scanHandle, quint16 flags,
                   const QString &location = QStringLiteral("North Gate"));

// Status reply (kind 'F'): run, interval, readings 1-2 (hex4), 3-4 (hex2), 16 characters of
// Other Bits and the flag word.
QByteArray statusReply(const QString &address, int run, int timeStep, std::array<int, 4> readings,
                       const QByteArray &otherBits, quint16 flags, char kind = 'F');
// Readings reply (kind '1'): four status characters, eight hex4 readings and eight averages.
QByteArray readingsReply(const QString &address, const QByteArray &status, std::array<int, 8> readings,
                         std::array<int, 8> averages);
// Configuration chunk (kind 'a') of 64 characters, echoing the chunk address.
QByteArray configurationReply(const QString &address, int step, const QByteArray &chunk);

// One row of a sampling programme table (DAILY.DB, SUNDAY.DB, ...).
struct ProgrammeRow
{
    QTime time;
    bool sampling = true;
    bool operator==(const ProgrammeRow &o) const { return time == o.time && sampling == o.sampling; }
};
// Appends the rows to a programme table; false when the table cannot be opened or a row is refused.
bool writeProgramme(store::TableStore &store, const QString &file, const QList<ProgrammeRow> &rows);

// Other Bits with the given byte at 7-8 and option word at 13-16.
QByteArray otherBits(const char *samplingByte = "00", const char *optionWord = "0000");

} // namespace fixture
} // namespace nimbal::test

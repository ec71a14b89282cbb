#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace nimbal::test {

// Trevik CSV texts for tests: a heading line, then `steps` time steps of one line per channel
// (time stamp, label, reading, unit, instrument name), a minute apart from 2009-10-26 14:30:00.
struct TrevikChannel
{
    QString label; // e.g. "O2797 PM10 Conc"
    QString unit;  // e.g. "ug/m3"
};

[[nodiscard]] QList<TrevikChannel> standardTrevikChannels(); // TSP, PM10, Rel. Humidity (3 channels)

// Reading of step s, channel c: (s + 1) * 10 + c, as text with one decimal.
[[nodiscard]] QByteArray trevikText(const QList<TrevikChannel> &channels, int steps, const QDateTime &first = {});

// Writes bytes to a file; false when it cannot.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace nimbal::test

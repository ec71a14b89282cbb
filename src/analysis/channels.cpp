/*
 * Classifies result columns by name. It recognises particle channels from a fixed table and gives
 * their short names, maps a few unit spellings to display forms, and finds the wind columns. Each
 * name comparison goes through sameChannel.
 */
#include "analysis/channels.h"

#include "analysis/readingtext.h"

#include <array>
#include <utility>

namespace nimbal::analysis {

namespace {

// Each entry pairs a full channel name with its short name; a null short name marks a particle
// channel that shortChannelName leaves as its trimmed text.
const std::array<std::pair<const char16_t *, const char16_t *>, 8> kParticles{{
    {u"Total Particles", u"TSP"},
    {u"PM10 particles", u"PM10"},
    {u"PM2.5 particles", u"PM2.5"},
    {u"PM1 particles", u"PM1"},
    {u"PM2 Particles", u"PM2"},
    {u"Inhalable", nullptr},
    {u"Thoracic", nullptr},
    {u"Respirable", nullptr},
}};

QString findColumn(const QStringList &columns, const QString &wanted)
{
    for (const QString &c : columns) {
        if (sameChannel(c, wanted))
            return c;
    }
    return {};
}

} // namespace

bool isParticleChannel(const QString &column)
{
    for (const auto &[name, shortName] : kParticles) {
        if (sameChannel(column, QString::fromUtf16(name)))
            return true;
    }
    return false;
}

bool looksLikeParticles(const QString &column)
{
    // A name can fail isParticleChannel yet still count here: "Coarse particles" matches the
    // case-insensitive substring.
    return isParticleChannel(column) || column.contains(QLatin1String("particles"), Qt::CaseInsensitive);
}

QString shortChannelName(const QString &column)
{
    for (const auto &[name, shortName] : kParticles) {
        if (shortName && sameChannel(column, QString::fromUtf16(name)))
            return QString::fromUtf16(shortName);
    }
    return trimmedCell(column);
}

QString unitDisplayForm(const QString &unit)
{
    const QString u = trimmedCell(unit);
    if (u == QLatin1String("ug/m^3"))
        return QStringLiteral("µg/m³");
    if (u == QLatin1String("mtr/sec"))
        return QStringLiteral("m/s");
    if (isCelsius(u))
        return QStringLiteral("°C");
    return u;
}

bool isCelsius(const QString &unit)
{
    const QString u = trimmedCell(unit);
    return u == QLatin1String("Celcius") || u == QLatin1String("Celsius");
}

QString headingColumn(const QStringList &columns)
{
    // The list order sets precedence: a table holding both "Wind Direction" and "Wind Master"
    // yields the direction column.
    for (const char *name : {"Wind Heading", "Wind Direction", "Wind Master"}) {
        const QString found = findColumn(columns, QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString windSpeedColumn(const QStringList &columns)
{
    return findColumn(columns, QStringLiteral("Wind Speed"));
}

QString slotTitle(const QString &column, const QString &location, const QString &resultsHandle)
{
    // For column "PM10 particles", location "North" and handle "R1", this gives "PM10: North/R1".
    return shortChannelName(column) + QStringLiteral(": ") + trimmedCell(location) + u'/' + resultsHandle;
}

} // namespace nimbal::analysis

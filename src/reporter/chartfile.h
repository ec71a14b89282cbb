#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// The reporter's chart file (".nch"): a line chart with its titles, axes and every series with its
// points, as JSON, so that a saved graph can be loaded again without the compiled table.
namespace nimbal::reporter {

inline constexpr const char *kChartFileFilter = "Nimbal charts (*.nch)";
inline constexpr const char *kChartFileSuffix = "nch";

struct ChartFileAxis
{
    QString title;
    double min = 0;
    double max = 1;
    bool automatic = true;
    bool logarithmic = false;
    bool visible = true;
};

struct ChartFileSeries
{
    QString title;
    QColor colour;
    bool visible = false;
    bool area = false;      // drawn as a filled area, else as a line
    bool rightAxis = false; // on the right value axis
    QList<QPointF> points;  // x: chart milliseconds of the time axis
};

struct ChartFile
{
    QString title;
    QString footer;
    QString timeTitle;
    double timeMin = 0;
    double timeMax = 0;
    ChartFileAxis left;
    ChartFileAxis right;
    QList<ChartFileSeries> series;
};

[[nodiscard]] QByteArray chartFileJson(const ChartFile &chart);
// Nothing when the text is not a chart file of this format.
[[nodiscard]] std::optional<ChartFile> parseChartFile(const QByteArray &json, QString *error = nullptr);

// Written through a save file: a failed save leaves the old file.
[[nodiscard]] bool saveChartFile(const ChartFile &chart, const QString &file, QString *error = nullptr);
[[nodiscard]] std::optional<ChartFile> loadChartFile(const QString &file, QString *error = nullptr);

} // namespace nimbal::reporter

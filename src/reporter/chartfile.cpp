/*
 * Converts a ChartFile to an indented JSON object and back, and saves or loads it through a file.
 * The root carries a format name and version, the titles and time range, two axis objects and a
 * series array of [x, y] point pairs. Parsing refuses the whole file on the first damaged part, so
 * a caller never receives a partly filled chart. saveChartFile writes through QSaveFile and
 * loadChartFile hands the bytes to parseChartFile, with errors reported through the optional error
 * string.
 */
#include "reporter/chartfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace nimbal::reporter {

namespace {

// The format name is checked on load. Files with a version above kFormatVersion are refused.
constexpr const char *kFormatName = "nimbal-chart";
constexpr int kFormatVersion = 1;

QJsonObject axisJson(const ChartFileAxis &axis)
{
    return QJsonObject{{QStringLiteral("title"), axis.title},
                       {QStringLiteral("min"), axis.min},
                       {QStringLiteral("max"), axis.max},
                       {QStringLiteral("automatic"), axis.automatic},
                       {QStringLiteral("logarithmic"), axis.logarithmic},
                       {QStringLiteral("visible"), axis.visible}};
}

bool readNumber(const QJsonValue &value, double &out)
{
    // Rejects strings, missing keys, infinities and NaN, so min and max are always real finite
    // numbers.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    out = value.toDouble();
    return true;
}

bool axisFrom(const QJsonValue &value, ChartFileAxis &axis)
{
    if (!value.isObject())
        return false;
    const QJsonObject o = value.toObject();
    axis.title = o.value(QStringLiteral("title")).toString();
    // Missing flags fall back to the ChartFileAxis defaults (automatic, linear, visible). The min
    // and max must be present.
    axis.automatic = o.value(QStringLiteral("automatic")).toBool(true);
    axis.logarithmic = o.value(QStringLiteral("logarithmic")).toBool(false);
    axis.visible = o.value(QStringLiteral("visible")).toBool(true);
    return readNumber(o.value(QStringLiteral("min")), axis.min) && readNumber(o.value(QStringLiteral("max")), axis.max);
}

} // namespace

QByteArray chartFileJson(const ChartFile &chart)
{
    QJsonArray series;
    for (const ChartFileSeries &s : chart.series) {
        QJsonArray points;
        for (const QPointF &p : s.points)
            points.append(QJsonArray{p.x(), p.y()});
        // HexArgb keeps the alpha channel ("#AARRGGBB"), which the QColor string constructor reads
        // back.
        series.append(QJsonObject{{QStringLiteral("title"), s.title},
                                  {QStringLiteral("colour"), s.colour.name(QColor::HexArgb)},
                                  {QStringLiteral("visible"), s.visible},
                                  {QStringLiteral("area"), s.area},
                                  {QStringLiteral("rightAxis"), s.rightAxis},
                                  {QStringLiteral("points"), points}});
    }
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormatName)},
                           {QStringLiteral("version"), kFormatVersion},
                           {QStringLiteral("title"), chart.title},
                           {QStringLiteral("footer"), chart.footer},
                           {QStringLiteral("timeTitle"), chart.timeTitle},
                           {QStringLiteral("timeMin"), chart.timeMin},
                           {QStringLiteral("timeMax"), chart.timeMax},
                           {QStringLiteral("left"), axisJson(chart.left)},
                           {QStringLiteral("right"), axisJson(chart.right)},
                           {QStringLiteral("series"), series}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<ChartFile> parseChartFile(const QByteArray &json, QString *error)
{
    // The error string is written only when a pointer was given. Each failure returns nothing.
    const auto fail = [error](const QString &why) -> std::optional<ChartFile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A parse error gives a null document; parseError then explains where.
    if (document.isNull())
        return fail(parseError.errorString());
    // A top-level array gives an empty object here, so the format check below refuses it.
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormatName))
        return fail(QStringLiteral("not a Nimbal chart file"));
    // A missing or non-numeric version reads as 0 and is accepted; only newer versions are
    // refused.
    if (root.value(QStringLiteral("version")).toInt() > kFormatVersion)
        return fail(QStringLiteral("made by a newer program"));
    ChartFile chart;
    chart.title = root.value(QStringLiteral("title")).toString();
    chart.footer = root.value(QStringLiteral("footer")).toString();
    chart.timeTitle = root.value(QStringLiteral("timeTitle")).toString();
    // The check stops at the first failure and gives one message for any damaged time range or
    // axis.
    if (!readNumber(root.value(QStringLiteral("timeMin")), chart.timeMin)
        || !readNumber(root.value(QStringLiteral("timeMax")), chart.timeMax)
        || !axisFrom(root.value(QStringLiteral("left")), chart.left)
        || !axisFrom(root.value(QStringLiteral("right")), chart.right))
        return fail(QStringLiteral("the axes are damaged"));
    const QJsonValue seriesValue = root.value(QStringLiteral("series"));
    if (!seriesValue.isArray())
        return fail(QStringLiteral("no series"));
    for (const QJsonValue &value : seriesValue.toArray()) {
        // A series element that is not an object becomes an empty object. Its missing colour then
        // fails below.
        const QJsonObject o = value.toObject();
        ChartFileSeries s;
        s.title = o.value(QStringLiteral("title")).toString();
        s.colour = QColor(o.value(QStringLiteral("colour")).toString());
        if (!s.colour.isValid())
            return fail(QStringLiteral("a series has no colour"));
        // Missing series flags read as false, unlike the axis flags, which default to true.
        s.visible = o.value(QStringLiteral("visible")).toBool();
        s.area = o.value(QStringLiteral("area")).toBool();
        s.rightAxis = o.value(QStringLiteral("rightAxis")).toBool();
        // A missing or non-array "points" gives an empty list, so a series without points is
        // accepted.
        for (const QJsonValue &point : o.value(QStringLiteral("points")).toArray()) {
            const QJsonArray xy = point.toArray();
            double x = 0, y = 0;
            // Each point must be exactly two finite numbers; one bad point refuses the whole file.
            if (xy.size() != 2 || !readNumber(xy.at(0), x) || !readNumber(xy.at(1), y))
                return fail(QStringLiteral("a point is damaged"));
            s.points.append(QPointF(x, y));
        }
        chart.series.append(s);
    }
    return chart;
}

bool saveChartFile(const ChartFile &chart, const QString &file, QString *error)
{
    QSaveFile out(file);
    // The checks run in order, so nothing is written after a failed open. QSaveFile replaces the
    // target only on commit, and an uncommitted save file is discarded.
    if (!out.open(QIODevice::WriteOnly) || out.write(chartFileJson(chart)) < 0 || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

std::optional<ChartFile> loadChartFile(const QString &file, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return std::nullopt;
    }
    // Read failures come from QFile; format problems come from parseChartFile through the same
    // error string.
    return parseChartFile(in.readAll(), error);
}

} // namespace nimbal::reporter

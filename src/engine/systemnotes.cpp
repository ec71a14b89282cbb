/*
 * Builds the system notes of a sample as text lines from the scan and setup records, reading
 * fields by name from tables that may lack some of them. A LineReader marks a line bad when any
 * field read for it was missing, and finish swaps the whole line for the bad-line marker and
 * resets the mark. Uploaded samples get run, operator and upload-time lines; live samples get
 * alarm triggers, wind settings and starting status instead. notesNameRun later finds an uploaded
 * sample's run line again in stored notes.
 */
#include "engine/systemnotes.h"

#include "common/datetimetext.h"
#include "common/numberformat.h"
#include "store/cursor.h"
#include "store/fieldnames.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace nimbal::engine {

namespace {

bool hasField(const store::Cursor &cursor, const QString &field)
{
    return cursor.definition().fieldIndex(field) >= 0;
}

// Reads fields for one line and remembers whether any of them was missing, so that the line can
// be replaced as a whole.
class LineReader
{
public:
    LineReader(const store::Cursor &scan, const store::Cursor &setup)
        : m_scan(scan)
        , m_setup(setup)
    {
    }

    // Each getter gives a zero value when the field is absent, so a line can still be built in
    // full and then be dropped by finish.
    QString scanText(const QString &field) { return check(m_scan, field) ? m_scan.text(field) : QString(); }
    double scanReal(const QString &field) { return check(m_scan, field) ? m_scan.realValue(field) : 0.0; }
    int scanInt(const QString &field) { return check(m_scan, field) ? m_scan.intValue(field) : 0; }
    bool scanBool(const QString &field) { return check(m_scan, field) && m_scan.boolValue(field); }
    QVariant scanValue(const QString &field) { return check(m_scan, field) ? m_scan.value(field) : QVariant(); }
    QString setupText(const QString &field) { return check(m_setup, field) ? m_setup.text(field) : QString(); }
    bool setupBool(const QString &field) { return check(m_setup, field) && m_setup.boolValue(field); }

    // Marks the current line bad for a reason other than a missing field, such as an invalid date.
    void fail() { m_ok = false; }
    // The line, or the bad-line marker when a field was missing; resets for the next line.
    QString finish(const QString &line)
    {
        const bool ok = m_ok;
        m_ok = true;
        return ok ? line : kBadNotesLine.toString();
    }

private:
    bool check(const store::Cursor &cursor, const QString &field)
    {
        if (hasField(cursor, field))
            return true;
        m_ok = false;
        return false;
    }

    const store::Cursor &m_scan;
    const store::Cursor &m_setup;
    bool m_ok = true;
};

QString numbered(const char *stem, int n)
{
    return QLatin1String(stem) + QString::number(n);
}

} // namespace

QStringList systemNotesLines(const EngineContext &ctx, const store::Cursor &scan, const store::Cursor &setup, bool live,
                             const QString &operatorText)
{
    QStringList lines;
    LineReader r(scan, setup);

    {
        // Only the first six characters are shown and passed to modeTextOf.
        const QString handle = r.scanText(QStringLiteral("Sensor Handle")).left(6);
        lines << r.finish(QStringLiteral("Sensor Identity ") + handle + QStringLiteral("  ") + ctx.modeTextOf(handle)
                          + QStringLiteral("  "));
    }
    {
        const QDate serviced = r.scanValue(QStringLiteral("Serviced")).toDate();
        // A missing or unreadable service date turns the whole line into the bad-line marker.
        if (!serviced.isValid())
            r.fail();
        const int flags16 = r.scanInt(QStringLiteral("Flags16"));
        lines << r.finish(QStringLiteral("Serviced ") + formatDateTime(u"dd mmm yyyy", serviced) + QStringLiteral(" (")
                          + QString::number(flags16) + QLatin1Char(')'));
    }
    {
        const int timeStep = r.scanInt(QStringLiteral("TimeStep"));
        // Seconds are shown only for uploaded samples whose other bits start with 'F'; live
        // samples always show minutes.
        const bool seconds = !live && r.scanText(QStringLiteral("Other Bits")).startsWith(u'F');
        lines << r.finish(QStringLiteral("Storage Interval ") + QString::number(timeStep)
                          + (seconds ? QStringLiteral(" seconds") : QStringLiteral(" minutes")));
    }
    for (int n = 1; n <= 4; ++n) {
        // An unset calibration flag skips the factor line. An absent flag field instead adds the
        // bad-line marker, because setupBool has already marked the line bad and finish on an
        // empty string then returns the marker.
        if (!r.setupBool(numbered("CalFac ", n))) {
            if (!hasField(setup, numbered("CalFac ", n)))
                lines << r.finish(QString());
            continue;
        }
        const double factor = r.scanReal(numbered("Calibration ", n));
        lines << r.finish(formatNumber(factor, u"00.00") + QStringLiteral(" calibtn. for ")
                          + r.setupText(numbered("Param ", n)));
    }

    if (!live) {
        // The operator and upload-time lines skip finish, so they are never replaced by the
        // marker.
        lines << r.finish(offlineSampleLine(r.scanInt(QStringLiteral("RUNNUM"))));
        lines << QStringLiteral("Operator: ") + operatorText;
        lines << QStringLiteral("Uploaded at ") + defaultDateTimeText(ctx.now());
        return lines;
    }

    lines << QStringLiteral(" ") << QStringLiteral("ALARM TRIGGERS:");
    // Both triggers are shown in channel 1's choice of units: the instrument has one alternative
    // units switch for its alarm levels.
    const bool alternative = r.scanBool(store::field::flag(8));
    lines << r.finish(
        QStringLiteral(" ") + r.setupText(QStringLiteral("Param 1")) + QStringLiteral(" > ")
        + formatNumber(r.scanReal(QStringLiteral("Alarm 1")),
                       r.setupText(alternative ? QStringLiteral("Alt Units 1") : QStringLiteral("Units 1"))));
    // When flag 1 is unset no line is added, but finish is still called so that a missing flag
    // field cannot spoil the next line.
    if (r.scanBool(store::field::flag(1))) {
        lines << r.finish(
            QStringLiteral(" ") + r.setupText(QStringLiteral("Param 2")) + QStringLiteral(" > ")
            + formatNumber(r.scanReal(QStringLiteral("Alarm 2")),
                           r.setupText(alternative ? QStringLiteral("Alt Units 2") : QStringLiteral("Units 2"))));
    } else {
        r.finish(QString());
    }
    lines << r.finish(QStringLiteral(" Wind Heading between ")
                      + formatNumber(r.scanReal(QStringLiteral("Alarm 3")), u"###0") + QStringLiteral(" and ")
                      + formatNumber(r.scanReal(QStringLiteral("Alarm 4")), u"###0 degrees"));
    if (r.scanBool(QStringLiteral("Wind Slave"))) {
        lines << r.finish(QStringLiteral(" Sensor is a wind slave, wind heading from ")
                          + ctx.settings.line(store::SettingsList::kWindMasterLine));
    } else {
        r.finish(QString());
    }
    {
        const QVariant minimum = r.scanValue(QStringLiteral("Wind Minimum"));
        // A null value covers both an absent field and a stored null; in either case no minimum
        // line is added and the line state is reset.
        if (!minimum.isNull()) {
            lines << r.finish(QStringLiteral(" Minimum wind speed for heading or trigger ")
                              + formatNumber(minimum.toDouble(), u"##0.0 mtr/sec"));
        } else {
            r.finish(QString()); // a table without the field simply has no minimum to show
        }
    }
    lines << QStringLiteral(" ") << QStringLiteral("STARTING STATUS FOR ONLINE SAMPLE");
    // Each of the four lines pairs a house-parameter name from the setup record with the scan's
    // latest value of the same number.
    for (int n = 1; n <= 4; ++n)
        lines << r.finish(r.setupText(numbered("HouseParam ", n)) + QStringLiteral(" ")
                          + r.scanText(numbered("Latest ", n)));
    return lines;
}

QString offlineSampleLine(int runNumber)
{
    return QStringLiteral("OFFLINE SAMPLE No. ") + QString::number(runNumber);
}

bool notesNameRun(const QString &notes, int runNumber)
{
    // Lines are compared after trimming, so surrounding spaces or a carriage return before the
    // newline still match; e.g. run 7 matches the line "OFFLINE SAMPLE No. 7 ".
    const QString line = offlineSampleLine(runNumber);
    const QStringList lines = notes.split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.trimmed() == line; });
}

QString systemNotes(const EngineContext &ctx, const store::Cursor &scan, const store::Cursor &setup, bool live,
                    const QString &operatorText)
{
    // Joined with plain newlines, which is what notesNameRun splits on.
    return systemNotesLines(ctx, scan, setup, live, operatorText).join(QLatin1Char('\n'));
}

} // namespace nimbal::engine

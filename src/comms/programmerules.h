#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

#include <optional>

// The programme window's rules that need no widget: which table each day choice opens, how a
// programme time is shown and typed, and when a row may be posted.
namespace nimbal::comms {

// The choices of the window's day selector, in the order shown, with the table each opens.
struct ProgrammeDay
{
    QString label;    // "Daily", "Sunday", ...
    QString fileName; // "DAILY.DB", "SUNDAY.DB", ...
};
[[nodiscard]] const QList<ProgrammeDay> &programmeDays();

// A programme time as the window shows it, "hh:mm  am/pm" ("08:00  am", "12:30  pm"); empty for
// no time. Seconds are not shown.
[[nodiscard]] QString programmeTimeText(const QVariant &time);

// A time as the operator types it: "8", "8:00", "08:00:30", "20:15", "8:15 pm", "8:15pm", "8 p"
// and the window's own "08:15  pm". Hours 0-23 without am/pm, 1-12 with it (12 am is midnight).
// Seconds are kept as typed. nullopt when the text is not a time.
[[nodiscard]] std::optional<QTime> parseProgrammeTime(QStringView text);

// A row is posted only with both a time and a Sampling choice; otherwise its change is dropped.
[[nodiscard]] bool programmeRowComplete(const QVariant &time, const QVariant &sampling);

} // namespace nimbal::comms

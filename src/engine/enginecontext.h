#pragma once

#include "common/daynumber.h"
#include "engine/seriescursors.h"
#include "services/failurelog.h"
#include "services/repeatcounter.h"
#include "store/settingslist.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>
#include <functional>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::engine {

// What WindMasterHeading holds while no wind master has reported a usable heading.
inline constexpr int kNoWindHeading = 1000;

// Channel values of one readings reply in engineering units, single precision as the alert rules
// compare them; 0 for a channel that is switched off.
using ChannelValues = std::array<float, 8>;

struct EngineContext;

// Runs the exceedence rules on a fresh live reading. `scan` is the engine's scan record, in edit;
// the rules write its CONTROL1 and keep the context's WindMasterHeading. `setup` is the sensor's
// setup record.
using ExceedenceHook = std::function<void(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                                          const ChannelValues &values)>;

// The pieces of the comms session that decoding and sample handling work with. The engine owns
// one for the life of the comms session and passes it, with its own cursors, to those functions;
// they never talk to a link.
struct EngineContext
{
    EngineContext(store::TableStore &tableStore, store::SettingsList &settingsList, QString settingsFilePath)
        : store(tableStore)
        , settings(settingsList)
        , settingsPath(std::move(settingsFilePath))
        , seriesCursors(tableStore)
    {
    }
    EngineContext(const EngineContext &) = delete;
    EngineContext &operator=(const EngineContext &) = delete;

    store::TableStore &store;
    // The main window's settings lines; taking a sample number saves them to settingsPath.
    store::SettingsList &settings;
    QString settingsPath;

    // Moves the data-change stamp that the views poll.
    std::function<void()> stamp = [] {};

    // Operating mode text of each sensor ("Environmental Mode", ...), by six-character sensor
    // handle, from its own status replies. Kept in memory only; it goes into the system notes of
    // the sensor's new samples, so it must never be another sensor's.
    QHash<QString, QString> modeTexts;
    [[nodiscard]] QString modeTextOf(const QString &sensorHandle) const
    {
        return modeTexts.value(sensorHandle.left(6));
    }

    // Where failures the operator must see are reported (the warning log and the warning channel).
    services::FailureLog failures;
    // Failures that recur (at every visit, every pass, every sample) reach the warning log once;
    // their repeats are counted and summarised when they end or when comms close.
    services::RepeatCounter repeats;
    // Reports text to `failures` the first time; a repeat is only counted. True when reported.
    bool reportRepeating(const QLoggingCategory &category, const QString &text)
    {
        if (!repeats.note(text))
            return false;
        failures.report(category, text);
        return true;
    }
    // The failure of text has ended: its count of repeats, if any, goes to the warning log.
    void endRepeating(const QLoggingCategory &category, const QString &text)
    {
        if (const QString summary = repeats.forget(text); !summary.isEmpty())
            failures.report(category, summary);
    }
    // The same for one thing that keeps failing (`key`: a sensor and what fails for it): its
    // first text is reported, and each later report of the key counts as a repeat of it (the
    // texts of retries differ only in what changes with each try, such as the time in a table
    // name), until endFailureOf(key) logs the count.
    void reportFailureOf(const QLoggingCategory &category, const QString &key, const QString &text)
    {
        const auto known = failing.constFind(key);
        reportRepeating(category, known != failing.constEnd() ? *known : text);
        if (known == failing.constEnd())
            failing.insert(key, text);
    }
    void endFailureOf(const QLoggingCategory &category, const QString &key)
    {
        if (const QString before = failing.take(key); !before.isEmpty())
            endRepeating(category, before);
    }
    QHash<QString, QString> failing;

    // Heading shared by the wind master; kNoWindHeading when there is none.
    int windMasterHeading = kNoWindHeading;

    // Exceedence rules; nothing until the alerts are wired in.
    ExceedenceHook exceedence;

    // Wall-clock time, injectable so that tests control sample start and reading times.
    std::function<QDateTime()> now = [] { return wallClockNow(); };

    // Cursors on the series tables of running samples (see SeriesCursors).
    SeriesCursors seriesCursors;
};

} // namespace nimbal::engine

/*
 * Builds a temporary data folder holding dust samples and their series tables, then opens a
 * results form over that store for the browser tests. Tests add samples with addDustSample and
 * call open(), which builds the form on the fixture's store, prompter and change stamp and primes
 * it. open() then stops the refresh timer, so refreshes happen only when a test drives them.
 */
#pragma once

// A data folder with a few samples and their series tables, and a results viewer over it.
#include "common/daynumber.h"
#include "results/resultsform.h"
#include "scriptedprompter.h"
#include "seriesfixture.h"
#include "services/datachangestamp.h"
#include "store/series.h"
#include "testdatafolder.h"

#include <QTest>
#include <QTimer>

#include <memory>

namespace nimbal::test {

// Gives midnight on the given day of March 2009 plus `minute` minutes, so minuteOf(2, 5) is
// 02/03/09 00:05. The minute count is widened to qint64 before it is multiplied by 60.
inline QDateTime minuteOf(int day, int minute)
{
    return naiveDateTime(QDate(2009, 3, day), QTime(0, 0)).addSecs(60 * qint64(minute));
}

struct ResultsFixture
{
    TestDataFolder data;
    ScriptedPrompter prompter;
    services::DataChangeStamp stamp;
    std::unique_ptr<results::TResultsForm> form;

    QString seriesDir() const { return data.folder().seriesDir(); }

    // A dust table: PM10 (ug/m^3), Wind Speed (mtr/sec), Wind Heading, Temperature (Celsius);
    // `readings` rows one minute apart from `start`.
    QString addDustSample(const QString &handle, const QDateTime &start, int readings, bool live = false,
                          const QString &location = QStringLiteral("North Gate"), bool longName = true)
    {
        // With longName false, the table is named by the bare handle, which tests the lookup by
        // short name.
        const QString name = longName ? store::seriesTableName(handle, QStringLiteral("00001a"), location, start)
                                      : handle;
        // The unit texts are padded to eight characters, and the grid and axis units show that
        // padding as it is.
        const auto path = makeSeriesTable(data.store(), seriesDir(), name,
                                          {{QStringLiteral("PM10 particles"), QStringLiteral("ug/m^3  ")},
                                           {QStringLiteral("Wind Speed"), QStringLiteral("mtr/sec ")},
                                           {QStringLiteral("Wind Heading"), QStringLiteral("degrees ")},
                                           {QStringLiteral("Temperature"), QStringLiteral("Celsius ")}});
        // Any failure returns an empty path, which the tests check with isEmpty.
        if (!path)
            return {};
        // Row i holds PM10 10 + i, wind 2.5, heading (i × 30) mod 360 and temperature −2 + i, so
        // row 1 is 11, 2.5, 30, −1.
        for (int i = 0; i < readings; ++i) {
            if (!addSeriesRow(data.store(), *path, start.addSecs(60 * i),
                              {QString::number(10 + i), QStringLiteral("2.5"), QString::number((i * 30) % 360),
                               QString::number(-2 + i)}))
                return {};
        }
        SampleRecord sample{handle, location, QStringLiteral("00001a"), start};
        sample.live = live;
        // The second average is empty, which hides Average 2 on the form. The first and third are
        // shown.
        sample.averages = {QStringLiteral("12.0"), QString(), QStringLiteral("3.1")};
        sample.systemNotes = QStringLiteral("started by the engine");
        if (!addSample(data.store(), sample))
            return {};
        return *path;
    }

    void open()
    {
        form = std::make_unique<results::TResultsForm>(data.store(), prompter, &stamp);
        form->resize(1200, 800);
        form->prime();
        form->RefreshTimer->stop(); // the tests drive the refresh themselves
    }
};

} // namespace nimbal::test

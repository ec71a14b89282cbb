#pragma once

// A data folder with dust samples and their series tables, and a reporter over it whose modal
// dialogs are answered by the test.
#include "common/daynumber.h"
#include "reporter/checklist.h"
#include "reporter/reporterdataselect.h"
#include "reporter/reporterform.h"
#include "reporter/reporterstats.h"
#include "scriptedprompter.h"
#include "seriesfixture.h"
#include "store/series.h"
#include "testdatafolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

namespace nimbal::test {

struct ReporterFixture
{
    TestDataFolder data;
    ScriptedPrompter prompter;
    std::unique_ptr<reporter::TReporterForm> form;
    // What each modal dialog does in place of the operator, in the order they open; a dialog
    // without an answer is cancelled.
    QQueue<std::function<int(QDialog &)>> dialogs;
    int dialogsRun = 0;

    static QDateTime at(int day, int hour, int minute = 0, int month = 10)
    {
        return naiveDateTime(QDate(2001, month, day), QTime(hour, minute));
    }

    // A sample of `location` whose series table holds `columns` and one row per time with the
    // cells given (an empty cell stays empty).
    bool addSample(const QString &handle, const QString &location, const QDateTime &start,
                   const QList<SeriesColumn> &columns, const QList<QPair<QDateTime, QStringList>> &rows,
                   const QString &sensor = QStringLiteral("00001a"))
    {
        const QString name = store::seriesTableName(handle, sensor, location, start);
        const auto path = makeSeriesTable(data.store(), data.folder().seriesDir(), name, columns);
        if (!path)
            return false;
        for (const auto &row : rows) {
            if (!addSeriesRow(data.store(), *path, row.first, row.second))
                return false;
        }
        return test::addSample(data.store(), SampleRecord{handle, location, sensor, start});
    }

    // PM10 and wind heading readings, one an hour from `start`.
    bool addDustSample(const QString &handle, const QString &location, const QDateTime &start,
                       const QList<double> &pm10, const QList<double> &heading = {})
    {
        QList<QPair<QDateTime, QStringList>> rows;
        for (int i = 0; i < pm10.size(); ++i) {
            rows.append({start.addSecs(3600 * qint64(i)),
                         {QString::number(pm10.at(i)), QString::number(heading.value(i, 45.0 * i))}});
        }
        return addSample(handle, location, start,
                         {{QStringLiteral("PM10 particles"), QStringLiteral("ug/m^3  ")},
                          {QStringLiteral("Wind Heading"), QStringLiteral("degrees ")}},
                         rows);
    }

    void open()
    {
        form = std::make_unique<reporter::TReporterForm>(data.store(), prompter);
        form->resize(1200, 800);
        form->setDialogRunner([this](QDialog &dialog) {
            ++dialogsRun;
            if (dialogs.isEmpty())
                return int(QDialog::Rejected);
            return dialogs.dequeue()(dialog);
        });
        form->setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    QList<QUrl> opened;

    // Chooses `key` and the dates and presses Search; the "Data Select" dialog ticks what
    // `tick` leaves ticked (all items when not given) and presses Continue.
    void search(const QString &key, const QString &start, const QString &stop,
                std::function<void(reporter::TReporterDataSelect &)> tick = {})
    {
        form->ComboBox1->setCurrentText(key);
        form->StartEdit->setText(start);
        form->StopEdit->setText(stop);
        dialogs.enqueue([tick](QDialog &dialog) {
            auto &select = static_cast<reporter::TReporterDataSelect &>(dialog);
            if (tick)
                tick(select);
            select.Button1Click();
            return dialog.result();
        });
        form->Button2Click();
    }

    // The Calculations dialog: averages of `average`, exceedences of `exceedence` over `limit`.
    void calculate(const QString &average, const QString &exceedence, const QString &limit = QStringLiteral("50"),
                   bool dayNight = false)
    {
        dialogs.enqueue([=](QDialog &dialog) {
            auto &stats = static_cast<reporter::TReporterStats &>(dialog);
            stats.CheckListBox1->setChecked(average, true);
            stats.DayNightCB->setChecked(dayNight);
            stats.Button1Click();
            stats.CheckListBox1->setAllChecked(false);
            stats.CheckListBox1->setChecked(exceedence, true);
            stats.Button1Click();
            stats.Edit1->setText(limit);
            stats.Button3Click();
            return dialog.result();
        });
        form->Button8Click();
    }
};

} // namespace nimbal::test

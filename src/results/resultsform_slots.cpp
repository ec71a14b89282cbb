// The results viewer's graph slots: picking and dropping columns, the axis of each slot, the
// live refresh, and deleting a sample.
#include "results/resultsform.h"

#include "analysis/channels.h"
#include "analysis/readingtext.h"
#include "analysis/seriesfile.h"
#include "results/pollutionrose.h"
#include "results/seriesgridmodel.h"
#include "results/timegraph.h"
#include "services/datachangestamp.h"
#include "services/failurelog.h"
#include "services/prompter.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/tablestore.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTableView>

namespace nimbal::results {

namespace {

// Category under which failed series reads and failed deletions are reported to the warning log.
Q_LOGGING_CATEGORY(lcResults, "nimbal.results")

// A series table with fewer rows (the units and format rows and two readings) is not graphed.
constexpr int kMinimumGraphRows = 5;
// Stored slot column names are cut to this many characters.
constexpr int kColumnNameLength = 16;
// Units are cut to this many characters before they are given to the axis choice and shown as an
// axis unit.
constexpr int kUnitLength = 8;

} // namespace

// Rebuilds the grid's marks from nothing: each filled slot whose table is the one now shown gets
// its column marked in that slot's colour, and slots filled from other tables leave no mark.
// Called after every change to the slots.
void TResultsForm::remarkColumns()
{
    m_grid->clearMarks();
    if (!m_series)
        return;
    for (int n = 0; n < m_used; ++n) {
        if (m_slots[size_t(n)].table == m_series->tableName())
            m_grid->markColumn(m_slots[size_t(n)].column, slotColour(n));
    }
}

// Resets slot n's info and removes its series from both the time graph and the rose; m_used and
// the axes are left to the caller.
void TResultsForm::clearSlot(int n)
{
    m_slots[size_t(n)] = SlotInfo();
    m_graph->clearSlot(n);
    m_rose->clearSlot(n);
}

// Only the highest filled slot is removed. When m_axes.remove reports true for its axis, that
// axis's unit label is cleared on both charts. The rose stays shown automatically only while at
// least one slot remains.
void TResultsForm::dropLastSlot()
{
    const int n = m_used - 1;
    const analysis::Axis axis = m_slots[size_t(n)].axis;
    if (m_axes.remove(axis)) {
        m_graph->clearAxisUnit(axis);
        m_rose->clearAxisUnit(axis);
    }
    clearSlot(n);
    --m_used;
    m_rose->setAutoShown(m_used > 0);
    remarkColumns();
}

void TResultsForm::ClearButtonClick()
{
    // Every one of the kGraphSlots slots is cleared, not only the used ones, and both axis units
    // are dropped so the next pick starts on an empty chart.
    for (int n = 0; n < kGraphSlots; ++n)
        clearSlot(n);
    m_used = 0;
    m_axes.clear();
    for (analysis::Axis axis : {analysis::Axis::Left, analysis::Axis::Right}) {
        m_graph->clearAxisUnit(axis);
        m_rose->clearAxisUnit(axis);
    }
    m_rose->setAutoShown(false);
    remarkColumns();
}

void TResultsForm::pickColumn(int gridColumn)
{
    // Grid column 0 is the TimeStamp, so grid column c is series column c - 1; for example grid
    // column 3 picks columns().at(2). Column 0, a missing table or a column past the end does
    // nothing.
    if (!m_series || gridColumn <= 0 || gridColumn > m_series->columns().size())
        return;
    const int rows = m_series->rowCount();
    if (rows < kMinimumGraphRows)
        return;
    const QString column = m_series->columns().at(gridColumn - 1);
    const QString table = m_series->tableName();
    const auto inSlot = [&](int n) { return m_slots[size_t(n)].table == table && m_slots[size_t(n)].column == column; };

    // Only the most recently filled slot can be dropped by picking its column again.
    if (m_used > 0 && inSlot(m_used - 1)) {
        dropLastSlot();
        return;
    }
    // With every slot full, or with the column already in an earlier slot, the pick is ignored.
    if (m_used >= kGraphSlots)
        return;
    for (int n = 0; n < m_used; ++n) {
        if (inSlot(n))
            return;
    }

    const QString unit = m_series->unitOf(column).left(kUnitLength);
    // The axis is chosen from the unit and the right-axis checkbox; when none can be had, the user
    // is warned and no slot is used.
    const auto axis = m_axes.choose(unit, UseRightCB->isChecked());
    if (!axis) {
        m_prompter.warning(QStringLiteral("No vertical axis available"));
        return;
    }
    // Checked before add, so only the first slot placed on an axis sets that axis's unit label on
    // both charts.
    const bool firstOnAxis = (*axis == analysis::Axis::Left ? m_axes.leftCount : m_axes.rightCount) == 0;
    m_axes.add(*axis, unit);
    if (firstOnAxis) {
        m_graph->setAxisUnit(*axis, unit);
        m_rose->setAxisUnit(*axis, unit);
    }
    m_rose->setAutoShown(true);

    const QStringList columns = m_series->columns();
    const QString heading = analysis::headingColumn(columns);
    const QString speed = analysis::windSpeedColumn(columns);
    // The slot reads wind speed, and the rose shows it as flux, only when the table has both a
    // heading and a wind speed column and the picked column is a particle channel; otherwise
    // slot.speed stays empty and no speed is read.
    const bool flux = !heading.isEmpty() && !speed.isEmpty() && analysis::isParticleChannel(column);

    // m_used is counted up before the read, so the slot stays filled even when its readings cannot
    // be read.
    const int n = m_used++;
    SlotInfo &slot = m_slots[size_t(n)];
    slot.table = table;
    slot.path = m_series->path();
    slot.column = column.left(kColumnNameLength);
    slot.axis = *axis;
    slot.resultsHandle = currentHandle();
    slot.location = sampleText(store::field::Location);
    slot.heading = heading;
    slot.speed = flux ? speed : QString();
    remarkColumns();

    // The grid's current row is saved before the slot is filled and set back afterwards at the
    // picked column.
    const int gridRow = TimeSeriesDBG->currentIndex().row();
    QString error;
    const auto readings = m_series->read({column, heading, slot.speed}, std::nullopt, &error);
    if (!readings)
        services::FailureLog(m_store.folder().warningLogFile())
            .report(lcResults(), QStringLiteral("Cannot read %1 of %2: %3").arg(column, m_series->path(), error));
    // A failed read is logged and the slot is still filled with empty readings, which leaves
    // lastTime at 0.
    const analysis::ColumnReadings data = readings.value_or(analysis::ColumnReadings());
    const QString title = analysis::slotTitle(column, slot.location, slot.resultsHandle);
    m_graph->fillSlot(n, title, column, *axis, data);
    // The row count taken before the read becomes the slot's baseline; the refresh timer reads
    // again only once the file has more rows than this.
    slot.rowsSeen = rows;
    slot.live = currentIsLive();
    slot.lastTime = data.size() > 0 ? data.time.constLast() : 0;
    // Only a table with a heading column puts the slot on the rose.
    if (!heading.isEmpty())
        m_rose->fillSlot(n, title, column, *axis, data, flux);
    if (gridRow >= 0)
        TimeSeriesDBG->setCurrentIndex(m_grid->index(gridRow, gridColumn));
}

// First, when the shared data change stamp has moved, the sample cursor is refreshed and, for a
// live sample, its series table opened again. Then each live slot whose file has grown is topped
// up from its last reading time.
void TResultsForm::RefreshTimerTimer()
{
    if (m_stamp && m_stamp->value() != m_lastStamp) {
        m_lastStamp = m_stamp->value();
        if (m_samples->hasRecord()) {
            m_samples->refresh();
            if (currentIsLive())
                openSeriesTable();
        }
    }
    bool moved = false;
    for (int n = 0; n < m_used; ++n) {
        SlotInfo &slot = m_slots[size_t(n)];
        // The exact file the slot was filled from: a name followed by any text would let slot
        // T12 read the file of T120.
        if (!slot.live || slot.path.isEmpty() || !QFileInfo::exists(slot.path))
            continue;
        analysis::SeriesFile file(m_store, slot.path);
        if (!file.open())
            continue;
        const int rows = file.rowCount();
        // rowsSeen is updated before the read, so a read that fails or returns nothing is not
        // tried again until the file grows further.
        if (rows <= slot.rowsSeen)
            continue;
        slot.rowsSeen = rows;
        QString error;
        const auto fresh = file.read({slot.column, slot.heading, slot.speed}, slot.lastTime, &error);
        if (!fresh || fresh->size() == 0)
            continue;
        // The old last time gives the window's shift; for example a lastTime moving from 1000 to
        // 1060 moves the time window by 60.
        const double before = slot.lastTime;
        slot.lastTime = fresh->time.constLast();
        m_graph->addReadings(n, *fresh);
        if (!slot.heading.isEmpty())
            m_rose->addReadings(n, *fresh);
        // The time window follows the first live slot by the whole time its readings moved on.
        if (!moved) {
            moved = true;
            m_graph->moveTimeWindow(slot.lastTime - before);
        }
    }
}

void TResultsForm::DeleteButtonClick()
{
    // Nothing happens without a current sample; a live sample is refused with a warning, and the
    // user must confirm the loss before anything is deleted.
    if (!m_samples->hasRecord())
        return;
    if (currentIsLive()) {
        m_prompter.warning(QStringLiteral("Live data. Stop sample first"));
        return;
    }
    const QString handle = currentHandle();
    if (!m_prompter.question(QStringLiteral("Results in folder ") + handle + QStringLiteral(" will be lost forever")))
        return;
    // The notes' unsaved flag is cleared so the sample's notes count as having no pending edits.
    m_notesDirty = false;
    // The series file goes first: a record without its file is only a sample with no readings,
    // while a file without its record could never be found again.
    const QString path = m_series ? m_series->path() : QString();
    // The grid is emptied and the series file released before its table is deleted, since the grid
    // model keeps a pointer to the file for as long as it is set.
    m_grid->setFile(nullptr);
    m_series.reset();
    services::FailureLog log(m_store.folder().warningLogFile());
    if (!path.isEmpty()) {
        QString error;
        if (!m_store.deleteTable(path, &error)) {
            log.report(lcResults(), error);
            m_prompter.warning(QStringLiteral("Cannot delete the series table of folder %1: %2").arg(handle, error));
            // When the table cannot be deleted, the failure is logged and shown and the record is
            // kept.
            afterMove();
            return;
        }
    }
    // A failed record deletion is only logged and shown; afterMove runs in every case once the
    // table step has passed.
    if (!m_samples->deleteRecord()) {
        log.report(lcResults(), m_samples->lastError());
        m_prompter.warning(
            QStringLiteral("Cannot delete the record of folder %1: %2").arg(handle, m_samples->lastError()));
    }
    afterMove();
}

} // namespace nimbal::results

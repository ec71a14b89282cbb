// The results viewer's notes, clipboard copy, summary report, range dialog and chart reading
// window.
#include "results/resultsform.h"

#include "analysis/seriesfile.h"
#include "analysis/seriestext.h"
#include "common/daynumber.h"
#include "results/pollutionrose.h"
#include "results/selectdatesform.h"
#include "results/seriesgridmodel.h"
#include "results/seriesreadform.h"
#include "results/summaryreport.h"
#include "results/timegraph.h"
#include "services/failurelog.h"
#include "services/prompter.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/tablestore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

namespace nimbal::results {

namespace {
Q_LOGGING_CATEGORY(lcNotes, "nimbal.results.notes")
const QString kUserNotes = QStringLiteral("User Notes");
} // namespace

// Clears the dirty flag before any check, so a failed store is not tried again until the notes are
// edited once more and the flag is set again. With no current record or a live sample there is
// nothing to store, and the call still returns true.
bool TResultsForm::saveUserNotes()
{
    if (!m_notesDirty)
        return true;
    m_notesDirty = false;
    if (!m_samples->hasRecord() || currentIsLive())
        return true;
    const QString text = UserDBM->toPlainText();
    // Skips the edit and post when the stored notes already equal the editor's text.
    if (m_samples->text(kUserNotes) == text)
        return true;
    // The edit, set and post chain stops at the first failure. The error is read before cancel,
    // then written to the folder's warning log and shown to the operator.
    if (!m_samples->edit() || !m_samples->setValue(kUserNotes, text) || !m_samples->post()) {
        const QString error = m_samples->lastError();
        m_samples->cancel();
        services::FailureLog(m_store.folder().warningLogFile())
            .report(lcNotes(), QStringLiteral("Cannot store the notes of folder %1: %2").arg(currentHandle(), error));
        m_prompter.warning(QStringLiteral("Cannot store the notes of folder %1: %2").arg(currentHandle(), error));
        return false;
    }
    return true;
}

// Stores pending notes of the current sample first, because goToSample may move the cursor off the
// sample being edited.
bool TResultsForm::addMemo(const QString &resultsHandle, const QString &caption, const QString &line)
{
    saveUserNotes();
    // The clicked series' sample, found by its key.
    if (!goToSample(resultsHandle)) {
        m_prompter.warning(QStringLiteral("Cannot find folder ") + resultsHandle);
        return false;
    }
    // Live samples are refused, as in saveUserNotes.
    if (currentIsLive()) {
        m_prompter.warning(QStringLiteral("Cannot add a memo to live data"));
        return false;
    }
    QString notes = m_samples->text(kUserNotes);
    // Example: stored notes "a" with caption "Wind" become "a\nWind measured as...\n" plus the
    // line and a newline. Empty notes get no leading blank line.
    if (!notes.isEmpty() && !notes.endsWith(u'\n'))
        notes += u'\n';
    notes += caption + QStringLiteral(" measured as...\n") + line + u'\n';
    if (!m_samples->edit() || !m_samples->setValue(kUserNotes, notes) || !m_samples->post()) {
        m_samples->cancel();
        m_prompter.warning(
            QStringLiteral("Cannot store the notes of folder %1: %2").arg(resultsHandle, m_samples->lastError()));
        return false;
    }
    // Redisplays the record so the editor shows the appended memo.
    showRecord();
    return true;
}

// Copies whatever the notes stack shows: system notes, user notes, or the series table as text.
void TResultsForm::ClipButtonClick()
{
    QString text;
    if (NotesStack->currentWidget() == SystemDBM) {
        text = SystemDBM->toPlainText();
    } else if (NotesStack->currentWidget() == UserDBM) {
        text = UserDBM->toPlainText();
    } else {
        if (!m_series)
            return;
        // Row 0 or no current row (-1) copies the whole series. A later row copies from that row's
        // time stamp onward.
        const int row = TimeSeriesDBG->currentIndex().row();
        std::optional<double> from;
        if (row > 0)
            from = analysis::storeTextToMs(m_grid->timeStampAt(row));
        QString error;
        const auto copied = analysis::seriesText(*m_series, from, &error);
        if (!copied) {
            m_prompter.warning(QStringLiteral("Cannot copy folder %1: %2").arg(currentHandle(), error));
            return;
        }
        text = *copied;
        // Moving to the last row means a following copy starts at that row's time stamp, unless
        // the operator picks another row.
        if (m_grid->rowCount() > 0)
            TimeSeriesDBG->setCurrentIndex(m_grid->index(m_grid->rowCount() - 1, 0));
    }
    QGuiApplication::clipboard()->setText(text);
}

void TResultsForm::PrintButtonClick()
{
    // The report index follows the browse order, and the bands honour the current range.
    const QString index = m_order == Order::Date       ? QStringLiteral("StartTimeIndex")
                          : m_order == Order::Location ? QStringLiteral("LocationIndex")
                                                       : QStringLiteral("ResultsIndex");
    // The bands and one clock reading are captured by value, so every repaint of the preview draws
    // the same report.
    const QList<ReportBand> bands = reportBands(m_store, index, m_rangeLow, m_rangeHigh);
    auto *printer = new QPrinter(QPrinter::HighResolution);
    auto *preview = new QPrintPreviewDialog(printer, this);
    preview->setObjectName(QStringLiteral("NimbalReportForm"));
    preview->setWindowTitle(QStringLiteral("Nimbal for Windows"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // The printer is deleted when the preview, deleted on close, is destroyed.
    connect(preview, &QObject::destroyed, this, [printer] { delete printer; });
    const QDateTime now = wallClockNow();
    connect(preview, &QPrintPreviewDialog::paintRequested, this,
            [bands, now](QPrinter *p) { paintSummaryReport(*p, bands, now); });
    preview->open();
}

void TResultsForm::DatesButtonClick()
{
    saveUserNotes();
    // Refreshing stays stopped while the range dialog is open. On finish, afterMove shows wherever
    // the cursor now stands, and the timer resumes.
    RefreshTimer->stop();
    auto *dialog = new TSelectDatesForm(*this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] {
        afterMove();
        RefreshTimer->start();
    });
    dialog->open();
}

void TResultsForm::onPointClicked(const PointReadOut &readOut, bool onRose)
{
    // Footer actions read this shared flag, so any open reading window adds footers to the chart
    // of the latest click.
    m_lastClickOnRose = onRose;
    // Read-outs that name no valid slot are ignored.
    if (readOut.slot < 0 || readOut.slot >= kGraphSlots)
        return;
    const QString handle = m_slots[size_t(readOut.slot)].resultsHandle;
    // The browser stands on the clicked series' sample, found by the key the slot keeps.
    (void)goToSample(handle);
    TSeriesReadForm::Actions actions;
    // The memo keeps the slot's handle, so it lands on that sample even if the browser has moved
    // since.
    actions.memo = [this, handle](const QString &caption, const QString &line) {
        return addMemo(handle, caption, line);
    };
    actions.addFooter = [this](const QStringList &lines) {
        if (m_lastClickOnRose)
            m_rose->addFooterLines(lines);
        else
            m_graph->addFooterLines(lines);
    };
    actions.clearFooter = [this] {
        if (m_lastClickOnRose)
            m_rose->clearFooter();
        else
            m_graph->clearFooter();
    };
    auto *window = new TSeriesReadForm(readOut.title, readOut.line1, readOut.line2, readOut.average, std::move(actions),
                                       this);
    window->show();
}

} // namespace nimbal::results

// The reporter's CSV export: the compiled table, or the statistics grid while the "Stats" tab
// shows.

#include "analysis/reportcsv.h"
#include "reporter/busycursor.h"
#include "reporter/reporterform.h"
#include "services/prompter.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QUrl>

namespace nimbal::reporter {

namespace {

// Above this many compiled rows, the operator must confirm before the export goes ahead.
constexpr qint64 kLargeExportRows = 15000;

// Puts the reporter's date format back however the export ends.
class DateFormatRestore
{
public:
    // Keeps a reference to the format and a copy of its value; the destructor writes the copy
    // back. This restores the format on every return from Export1Click, including a cancelled file
    // dialog or a failed write. Copying is deleted so the value is written back only once.
    explicit DateFormatRestore(QString &format)
        : m_format(format)
        , m_saved(format)
    {
    }
    ~DateFormatRestore() { m_format = m_saved; }
    DateFormatRestore(const DateFormatRestore &) = delete;
    DateFormatRestore &operator=(const DateFormatRestore &) = delete;

private:
    QString &m_format;
    QString m_saved;
};

} // namespace

// The compiled table's row count is checked even when the statistics grid is the thing exported,
// so an empty compiled table blocks both exports. For the rest of the export, dates follow the
// system CSV style.
void TReporterForm::Export1Click()
{
    const qint64 rows = compiledRowCount();
    if (rows <= 0) {
        m_prompter.information(QStringLiteral("Empty Table, No Data To Export"));
        return;
    }
    if (rows > kLargeExportRows
        && !m_prompter.question(
            QStringLiteral("Warning your dataset is large and your PC may fail to respond, do you want to proceed?")))
        return;
    const DateFormatRestore restore(m_dateFormat);
    const analysis::CsvStyle style = analysis::systemCsvStyle();
    m_dateFormat = style.dateFormat;
    const bool stats = PageControl1->currentWidget() == StatsTab;
    // The proposed name comes from the combo text and the current tab, e.g. "Site A" on "Stats"
    // gives "Site A stats data.csv" in the Excel folder.
    const QString proposed = ComboBox1->currentText()
                             + (stats ? QStringLiteral(" stats data") : QStringLiteral(" raw data"))
                             + QStringLiteral(".csv");
    const std::optional<QString> file =
        m_prompter.saveFileName(QStringLiteral("Nimbal Export to CSV "), QStringLiteral("CSV (*.csv)"),
                                QDir(reporterSubDir(QStringLiteral("Excel"))).filePath(proposed));
    if (!file || file->isEmpty())
        return;
    QString target = *file;
    // ".csv" is added only when there is no suffix: "out" becomes "out.csv", while "out.txt" is
    // kept as it is.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".csv");
    bool written = false;
    QString error;
    {
        const BusyCursor busy;
        if (stats) {
            written = analysis::exportGrid(m_statsRows, target, style, &error);
        } else {
            written = analysis::exportCompiledTable(
                m_store, m_compiledPath, target, style,
                [this](qint64 done, qint64 total) {
                    // Counts are clamped to INT_MAX because progress() takes int values.
                    progress(0)(int(std::min<qint64>(done, INT_MAX)), int(std::min<qint64>(total, INT_MAX)));
                },
                &error);
        }
        hideProgress();
    }
    if (!written) {
        m_prompter.warning(QStringLiteral("Cannot write %1: %2").arg(target, error));
        return;
    }
    if (m_prompter.question(QStringLiteral("Would you like to view the exported file?"))) {
        const QUrl url = QUrl::fromLocalFile(target);
        // An injected opener takes priority over the desktop service.
        const bool opened = m_openUrl ? m_openUrl(url) : QDesktopServices::openUrl(url);
        if (!opened)
            m_prompter.warning(QStringLiteral("No program opened ") + target);
    }
}

} // namespace nimbal::reporter

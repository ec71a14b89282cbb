/*
 * Edits a live chart in place: every change goes straight to the chart's own title, series and
 * axes, so there is no apply or undo step. The constructor builds a title edit and min/max edits
 * for each visible value axis. It also builds a checkable list of the named series, with each item
 * keeping a pointer to its series. Colour, export and print each open a dialog that does not block
 * and deletes itself, and their handlers act on m_chart and m_view. openChartDialog creates a
 * dialog that deletes itself when closed.
 */
#include "results/chartdialog.h"

#include "common/numbertext.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QXYSeries>

namespace nimbal::results {

ChartDialog::ChartDialog(QChart *chart, QChartView *view, bool wholePage, QWidget *parent)
    : QDialog(parent)
    , m_chart(chart)
    , m_view(view)
    , m_wholePage(wholePage)
{
    setObjectName(QStringLiteral("ChartDialog"));
    setWindowTitle(QStringLiteral("Edit, Save & Print"));
    m_title = new QLineEdit(chart->title(), this);
    m_title->setObjectName(QStringLiteral("ChartTitleEdit"));
    m_series = new QListWidget(this);
    m_series->setObjectName(QStringLiteral("ChartSeriesList"));
    // Unnamed series are left out. PollutionRose clears the names of emptied slots, so those slots
    // do not appear in this list.
    for (QAbstractSeries *s : chart->series()) {
        if (s->name().isEmpty())
            continue;
        auto *item = new QListWidgetItem(s->name(), m_series);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(s->isVisible() ? Qt::Checked : Qt::Unchecked);
        // The series pointer is kept as a QObject in the item's user data; the handlers cast it
        // back, and a failed cast gives null.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(s)));
    }
    // itemChanged also fires for text edits; only the check state is read, so visibility always
    // follows the tick.
    connect(m_series, &QListWidget::itemChanged, this, [](QListWidgetItem *item) {
        if (auto *s = qobject_cast<QAbstractSeries *>(item->data(Qt::UserRole).value<QObject *>()))
            s->setVisible(item->checkState() == Qt::Checked);
    });
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Title"), m_title);
    // Only visible value axes get a row; other axis types and hidden axes cannot be edited here.
    for (QAbstractAxis *axis : chart->axes()) {
        auto *value = qobject_cast<QValueAxis *>(axis);
        if (!value || !value->isVisible())
            continue;
        auto *min = new QLineEdit(QString::number(value->min()), this);
        auto *max = new QLineEdit(QString::number(value->max()), this);
        auto *row = new QHBoxLayout;
        row->addWidget(min);
        row->addWidget(max);
        form->addRow(value->titleText().isEmpty() ? QStringLiteral("Axis") : value->titleText(), row);
        // Either edit applies both values. The range changes only when both read as numbers and
        // max exceeds min, so 5 and 5 or a typo leaves the axis as it was while the edits keep
        // their text.
        const auto apply = [value, min, max] {
            const std::optional<double> lo = readNumber(min->text());
            const std::optional<double> hi = readNumber(max->text());
            if (lo && hi && *hi > *lo)
                value->setRange(*lo, *hi);
        };
        connect(min, &QLineEdit::editingFinished, this, apply);
        connect(max, &QLineEdit::editingFinished, this, apply);
    }
    connect(m_title, &QLineEdit::editingFinished, this, [this] { applyTitle(); });

    auto *colour = new QPushButton(QStringLiteral("Colour..."), this);
    auto *exportButton = new QPushButton(QStringLiteral("Export..."), this);
    exportButton->setObjectName(QStringLiteral("ExportButton"));
    auto *print = new QPushButton(QStringLiteral("Print..."), this);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(colour, &QPushButton::clicked, this, [this] { pickColour(); });
    connect(exportButton, &QPushButton::clicked, this, [this] {
        auto *dialog = new QFileDialog(this, QStringLiteral("Export chart"), QString(),
                                       QStringLiteral(
                                           "PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // exportTo's result is discarded, so a failed write shows no message.
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) { (void)exportTo(file); });
        dialog->open();
    });
    connect(print, &QPushButton::clicked, this, [this] { printChart(); });
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(colour);
    buttons->addWidget(exportButton);
    buttons->addWidget(print);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_series, 1);
    layout->addLayout(buttons);
}

void ChartDialog::applyTitle()
{
    m_chart->setTitle(m_title->text());
}

void ChartDialog::pickColour()
{
    QListWidgetItem *item = m_series->currentItem();
    // Only XY series (line series) can be recoloured; with no current item or a series of another
    // type, nothing happens.
    auto *series = item ? qobject_cast<QXYSeries *>(item->data(Qt::UserRole).value<QObject *>()) : nullptr;
    if (!series)
        return;
    auto *dialog = new QColorDialog(series->color(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Using the series as context drops the connection if the series is destroyed while the colour
    // dialog is open.
    connect(dialog, &QColorDialog::colorSelected, series, [series](const QColor &c) { series->setColor(c); });
    dialog->open();
}

bool ChartDialog::exportTo(const QString &file) const
{
    // The suffix is compared in lower case, so "Chart.SVG" is written as SVG. Any suffix other
    // than svg or pdf, for example ".jpg", gets PNG data under the given name.
    const QString suffix = QFileInfo(file).suffix().toLower();
    const QSize size = m_view->size();
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize(size);
        // A view box equal to the size maps the rendered view one to one into the drawing.
        svg.setViewBox(QRect(QPoint(), size));
        QPainter p;
        if (!p.begin(&svg))
            return false;
        m_view->render(&p);
        // end() reports whether the painting finished, which becomes the export's result.
        return p.end();
    }
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(file);
        pdf.setPageOrientation(QPageLayout::Landscape);
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        // The view is rendered into the whole landscape PDF page, keeping its aspect ratio by
        // render's default.
        m_view->render(&p, QRectF(QPointF(), QSizeF(pdf.width(), pdf.height())));
        return p.end();
    }
    // PNG is a pixel grab of the view at its current on-screen size.
    return m_view->grab().save(file, "PNG");
}

void ChartDialog::printChart()
{
    // The printer is on the heap because the print dialog outlives this call; it is deleted when
    // the dialog is destroyed.
    auto *printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageOrientation(QPageLayout::Landscape);
    if (m_wholePage)
        printer->setFullPage(true);
    auto *dialog = new QPrintDialog(printer, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close, so destroyed fires after either outcome and the printer
    // is freed in both cases.
    connect(dialog, &QObject::destroyed, this, [printer] { delete printer; });
    connect(dialog, qOverload<QPrinter *>(&QPrintDialog::accepted), this, [this, printer] {
        QPainter p;
        if (!p.begin(printer))
            return;
        // The whole-page mode uses the full paper and stretches the chart to fill it. Otherwise
        // the chart goes into the printable area with its shape kept.
        const QRectF page = m_wholePage ? printer->paperRect(QPrinter::DevicePixel)
                                        : printer->pageRect(QPrinter::DevicePixel);
        m_view->render(&p, QRectF(QPointF(), page.size()), QRect(),
                       m_wholePage ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
        p.end();
    });
    dialog->open();
}

void openChartDialog(QChart *chart, QChartView *view, bool wholePage, QWidget *parent)
{
    auto *dialog = new ChartDialog(chart, view, wholePage, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace nimbal::results

/*
 * Builds the chart reading dialog in code and routes its buttons to the caller's Actions
 * callbacks. The three label texts are joined into one comma-separated line by readingLine, which
 * Memo and Chart hand to their callbacks. The window deletes itself when closed and rejects itself
 * once it stops being the active window while shown.
 */
#include "results/seriesreadform.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nimbal::results {

namespace {

QPushButton *button(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

TSeriesReadForm::TSeriesReadForm(const QString &caption, const QString &line1, const QString &line2,
                                 const QString &average, Actions actions, QWidget *parent)
    : QDialog(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("SeriesReadForm"));
    // The dialog frees itself when closed, so a caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    Label1 = label("Label1", line1, this);
    Label2 = label("Label2", line2, this);
    AvgLabel = label("AvgLabel", average, this);
    // The button named CancelButton is captioned OK and only accepts the dialog.
    CancelButton = button("CancelButton", QStringLiteral("OK"), QString(), this);
    PostButton = button("PostButton", QStringLiteral("Memo"), QStringLiteral("save in User Notes"), this);
    FooterButton = button("FooterButton", QStringLiteral("Chart"), QStringLiteral("add to chart footer"), this);
    ClearButton = button("ClearButton", QStringLiteral("Clear "), QStringLiteral("clear chart footer"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(AvgLabel);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {CancelButton, PostButton, FooterButton, ClearButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(PostButton, &QPushButton::clicked, this, [this] { PostButtonClick(); });
    connect(FooterButton, &QPushButton::clicked, this, [this] { FooterButtonClick(); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });
}

QString TSeriesReadForm::readingLine() const
{
    // For example labels "a", "b" and "avg" give "a, b, avg".
    return Label1->text() + QStringLiteral(", ") + Label2->text() + QStringLiteral(", ") + AvgLabel->text();
}

void TSeriesReadForm::PostButtonClick()
{
    // The window closes only when a memo callback exists and returns true; otherwise it stays
    // open.
    if (m_actions.memo && m_actions.memo(windowTitle(), QStringLiteral("  ") + readingLine()))
        accept();
}

void TSeriesReadForm::FooterButtonClick()
{
    // Chart and Clear close the window even without a callback. The footer gets two lines: the
    // caption followed by " measured as..." and the reading line.
    if (m_actions.addFooter)
        m_actions.addFooter({windowTitle() + QStringLiteral(" measured as..."), readingLine()});
    accept();
}

void TSeriesReadForm::ClearButtonClick()
{
    if (m_actions.clearFooter)
        m_actions.clearFooter();
    accept();
}

void TSeriesReadForm::changeEvent(QEvent *event)
{
    // The visibility check keeps a deactivation while hidden from rejecting again; the base
    // handler still runs for every change.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        reject();
    QDialog::changeEvent(event);
}

} // namespace nimbal::results

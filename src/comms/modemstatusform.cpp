/*
 * Shows an always-on-top dialog that mirrors the auto-dialer's status text and counts the seconds
 * since start(). The dialer's statusText signal feeds setStatus, a one-second timer feeds
 * secondTick, and Abort stops the timer, asks the dialer to abort and closes the window.
 * secondTick closes the window by itself once the status has read as connected or idle for
 * kCloseAfterSeconds ticks. start() must be called for each call so the counts begin again and the
 * timer runs.
 */
#include "comms/modemstatusform.h"

#include "engine/autodialer.h"
#include "links/hayesmodem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nimbal::comms {

TModemStatusForm::TModemStatusForm(engine::AutoDialer &dialer, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_dialer(&dialer)
{
    setObjectName(QStringLiteral("TModemStatusForm"));
    setWindowTitle(QLatin1String(kCaption));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    StatusLabel->setMinimumWidth(320);
    CounterLabel = new QLabel(QStringLiteral("0"), this);
    CounterLabel->setObjectName(QStringLiteral("CounterLabel"));
    SecondsLabel = new QLabel(QStringLiteral("seconds ..........................................."), this);
    SecondsLabel->setObjectName(QStringLiteral("SecondsLabel"));
    AbortButton = new QPushButton(QStringLiteral("Abort"), this);
    AbortButton->setObjectName(QStringLiteral("AbortButton"));

    auto *counter = new QHBoxLayout;
    counter->addWidget(CounterLabel);
    counter->addWidget(SecondsLabel, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StatusLabel);
    layout->addLayout(counter);
    layout->addWidget(AbortButton, 0, Qt::AlignHCenter);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TModemStatusForm::secondTick);
    connect(AbortButton, &QPushButton::clicked, this, &TModemStatusForm::AbortButtonClick);
    connect(&dialer, &engine::AutoDialer::statusText, this, &TModemStatusForm::setStatus);
}

void TModemStatusForm::start()
{
    m_seconds = 0;
    m_settledSeconds = 0;
    CounterLabel->setText(QStringLiteral("0"));
    StatusLabel->clear();
    m_timer.start();
    if (QWidget *owner = parentWidget()) {
        adjustSize();
        // adjustSize comes first so rect() holds the final size; the owner window's centre minus
        // this rect's centre is the top-left that centres the dialog, e.g. centre (800,450) and a
        // 340x120 form give (631,391).
        move(owner->window()->geometry().center() - rect().center());
    }
    show();
    raise();
}

void TModemStatusForm::setStatus(const QString &text)
{
    StatusLabel->setText(text);
}

void TModemStatusForm::secondTick()
{
    ++m_seconds;
    CounterLabel->setText(QString::number(m_seconds));
    // The test comes before this tick is counted, so with kCloseAfterSeconds 3 the window closes
    // on the fourth tick after the status settled. The settled count only grows; start() is what
    // sets it back to zero.
    if (m_settledSeconds >= kCloseAfterSeconds) {
        m_timer.stop();
        close();
        return;
    }
    const QString status = StatusLabel->text();
    if (status.startsWith(QLatin1String("Connected!")) || status == links::kStatusIdle)
        ++m_settledSeconds;
}

void TModemStatusForm::AbortButtonClick()
{
    m_timer.stop();
    // m_dialer is a QPointer, so it reads null once the dialer has been destroyed and the abort is
    // skipped.
    if (m_dialer)
        m_dialer->abort();
    close();
}

} // namespace nimbal::comms

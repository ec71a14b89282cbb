#include "shell/warningcentre.h"

#include "common/daynumber.h"
#include "shell/warningform.h"

#include <QTimer>

namespace nimbal::shell {

WarningCentre::WarningCentre(QString logFile, QObject *parent)
    : QObject(parent)
    , m_logFile(std::move(logFile))
    , m_clock([] { return wallClockNow(); })
{
}

WarningCentre::~WarningCentre()
{
    // The window is a top-level window without a parent: this object owns it.
    delete m_window.data();
}

void WarningCentre::showWarning(const QString &line)
{
    if (!m_warningShown || !m_window) {
        releaseWindow();
        m_window = new TWarningForm;
        connect(m_window, &TWarningForm::exitRequested, this, [this] {
            // Exit: the next warning opens a new window.
            releaseWindow();
        });
        m_window->show();
        m_warningShown = true;
    }
    m_window->addLine(line);
    // Logged once, as it arrives: the window keeps its text, the log grows by one line a warning.
    // A log that cannot be saved loses the line; the operator still sees the window.
    (void)services::logWarningLine(m_logFile, line, m_clock());
}

void WarningCentre::removeWarning(const QString &text)
{
    if (!m_window)
        return;
    m_window->setLines(services::withoutWarning(m_window->lines(), text));
    if (m_window->lines().isEmpty())
        releaseWindow();
}

void WarningCentre::releaseWindow()
{
    m_warningShown = false;
    if (!m_window)
        return;
    TWarningForm *window = m_window;
    m_window = nullptr;
    // It may be releasing from inside its own signal: stop it now, delete it later.
    window->logTimer()->stop();
    window->disconnect(this);
    window->hide();
    window->deleteLater();
    emit windowReleased();
}

} // namespace nimbal::shell

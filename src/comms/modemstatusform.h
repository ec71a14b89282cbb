#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace nimbal::engine {
class AutoDialer;
}

namespace nimbal::comms {

// The modem status window: shows what the call is doing and counts the seconds. It only shows:
// the dialer acts on the modem's answers whether this window is open or not. It closes itself
// three seconds after the call came up or the line went idle; "Abort" ends the call.
class TModemStatusForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kCaption = "Modem Status";
    static constexpr int kCloseAfterSeconds = 3;

    explicit TModemStatusForm(engine::AutoDialer &dialer, QWidget *parent = nullptr);

    // Opens (or raises) the window for a new call: the counters start again.
    void start();
    // The one-second tick (the window's timer calls it; tests may call it directly).
    void secondTick();
    // The status text on show.
    void setStatus(const QString &text);
    void AbortButtonClick();

    [[nodiscard]] const QTimer &secondTimer() const { return m_timer; }

    QLabel *StatusLabel = nullptr;
    QLabel *CounterLabel = nullptr;
    QLabel *SecondsLabel = nullptr;
    QPushButton *AbortButton = nullptr;

private:
    QPointer<engine::AutoDialer> m_dialer;
    QTimer m_timer;
    int m_seconds = 0;
    int m_settledSeconds = 0; // seconds since the call came up or the line went idle
};

} // namespace nimbal::comms

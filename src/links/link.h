#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>

// One way of reaching instruments: the serial line, a TCP connection per sensor, a modem call.
// The engine owns one link and talks to it only through this interface.
//
// A link moves bytes and cuts replies out of them; it never judges a reply. Every reply text it
// delivers goes to the engine's one CheckReply, whichever link carried it.
namespace nimbal::links {

class Link : public QObject
{
    Q_OBJECT

public:
    enum class SendResult {
        Sent,   // a command is now outstanding
        Busy,   // nothing was sent and nothing is outstanding (the poll moves on)
        Failed, // nothing was sent; errorOccurred() has told why
    };

    static constexpr int kLightOffMs = 500;

    explicit Link(QObject *parent = nullptr);
    ~Link() override;

    virtual bool open() = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;

    // Bytes exactly as given, without framing (a modem's "#" wake-up, a probe).
    virtual bool write(QByteArrayView bytes) = 0;

    // Frames and sends one command body: five-character address + letter + parameters.
    virtual SendResult sendCommand(QByteArrayView body) = 0;

    // The last body sent and its four characters after the command letter.
    [[nodiscard]] const QByteArray &lastCommand() const { return m_lastCommand; }
    [[nodiscard]] const QByteArray &expectedEcho() const { return m_expectedEcho; }

    [[nodiscard]] bool lightsOn() const { return m_txLit || m_rxLit; }
    [[nodiscard]] const QTimer &lightOffTimer() const { return m_lightOffTimer; }

public slots:
    // Switches both activity lights off; the light-off timer calls it 500 ms after the last
    // activity, and tests may call it directly.
    void lightsOff();

signals:
    void bytesReceived(const QByteArray &bytes);
    // The start of a reply (":") arrived; the engine gives the reply more time to complete.
    void replyStarted();
    // A whole reply text, without its carriage return, at most 77 characters.
    void replyReceived(const QByteArray &text);
    // Operator-facing text for the comms window's message line.
    void errorOccurred(const QString &message);
    // One line of the comms trace.
    void traceLine(const QString &line);
    void transmitActivity(bool on);
    void receiveActivity(bool on);

protected:
    void rememberCommand(QByteArrayView body);
    void showTransmit();
    void showReceive();

private:
    QTimer m_lightOffTimer;
    QByteArray m_lastCommand;
    QByteArray m_expectedEcho;
    bool m_txLit = false;
    bool m_rxLit = false;
};

} // namespace nimbal::links

#pragma once

#include "commandframe.h"
#include "replywriter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// A Hayes AT-command modem in front of the simulated network. In command mode it answers AT
// commands; a dial connects (or is busy, finds no dial tone, or is never answered) and from then on
// the line carries the instrument protocol to the network until the call is dropped by "+++" and
// "ATH0" (a pseudo-terminal carries no DTR, so a DTR drop cannot be seen here), or by the far end
// (--drop-after).
namespace nimbal::sim {

struct ModemOptions
{
    bool enabled = false;
    QStringList busyNumbers;   // dialling one of these gives BUSY
    QStringList silentNumbers; // these ring and never answer: NO CARRIER after S7 seconds
    bool noDialTone = false;   // every dial finds NO DIALTONE
    int guardMs = 1000;        // the escape sequence's guard time (S12)
    int answerMs = 300;        // from ATDT to CONNECT or BUSY
    int ringMs = 0;            // unsolicited "RING" every this many ms while idle (0 = never)
    int dropAfterMs = 0;       // the far end drops each call this long after CONNECT (0 = never)
};

class ModemEmulator : public QObject
{
    Q_OBJECT

public:
    using Writer = std::function<void(const QByteArray &)>;
    // `network` answers one command line of the instrument protocol; `lineSpeed` tells the speed the
    // PC set on the line, reported in CONNECT.
    ModemEmulator(ModemOptions options, LineHandler network, Writer write, std::function<int()> lineSpeed,
                  QObject *parent = nullptr);

    void feed(QByteArrayView bytes);

    [[nodiscard]] bool online() const { return m_state == State::Online; }
    [[nodiscard]] bool inCall() const { return m_state == State::Online || m_state == State::CommandInCall; }

    // Dial digits only: what a number is compared by.
    [[nodiscard]] static QString dialDigits(QStringView dialString);

private:
    enum class State { Command, Dialling, Online, CommandInCall };

    void commandByte(char c);
    void execute(const QByteArray &line);
    void dial(const QByteArray &dialString);
    void result(int code, const char *text);
    void resetRegisters();
    void onlineBytes(QByteArrayView bytes);
    void escapeGuardPassed();
    void endCall();

    ModemOptions m_options;
    LineHandler m_network;
    Writer m_write;
    std::function<int()> m_lineSpeed;
    State m_state = State::Command;
    QByteArray m_commandLine;
    LineSplitter m_splitter;
    QTimer m_dialTimer;
    QTimer m_escapeTimer;
    QTimer m_ringTimer;
    QTimer m_dropTimer;
    QElapsedTimer m_lastOnlineByte;
    int m_plusCount = 0;
    bool m_echo = true;
    bool m_verbose = true;
    bool m_quiet = false;
    int m_s7 = 50;
    int m_callId = 0; // a reply planned for an earlier call is not written into a later one
};

} // namespace nimbal::sim

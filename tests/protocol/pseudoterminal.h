#pragma once

#include <QByteArray>
#include <QString>

// The instrument end of a pseudo-terminal for serial-link tests: the test holds the master side
// and the link opens slavePath() like any serial device.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    [[nodiscard]] bool isValid() const { return m_master >= 0; }
    [[nodiscard]] QString slavePath() const { return m_slavePath; }
    [[nodiscard]] int masterFd() const { return m_master; }

    // Writes one batch as the instrument; true when all of it went out.
    bool write(const QByteArray &bytes);
    // Whatever the link has written so far (non-blocking).
    QByteArray readAvailable();
    // Collects bytes while running the event loop until `terminator` arrives or the time is up.
    QByteArray readUntil(char terminator, int timeoutMs = 5000);
    // Hangs up the instrument side.
    void closeMaster();

private:
    int m_master = -1;
    QString m_slavePath;
};

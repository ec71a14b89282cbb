#pragma once

#include "commandframe.h"
#include "replywriter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

// The simulator's end of a serial line: a pseudo-terminal it creates (the PC opens the other end,
// whose path it prints) or a real serial device. Every sensor of the network answers on this one
// line. Bytes can be paced at the line's real speed so that the PC sees replies arrive as slowly as
// on a 1200 or 9600 baud line.
namespace nimbal::sim {

class TtyEndpoint : public QObject
{
    Q_OBJECT

public:
    // A new pseudo-terminal; `path()` is the end the PC opens.
    [[nodiscard]] static std::unique_ptr<TtyEndpoint> openPseudoTerminal(LineHandler handler, QString *error);
    // A serial device, 8N1 raw, at `baud` (1200 or 9600).
    [[nodiscard]] static std::unique_ptr<TtyEndpoint> openDevice(const QString &path, int baud, LineHandler handler,
                                                                 QString *error);
    ~TtyEndpoint() override;

    [[nodiscard]] QString path() const { return m_path; }
    // 0 writes at once; 1200 or 9600 writes one character per 10 bit times.
    void setPacing(int baud) { m_paceBaud = baud; }

    // Hands every incoming batch of bytes to `reader` instead of cutting it into command lines
    // (the modem reads characters, not lines).
    void setRawReader(std::function<void(QByteArrayView)> reader) { m_rawReader = std::move(reader); }
    // Queues bytes for the PC (paced like replies).
    void send(const QByteArray &bytes);
    // The speed the PC set on its end of a pseudo-terminal (9600 when it cannot be read).
    [[nodiscard]] int lineSpeed() const;

private:
    static constexpr qsizetype kMaxBacklog = 64 * 1024;

    TtyEndpoint(int fd, int slaveFd, QString path, LineHandler handler);
    void onReadable();
    void flush();

    int m_fd = -1;
    int m_slaveFd = -1; // held open so the master never sees a hang-up between PC sessions
    QString m_path;
    LineHandler m_handler;
    std::function<void(QByteArrayView)> m_rawReader;
    LineSplitter m_splitter;
    QSocketNotifier *m_readNotifier = nullptr;
    QTimer m_flushTimer;
    QByteArray m_pending;
    QElapsedTimer m_paceClock;
    qint64 m_pacedBytes = 0;
    int m_paceBaud = 0;
};

} // namespace nimbal::sim

#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

// Reads text lines from a file descriptor (standard input) without ever blocking the event loop:
// a socket notifier says when bytes are there, and each whole line is handed out as a signal.
// The end of input is reported once, after the last line (an unterminated last line counts).
namespace nimbal::engine {

class LineReader : public QObject
{
    Q_OBJECT
public:
    explicit LineReader(int fd, QObject *parent = nullptr);
    ~LineReader() override;

    // Longest line kept; the rest of a longer line is dropped.
    static constexpr int kMaxLineLength = 4096;

signals:
    void lineRead(const QString &line);
    void endOfInput();

private:
    void readAvailable();
    void finish();

    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_pending;
    bool m_ended = false;
};

} // namespace nimbal::engine

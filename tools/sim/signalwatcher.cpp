/*
 * Brings SIGTERM, SIGINT and the end of standard input into the Qt event loop. The handler writes
 * the signal number as one byte into a non-blocking pipe. A socket notifier on the pipe's read end
 * wakes the loop, and onSignalPipe turns that byte into stopRequested with a reason. End of file
 * or a hard read error on standard input leads to the same signal. The destructor restores default
 * handling and closes both pipe ends.
 */
#include "signalwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace nimbal::sim {

namespace {

// Written by the signal handler, read on the event loop: the only safe way out of a handler.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    // SIGINT and SIGTERM fit in one byte, and write is async-signal-safe; on a full non-blocking
    // pipe the byte is lost rather than blocking inside the handler.
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

SignalWatcher::SignalWatcher(bool watchStdin, QObject *parent)
    : QObject(parent)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_signalNotifier = new QSocketNotifier(qintptr(signalPipe[0]), QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this, &SignalWatcher::onSignalPipe);
        struct sigaction action
        {
        };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    // A reader that goes away must not kill the simulator with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (watchStdin) {
        m_stdinNotifier = new QSocketNotifier(qintptr(STDIN_FILENO), QSocketNotifier::Read, this);
        connect(m_stdinNotifier, &QSocketNotifier::activated, this, &SignalWatcher::onStdin);
    }
}

SignalWatcher::~SignalWatcher()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatcher::onSignalPipe()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) == 1)
        emit stopRequested(byte == SIGINT ? QStringLiteral("interrupted") : QStringLiteral("terminated"));
}

void SignalWatcher::onStdin()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // EINTR and EAGAIN leave the notifier on; zero bytes is end of file.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        m_stdinNotifier->setEnabled(false);
        emit stopRequested(QStringLiteral("standard input closed"));
    }
}

} // namespace nimbal::sim

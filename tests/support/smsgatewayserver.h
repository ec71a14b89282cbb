#pragma once

#include "testcertificate.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace nimbal::test {

// A real HTTPS server on 127.0.0.1 standing in for the SMS gateway (smsgatewayserver.py, run with
// python3). Its certificate comes from makeTestCertificate: a client trusts it only through
// caFile(). Each request's path and query is recorded exactly as it arrived; the reply for a path
// is set by the test.
class SmsGatewayServer
{
public:
    SmsGatewayServer();
    ~SmsGatewayServer();

    // Starts the server; false (with the test failed) when it does not come up.
    bool start();

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const QString &caFile() const { return m_certificate.caFile; }
    // "https://127.0.0.1:<port>/<path>?": an address prefix as the SMS settings hold one.
    [[nodiscard]] QString prefix(const QString &path) const;

    // The reply to every request for "/<path>" from now on, given `delayMs` late (a slow gateway;
    // one that never answers in the test's time is silent).
    void setReply(const QString &path, const QByteArray &body, int status = 200, int delayMs = 0);

    // Paths and queries of the requests so far, oldest first.
    [[nodiscard]] QStringList requests() const;

private:
    void writeReplies();

    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    QProcess m_process;
    int m_port = 0;
    struct Reply
    {
        QString path;
        QByteArray body;
        int status = 200;
        int delayMs = 0;
    };
    QList<Reply> m_replies;
};

// A loopback port that nothing listens on.
[[nodiscard]] int closedLoopbackPort();

} // namespace nimbal::test

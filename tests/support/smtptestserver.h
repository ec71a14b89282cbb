#pragma once

#include "testcertificate.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// A real SMTP server with implicit TLS on 127.0.0.1 for the e-mail tests (tls_smtp_server.py
// beside this file, on Debian's python3-aiosmtpd). It requires AUTH with one user and password,
// may refuse chosen recipients, may be slow to accept a message or say nothing at all, and stores every message it receives in a folder, from where
// messages() reads them back. Stopped when the object goes away.
namespace nimbal::test {

class SmtpTestServer
{
public:
    struct Options
    {
        QString user = QStringLiteral("alerts@station.example.org");
        QString password = QStringLiteral("s3cret-Pa55");
        QStringList refusedRecipients;
        int dataDelayMs = 0; // a slow server: it waits this long before it accepts a message
        bool silent = false; // takes connections and never answers (no TLS, no greeting)
    };

    SmtpTestServer() = default;
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    // Starts it with `certificate`'s server certificate, storing messages in `storeDir`, and waits
    // until it listens; false (see error()) when it did not come up.
    [[nodiscard]] bool start(const TestCertificate &certificate, const QString &storeDir, const Options &options,
                             int timeoutMs = 20000);

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString error() const { return m_error; }

    // Every message received so far, oldest first: the envelope ("helo", "mail_from", "rcpt_tos",
    // "authenticated", "login"), "raw", and the parsed "subject", "from" and "to" (lists of
    // [display name, address]), "date", "message_id", "mime_version", "body_type",
    // "body_charset", "body" and "defects".
    [[nodiscard]] QList<QJsonObject> messages() const;
    // How many connections it accepted.
    [[nodiscard]] int connections() const;

private:
    QProcess m_process;
    QString m_storeDir;
    QString m_error;
    quint16 m_port = 0;
};

} // namespace nimbal::test

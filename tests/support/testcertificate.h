#pragma once

#include <QString>

// A certificate authority and a server certificate it signed, for TLS servers that tests start on
// loopback. The server certificate names "localhost" and 127.0.0.1. A client that trusts caFile
// accepts the server; one that does not must refuse it.
struct TestCertificate
{
    QString caFile;   // PEM: the authority's certificate
    QString certFile; // PEM: the server's certificate
    QString keyFile;  // PEM: the server's private key
};

// Writes the three files into `dir`, their names starting with `name`. Fails the calling test
// (QVERIFY inside) and returns empty names when OpenSSL refuses.
[[nodiscard]] TestCertificate makeTestCertificate(const QString &dir, const QString &name = QStringLiteral("server"));

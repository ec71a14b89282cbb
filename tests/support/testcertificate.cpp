/*
 * Generates a throwaway certificate chain with OpenSSL: a self-signed authority, and a localhost
 * server certificate that the authority signs. It writes both certificates and the server key as
 * PEM files. Raw OpenSSL handles are held in unique_ptr with the Free deleter, so every early
 * return releases them. makeTestCertificate runs the steps in order (keys, authority, server
 * certificate, files) and stops at the first failure. It then marks the current test failed
 * through QVERIFY2 and returns a TestCertificate with empty paths.
 */
#include "testcertificate.h"

#include <QFile>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace {

// One deleter serves all four OpenSSL types. Overload resolution picks the matching free function,
// so Owned<T> works for each of them.
struct Free
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
    void operator()(X509 *c) const { X509_free(c); }
    void operator()(BIO *b) const { BIO_free(b); }
    void operator()(X509_EXTENSION *e) const { X509_EXTENSION_free(e); }
};
template<typename T>
using Owned = std::unique_ptr<T, Free>;

Owned<EVP_PKEY> newKey()
{
    // EVP_RSA_gen returns null on failure, which makeTestCertificate checks.
    return Owned<EVP_PKEY>(EVP_RSA_gen(2048));
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Ties the extension context to the issuer and the subject, so extensions built from text can
    // refer to both. No config database is set, so every value must be given inline.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    // X509_add_ext adds a copy, so Owned frees this extension once the function returns, whether
    // or not it was added.
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

Owned<X509> newCertificate(EVP_PKEY *key, const char *commonName, long serial, X509 *issuer, EVP_PKEY *issuerKey,
                           bool authority)
{
    Owned<X509> cert(X509_new());
    if (!cert)
        return nullptr;
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago to one week ahead, so a client whose clock runs slightly behind
    // still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    const bool ok = authority
                        ? addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE")
                              && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign")
                        : addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE")
                              && addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")
                              && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        return nullptr;
    return cert;
}

bool writePem(const QString &path, const std::function<int(BIO *)> &write)
{
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    // The PEM_write_bio_* functions return 1 on success, so any other value counts as a failure.
    if (!bio || write(bio.get()) != 1)
        return false;
    char *data = nullptr;
    // data points into the BIO's own buffer, which stays valid while bio lives, and that covers
    // the file write.
    const long size = BIO_get_mem_data(bio.get(), &data);
    QFile file(path);
    // A short or failed write returns false and may leave a partial file behind.
    return file.open(QIODevice::WriteOnly) && file.write(data, size) == size;
}

} // namespace

TestCertificate makeTestCertificate(const QString &dir, const QString &name)
{
    Owned<EVP_PKEY> caKey = newKey();
    Owned<EVP_PKEY> serverKey = newKey();
    // On failure QVERIFY2 returns from the function it sits in. Inside a lambda it returns only
    // from the lambda, so this function can still go on to return an empty TestCertificate.
    [&] { QVERIFY2(caKey && serverKey, "OpenSSL made no RSA key"); }();
    if (!caKey || !serverKey)
        return {};
    Owned<X509> ca = newCertificate(caKey.get(), "Nimbal test authority", 1, nullptr, nullptr, true);
    // Signed with the authority's key. It is not attempted when the authority is null.
    Owned<X509> server = ca ? newCertificate(serverKey.get(), "localhost", 2, ca.get(), caKey.get(), false) : nullptr;
    [&] { QVERIFY2(ca && server, "OpenSSL made no certificate"); }();
    if (!ca || !server)
        return {};

    // For example, dir "/tmp/x" and name "server" give "/tmp/x/server-ca.pem",
    // "/tmp/x/server-cert.pem" and "/tmp/x/server-key.pem".
    TestCertificate files{dir + u'/' + name + QStringLiteral("-ca.pem"),
                          dir + u'/' + name + QStringLiteral("-cert.pem"),
                          dir + u'/' + name + QStringLiteral("-key.pem")};
    // Stops at the first file that fails, and files already written stay on disk.
    const bool written = writePem(files.caFile, [&](BIO *b) { return PEM_write_bio_X509(b, ca.get()); })
                         && writePem(files.certFile, [&](BIO *b) { return PEM_write_bio_X509(b, server.get()); })
                         && writePem(files.keyFile, [&](BIO *b) {
                                // No cipher and no passphrase, so the key is written unencrypted
                                // and the server can load it without prompting.
                                return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr,
                                                                nullptr);
                            });
    [&] { QVERIFY2(written, "cannot write the certificate files"); }();
    return written ? files : TestCertificate{};
}

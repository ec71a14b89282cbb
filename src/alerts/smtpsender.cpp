#include "alerts/smtpsender.h"

#include "alerts/emailaddress.h"
#include "alerts/mailmessage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>

namespace nimbal::alerts {

namespace {

struct CurlFree
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
template<typename T>
using CurlOwned = std::unique_ptr<T, CurlFree>;

constexpr char kNoRecipients[] = "No valid recipients for email alert";

// libcurl before 8.2 spelt this option with three L's.
#if LIBCURL_VERSION_NUM >= 0x080200
constexpr CURLoption kMailRcptAllowFails = CURLOPT_MAIL_RCPT_ALLOWFAILS;
#else
constexpr CURLoption kMailRcptAllowFails = CURLOPT_MAIL_RCPT_ALLLOWFAILS;
#endif

// libcurl asks this at least once a second, also while it waits for the server: a non-zero
// answer ends the exchange.
int cancelled(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(flag);
    return cancel && cancel->load() ? 1 : 0;
}

// Appends to a list that libcurl reads; false when it is out of memory.
bool append(CurlOwned<curl_slist> &list, const QByteArray &line)
{
    curl_slist *grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

bool unusableInCommand(const QString &text)
{
    for (QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'<' || c == u'>')
            return true;
    return false;
}

// Adds the operator's CA certificates to the ones the system trusts, instead of replacing them
// as CURLOPT_CAINFO would.
CURLcode addTrustedCaFile(CURL *, void *sslContext, void *caFile)
{
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    const auto *path = static_cast<const QByteArray *>(caFile);
    if (!store || X509_STORE_load_file(store, path->constData()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// Which recipients the server refused. libcurl goes on past a refused recipient but does not say
// which one it was, so the SMTP dialogue is watched: each "RCPT TO" command and the reply that
// follows it. Nothing of the dialogue is kept or logged otherwise (it carries the login).
struct RecipientReplies
{
    QByteArray pendingRecipient;
    QStringList refused;
};

int watchDialogue(CURL *, curl_infotype type, char *data, size_t size, void *watcher)
{
    auto *replies = static_cast<RecipientReplies *>(watcher);
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(size)).trimmed();
    if (type == CURLINFO_HEADER_OUT) {
        replies->pendingRecipient = line.startsWith("RCPT TO:") ? line.mid(8) : QByteArray();
    } else if (type == CURLINFO_HEADER_IN && !replies->pendingRecipient.isEmpty()) {
        if (line.startsWith('4') || line.startsWith('5'))
            replies->refused.append(
                QStringLiteral("%1 (%2)").arg(QString::fromUtf8(replies->pendingRecipient), QString::fromUtf8(line)));
        replies->pendingRecipient.clear();
    }
    return 0;
}

bool isPlainHostName(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            return false;
    return true;
}

// The server's URL, with the host checked by libcurl's own parser rather than pasted into a text.
CurlOwned<CURLU> serverUrl(const MailServer &server, QString *error)
{
    CurlOwned<CURLU> url(curl_url());
    QByteArray host = server.host.toUtf8();
    if (server.host.contains(u':') && !server.host.startsWith(u'['))
        host = '[' + host + ']'; // an IPv6 address
    const QByteArray port = QByteArray::number(server.port);
    if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "smtps", 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_HOST, host.constData(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PORT, port.constData(), 0) != CURLUE_OK) {
        *error = QStringLiteral("The SMTP server name \"%1\" cannot be used").arg(server.host);
        return nullptr;
    }
    // The path names this machine in the greeting (EHLO); some servers turn away "localhost".
    const QByteArray self = QSysInfo::machineHostName().toLatin1();
    if (isPlainHostName(self))
        (void)curl_url_set(url.get(), CURLUPART_PATH, ("/" + self).constData(), 0);
    return url;
}

QString hidePassword(QString text, const QString &password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("********"));
    return text;
}

// Checks what can be checked before any connection; empty when the request may be sent.
QString requestProblem(const MailRequest &request)
{
    const MailServer &server = request.server;
    if (server.host.trimmed().isEmpty())
        return QStringLiteral("No SMTP server in the mail settings");
    if (server.port < 1 || server.port > 65535)
        return QStringLiteral("No valid SMTP server port in the mail settings (1 to 65535)");
    if (server.account.isEmpty() || unusableInCommand(server.account))
        return QStringLiteral("The mail account \"%1\" cannot be used as sender address")
            .arg(server.account.simplified());
    if (!request.tls.caFile.isEmpty() && !QFileInfo(request.tls.caFile).isReadable())
        return QStringLiteral("The CA certificate file %1 cannot be read").arg(request.tls.caFile);
    return {};
}

// Empty when sent to every recipient; *sent tells whether anyone got it.
QString send(const MailRequest &request, const QList<MailRecipient> &recipients, bool *sent,
             const std::atomic<bool> *cancel)
{
    *sent = false;
    QString problem = requestProblem(request);
    if (!problem.isEmpty())
        return problem;
    CurlOwned<CURLU> url = serverUrl(request.server, &problem);
    if (!url)
        return problem;

    CurlOwned<CURL> curl(curl_easy_init());
    CurlOwned<curl_mime> mime(curl ? curl_mime_init(curl.get()) : nullptr);
    if (!curl || !mime)
        return QStringLiteral("The mail client cannot start (out of memory)");

    const QByteArray user = request.server.account.toUtf8();
    const QByteArray password = request.server.password.toUtf8();
    const QByteArray mailFrom = '<' + user + '>';
    const QByteArray caFile = request.tls.caFile.toLocal8Bit();

    CurlOwned<curl_slist> rcpt;
    for (const MailRecipient &recipient : recipients)
        if (!append(rcpt, '<' + recipient.address.toUtf8() + '>'))
            return QStringLiteral("The mail client ran out of memory");
    CurlOwned<curl_slist> headers;
    const QList<QByteArray> headerLines = mailHeaderLines(request, recipients, QDateTime::currentDateTime(),
                                                          newMessageId(request.server.account));
    for (const QByteArray &line : headerLines)
        if (!append(headers, line))
            return QStringLiteral("The mail client ran out of memory");

    const QByteArray body = mailBodyText(request.body);
    curl_mimepart *part = curl_mime_addpart(mime.get());
    if (!part || curl_mime_data(part, body.constData(), size_t(body.size())) != CURLE_OK
        || curl_mime_type(part, "text/plain; charset=UTF-8") != CURLE_OK
        || curl_mime_encoder(part, "quoted-printable") != CURLE_OK)
        return QStringLiteral("The mail client cannot build the message");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL *h = curl.get();
    bool configured = curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer) == CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        configured = configured && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_CURLU, url.get());
    set(CURLOPT_PROTOCOLS_STR, "smtps");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, kMailConnectTimeoutMs);
    set(CURLOPT_TIMEOUT_MS, kMailTotalTimeoutMs);
    set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, request.tls.verifyPeer ? 1L : 0L);
    set(CURLOPT_SSL_VERIFYHOST, request.tls.verifyPeer ? 2L : 0L);
    if (!caFile.isEmpty()) {
        set(CURLOPT_SSL_CTX_FUNCTION, &addTrustedCaFile);
        set(CURLOPT_SSL_CTX_DATA, &caFile);
    }
    // Credentials through their own options: never part of a URL that could be logged.
    set(CURLOPT_USERNAME, user.constData());
    set(CURLOPT_PASSWORD, password.constData());
    set(CURLOPT_MAIL_FROM, mailFrom.constData());
    set(CURLOPT_MAIL_RCPT, rcpt.get());
    set(kMailRcptAllowFails, 1L);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_MIMEPOST, mime.get());
    // The dialogue goes to watchDialogue only; libcurl prints nothing.
    RecipientReplies replies;
    set(CURLOPT_DEBUGFUNCTION, &watchDialogue);
    set(CURLOPT_DEBUGDATA, &replies);
    set(CURLOPT_VERBOSE, 1L);
    if (cancel) {
        set(CURLOPT_XFERINFOFUNCTION, &cancelled);
        set(CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(cancel));
        set(CURLOPT_NOPROGRESS, 0L);
    }
    if (!configured)
        return QStringLiteral("The mail client refused its settings: %1").arg(QString::fromUtf8(errorBuffer));

    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_OK) {
        *sent = true;
        if (replies.refused.isEmpty())
            return {};
        return QStringLiteral("Sent, but the server refused %1").arg(replies.refused.join(QStringLiteral(", ")));
    }
    QString text = QString::fromUtf8(curl_easy_strerror(result));
    const QString detail = QString::fromUtf8(errorBuffer).trimmed();
    if (!detail.isEmpty() && detail != text)
        text += QStringLiteral(": ") + detail;
    return QStringLiteral("SMTP server %1:%2: %3").arg(request.server.host).arg(request.server.port).arg(text);
}

} // namespace

MailOutcome sendMailAlert(const MailRequest &request, const std::atomic<bool> *cancel)
{
    MailOutcome outcome;
    outcome.sensorLabel = request.sensorLabel;
    const QList<MailRecipient> recipients = usableRecipients(request.recipients);
    if (recipients.isEmpty()) {
        outcome.errorText = QString::fromLatin1(kNoRecipients);
        return outcome;
    }
    const QString error = send(request, recipients, &outcome.sent, cancel);
    outcome.errorText = hidePassword(error, request.server.password);
    return outcome;
}

} // namespace nimbal::alerts

#include "alerts/smsthread.h"

#include "alerts/curlglobal.h"
#include "alerts/smsgateway.h"
#include "common/datetimetext.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcSms, "nimbal.alerts.sms")

namespace nimbal::alerts {

namespace {

// A gateway reply is a few bytes; anything beyond this is not the gateway talking.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;
constexpr long kConnectTimeoutMs = 15'000;
constexpr long kTotalTimeoutMs = 60'000;

std::atomic<int> g_running{0};

struct CurlDeleter
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

size_t appendReply(char *data, size_t size, size_t count, void *userData)
{
    auto *reply = static_cast<QByteArray *>(userData);
    const size_t bytes = size * count;
    if (reply->size() + qsizetype(bytes) > kMaxReplyBytes)
        return 0; // ends the call as a write error
    reply->append(data, qsizetype(bytes));
    return bytes;
}

// Adds the operator's CA certificates to those the system already trusts.
CURLcode addTrustedCas(CURL *, void *sslContext, void *userData)
{
    const auto *caFile = static_cast<const QByteArray *>(userData);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    return store && X509_STORE_load_file(store, caFile->constData()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Failures of the network itself, as against failures of TLS or of the HTTP exchange.
bool isSocketFailure(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return true;
    default:
        return false;
    }
}

// Moves on each cancelRunning(): a worker started before that gives up.
std::atomic<int> g_generation{0};

// What a worker watches to give up: its own object's cancel(), or cancelRunning().
struct CancelWatch
{
    const std::atomic<bool> *own = nullptr;
    int generation = 0;
    [[nodiscard]] bool requested() const { return (own && own->load()) || g_generation.load() != generation; }
};

// libcurl asks this at least once a second, also while it waits for the gateway: a non-zero
// answer ends the call.
int cancelled(void *watch, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const CancelWatch *>(watch)->requested() ? 1 : 0;
}

struct CallResult
{
    bool ok = false;
    bool socketFailure = false;
    QByteArray reply;
};

// libcurl's own words, for the log. They name at most the host, but the password is cut out
// all the same should a message ever quote the request.
QString safeDetail(const char *text, const SmsRequest &request)
{
    QString detail = QString::fromUtf8(text);
    if (!request.account.password.isEmpty()) {
        detail.replace(request.account.password, QStringLiteral("***"));
        detail.replace(QString::fromLatin1(smsgateway::encodedValue(request.account.password)), QStringLiteral("***"));
    }
    return detail;
}

// One HTTPS GET. The address carries the password: it goes to libcurl and nowhere else.
CallResult httpsGet(const QByteArray &url, const SmsRequest &request, const CancelWatch *cancel)
{
    CallResult result;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        qCWarning(lcSms) << "SMS gateway call: libcurl could not start";
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray caFile = QFile::encodeName(request.tls.caFile);
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.tls.verifyPeer ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.tls.verifyPeer ? 2L : 0L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &addTrustedCas);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &caFile);
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Nimbal");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &appendReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    if (cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &cancelled);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<CancelWatch *>(cancel));
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        result.socketFailure = isSocketFailure(code);
        qCWarning(lcSms).noquote() << "SMS gateway call failed:"
                                   << safeDetail(errorText[0] ? errorText : curl_easy_strerror(code), request);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        // An error page is not the gateway's answer.
        qCWarning(lcSms) << "SMS gateway call failed: HTTP status" << status;
        return result;
    }
    result.ok = true;
    return result;
}

SmsOutcome creditCall(const SmsRequest &request, const CancelWatch *cancel)
{
    SmsOutcome outcome;
    outcome.mode = SmsRequest::Credit;
    outcome.quiet = request.quiet;
    const CallResult call = httpsGet(smsgateway::creditUrl(request.account), request, cancel);
    if (!call.ok) {
        outcome.statusText = QLatin1String(call.socketFailure ? smsgateway::kCouldNotReachServer
                                                              : smsgateway::kErrorGettingDetails);
        return outcome;
    }
    const smsgateway::CreditReply reply = smsgateway::creditReply(call.reply);
    outcome.credit = reply.credit;
    outcome.statusText = reply.statusText;
    if (!reply.credit.isEmpty())
        outcome.creditTime = formatDateTime(u"yyyy-mm-dd hh:nn:ss", QDateTime::currentDateTime());
    return outcome;
}

SmsOutcome sendCall(const SmsRequest &request, const CancelWatch *cancel)
{
    SmsOutcome outcome;
    outcome.mode = SmsRequest::Send;
    outcome.quiet = request.quiet;
    if (smsgateway::destinationNumbers(request.destination).isEmpty()) {
        outcome.statusText = QLatin1String(smsgateway::kNoRecipients);
        return outcome;
    }
    const CallResult call =
        httpsGet(smsgateway::sendUrl(request.account, request.destination, request.text, request.originator), request,
                 cancel);
    if (!call.ok)
        outcome.statusText = QLatin1String(call.socketFailure ? smsgateway::kCouldNotReachServer
                                                              : smsgateway::kErrorSending);
    else
        outcome.statusText = smsgateway::sendStatusText(call.reply);
    return outcome;
}

// The outcome of a call that could not be made for want of libcurl.
SmsOutcome callNotMade(const SmsRequest &request)
{
    SmsOutcome outcome;
    outcome.mode = request.mode;
    outcome.quiet = request.quiet;
    if (request.mode == SmsRequest::Credit)
        outcome.statusText = QLatin1String(smsgateway::kErrorGettingDetails);
    else if (request.mode == SmsRequest::Send)
        outcome.statusText = QLatin1String(smsgateway::kErrorSending);
    return outcome;
}

SmsOutcome runCall(const SmsRequest &request, const CancelWatch *cancel)
{
    switch (request.mode) {
    case SmsRequest::Credit:
        return creditCall(request, cancel);
    case SmsRequest::Send:
        return sendCall(request, cancel);
    default: {
        // Neither a query nor a send: nothing to do, nothing to say.
        SmsOutcome outcome;
        outcome.mode = request.mode;
        outcome.quiet = request.quiet;
        return outcome;
    }
    }
}

} // namespace

TSMSThread::TSMSThread(SmsRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
    qRegisterMetaType<SmsOutcome>();
}

TSMSThread::~TSMSThread() = default;

void TSMSThread::cancel()
{
    m_cancel->store(true);
}

void TSMSThread::cancelRunning()
{
    ++g_generation;
}

int TSMSThread::runningWorkers()
{
    return g_running.load();
}

void TSMSThread::start()
{
    if (m_started)
        return;
    m_started = true;
    // The worker shares nothing with this object but the outcome it fills; the worker thread's
    // end is reported back here through a queued call, which Qt drops when this object has gone.
    auto outcome = std::make_shared<SmsOutcome>();
    // libcurl's process-wide set-up runs here on the creating thread, never on two workers at once.
    const bool curlReady = ensureCurlGlobalInit();
    if (!curlReady)
        qCWarning(lcSms) << "SMS gateway call: libcurl could not be set up";
    ++g_running;
    QThread *worker = QThread::create([request = m_request, outcome, curlReady,
                                       watch = CancelWatch{m_cancel.get(), g_generation.load()}, cancel = m_cancel] {
        *outcome = curlReady ? runCall(request, &watch) : callNotMade(request);
        --g_running;
    });
    worker->setObjectName(QStringLiteral("TSMSThread"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &QThread::finished, this, [this, outcome] {
        emit finished(*outcome);
        deleteLater();
    });
    worker->start();
}

} // namespace nimbal::alerts

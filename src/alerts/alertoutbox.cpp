/*
 * Keeps each mail or SMS job it is given until the job reports back, and logs a failure only when
 * nobody else has told the operator. Jobs live in m_held, keyed by increasing ids. Shutdown goes
 * through finish(): it waits up to the given limit, then giveUp() cancels the stragglers and waits
 * kCancelLimit more. Before calling the done callback, it waits up to kCancelLimit again for
 * running SMS workers.
 */
#include "alerts/alertoutbox.h"

#include "alerts/alertrequests.h"
#include "alerts/mailthread.h"
#include "alerts/smsgateway.h"
#include "alerts/smsthread.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

namespace nimbal::alerts {

namespace {

Q_LOGGING_CATEGORY(lcOutbox, "nimbal.alerts")

// One line for the log, whatever line breaks the message holds.
QString oneLine(const QString &text)
{
    // Each run of line breaks, with the whitespace around it, becomes " / ": for example, "a
    // \r\n\r\n b" gives "a / b".
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(text).replace(breaks, QStringLiteral(" / ")).trimmed();
}

QString mailDescription(const MailRequest &request)
{
    QStringList to;
    // Blank recipient lines are dropped and the others are trimmed.
    for (const QString &line : request.recipients) {
        if (!line.trimmed().isEmpty())
            to << line.trimmed();
    }
    return QStringLiteral("email for %1 to %2: %3: %4")
        .arg(request.sensorLabel, to.join(QStringLiteral(", ")), oneLine(request.subject), oneLine(request.body));
}

QString smsDescription(const SmsRequest &request)
{
    return QStringLiteral("SMS from %1 to %2: %3").arg(request.originator, request.destination, oneLine(request.text));
}

} // namespace

AlertOutbox::AlertOutbox(services::FailureLog log, QObject *parent)
    : QObject(parent)
    , m_log(std::move(log))
{
    // The deadline fires once per start. The worker timer repeats, polling every 50 ms.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &AlertOutbox::giveUp);
    m_workers.setInterval(50);
    connect(&m_workers, &QTimer::timeout, this, &AlertOutbox::checkWorkers);
}

AlertOutbox::~AlertOutbox()
{
    // The program ends without having waited: what is on its way is not known to arrive.
    for (auto &[id, held] : m_held) {
        // Jobs already given up were logged in giveUp(), so each job is logged at most once. Every
        // held job is cancelled either way.
        if (!held.givenUp)
            m_log.report(lcOutbox(), QStringLiteral("Alert not sent before the program ended: ") + held.description);
        cancel(held);
    }
}

QString AlertOutbox::sendingText(int count)
{
    // One gives "Sending 1 alert..."; any other count adds the plural s.
    return QStringLiteral("Sending %1 alert%2...").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

quint64 AlertOutbox::add(QObject *job, const QObject *reporter, QString description)
{
    // Ids start at 1 and only grow, so a release for an id already removed finds nothing and is
    // ignored. Parenting the job to the outbox ties its lifetime to the outbox.
    const quint64 id = ++m_next;
    job->setParent(this);
    m_held.emplace(id, Held{job, reporter, std::move(description), false});
    emit pendingChanged(pending());
    return id;
}

void AlertOutbox::hold(TMailThread *job, const QObject *reporter)
{
    if (!job)
        return;
    const quint64 id = add(job, reporter, mailDescription(job->request()));
    connect(job, &TMailThread::finished, this, [this, id](const MailOutcome &outcome) {
        // A mail counts as failed when it was not sent or when it came back with any error text.
        release(id, !outcome.sent || !outcome.errorText.isEmpty(),
                QStringLiteral("Couldn't send email alert for %1: %2").arg(outcome.sensorLabel, outcome.errorText));
    });
}

void AlertOutbox::hold(TSMSThread *job, const QObject *reporter)
{
    if (!job)
        return;
    const quint64 id = add(job, reporter, smsDescription(job->request()));
    connect(job, &TSMSThread::finished, this, [this, id](const SmsOutcome &outcome) {
        // Any status text other than the gateway's text for code "0" counts as failed.
        release(id, outcome.statusText != smsgateway::sendStatusText("0"),
                QStringLiteral("SMS alerts: ") + outcome.statusText);
    });
}

void AlertOutbox::release(quint64 id, bool failed, const QString &why)
{
    const auto it = m_held.find(id);
    if (it == m_held.end())
        return;
    // The entry is copied before erase(), which invalidates the iterator.
    const Held held = it->second;
    m_held.erase(it);
    // Given up: already logged as not sent. Reporter still there: it has told the operator.
    if (failed && !held.givenUp && !held.reporter)
        m_log.report(lcOutbox(), why);
    emit pendingChanged(pending());
    // When a finish is pending, the last job to come back ends it.
    if (m_done && m_held.empty())
        endFinish();
}

void AlertOutbox::finish(std::function<void()> done, std::chrono::milliseconds limit)
{
    if (m_done) {
        // Already finishing: both are told when it is over.
        m_done = [first = std::move(m_done), second = std::move(done)] {
            first();
            second();
        };
        return;
    }
    m_done = std::move(done);
    // With nothing held, endFinish() is queued, so the callback never runs inside finish() itself.
    if (m_done && m_held.empty()) {
        QMetaObject::invokeMethod(this, &AlertOutbox::endFinish, Qt::QueuedConnection);
        return;
    }
    m_deadline.start(limit);
}

// On the first timeout, every job not yet given up is logged, marked and cancelled. The deadline
// then restarts with kCancelLimit. If it fires again, nothing is left to give up, so the finish
// ends.
void AlertOutbox::giveUp()
{
    bool cancelled = false;
    for (auto &[id, held] : m_held) {
        if (held.givenUp)
            continue;
        m_log.report(lcOutbox(), QStringLiteral("Alert not sent before the program ended: ") + held.description);
        held.givenUp = true;
        cancel(held);
        cancelled = true;
    }
    if (!cancelled) {
        // The cancelled sends did not end in time either; the program ends without them.
        endFinish();
        return;
    }
    m_deadline.start(kCancelLimit);
}

void AlertOutbox::cancel(const Held &held) const
{
    // A job that has already been deleted casts to null and is skipped.
    if (auto *mail = qobject_cast<TMailThread *>(held.job.data()))
        mail->cancel();
    else if (auto *sms = qobject_cast<TSMSThread *>(held.job.data()))
        sms->cancel();
}

void AlertOutbox::endFinish()
{
    m_deadline.stop();
    // runningWorkers() counts SMS workers across all jobs. They are cancelled and then polled
    // until none remain or kCancelLimit runs out.
    if (TSMSThread::runningWorkers() > 0) {
        TSMSThread::cancelRunning();
        m_workersDeadline = QDeadlineTimer(kCancelLimit);
        m_workers.start();
        return;
    }
    callDone();
}

void AlertOutbox::checkWorkers()
{
    // Polling stops as soon as either no workers remain or the deadline has passed.
    if (TSMSThread::runningWorkers() > 0 && !m_workersDeadline.hasExpired())
        return;
    m_workers.stop();
    callDone();
}

void AlertOutbox::callDone()
{
    // m_done is cleared before the call. A callback that calls finish() again therefore starts a
    // new finish instead of chaining onto itself.
    const std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done();
}

} // namespace nimbal::alerts

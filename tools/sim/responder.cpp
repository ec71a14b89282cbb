/*
 * Answers one command line: the body is taken from the frame, its first five characters pick the
 * instrument, the instrument's reply goes through the fault injector into a timed chunk plan, and
 * the exchange is logged before the plan goes back to the caller for writing.
 */
#include "responder.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcExchange, "nimbal.sim.exchange", QtWarningMsg)

namespace nimbal::sim {

Responder::Responder(SimNetwork &network, const FaultOptions &faults, quint64 seed)
    : m_network(network)
    , m_faults(faults, seed)
{
}

ReplyPlan Responder::respond(QByteArrayView line, const QDateTime &now, QByteArrayView only)
{
    const auto body = commandBody(line);
    if (!body) {
        qCInfo(lcExchange).noquote() << "<-" << line.toByteArray() << "(not a command frame, ignored)";
        return {};
    }
    const QByteArray address = body->left(5);
    // With `only` set, every other address yields no instrument, so such a command is logged and
    // gets an empty plan.
    Instrument *instrument = (only.isEmpty() || address == only) ? m_network.find(address) : nullptr;
    if (!instrument) {
        qCInfo(lcExchange).noquote() << "<-" << line.toByteArray() << "(no such sensor here)";
        return {};
    }
    const std::optional<QByteArray> reply = instrument->reply(*body, now);
    QByteArray note;
    ReplyPlan plan = m_faults.plan(address, reply, &note, now);
    QByteArray sent;
    for (const ReplyChunk &chunk : plan)
        sent.append(chunk.bytes);
    // Carriage returns are removed only from this logged copy; the returned plan keeps them.
    sent.replace('\r', "");
    qCInfo(lcExchange).noquote() << "<-" << line.toByteArray();
    QByteArray shown = sent.isEmpty() ? QByteArray("(no reply)") : sent;
    if (!note.isEmpty())
        shown += " [" + note + "]";
    qCInfo(lcExchange).noquote() << "->" << shown;
    return plan;
}

} // namespace nimbal::sim

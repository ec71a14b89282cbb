#pragma once

#include "commandframe.h"
#include "faultinjector.h"
#include "simnetwork.h"

#include <QByteArray>
#include <QDateTime>

// Turns one command line into what the simulator writes back: the addressed instrument's reply,
// with any faults applied, and a line in the exchange log.
namespace nimbal::sim {

class Responder
{
public:
    Responder(SimNetwork &network, const FaultOptions &faults, quint64 seed);

    // `only`, when given, is the one sensor this line reaches (a TCP port); commands for other
    // addresses then go unanswered, as they would on that sensor's own line.
    [[nodiscard]] ReplyPlan respond(QByteArrayView line, const QDateTime &now, QByteArrayView only = {});

private:
    SimNetwork &m_network;
    FaultInjector m_faults;
};

} // namespace nimbal::sim

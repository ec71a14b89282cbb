/*
 * Owns one Instrument per profile, finds one by address with a linear scan where the first match
 * wins, and advances all of them to the same time.
 */
#include "simnetwork.h"

namespace nimbal::sim {

SimNetwork::SimNetwork(const std::vector<SensorProfile> &profiles, quint64 seed, const QDateTime &now)
{
    quint64 index = 0;
    for (const SensorProfile &profile : profiles)
        m_instruments.push_back(std::make_unique<Instrument>(profile, seed * 1000003u + index++, now));
}

Instrument *SimNetwork::find(QByteArrayView address)
{
    for (auto &instrument : m_instruments) {
        if (instrument->address() == address)
            return instrument.get();
    }
    return nullptr;
}

void SimNetwork::advanceTo(const QDateTime &now)
{
    for (auto &instrument : m_instruments)
        instrument->advanceTo(now);
}

} // namespace nimbal::sim

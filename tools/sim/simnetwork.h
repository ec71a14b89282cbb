#pragma once

#include "instrument.h"
#include "sensorprofile.h"

#include <QDateTime>

#include <memory>
#include <vector>

// All instruments the simulator plays, in the order of the network description (which gives the
// TCP ports their order too).
namespace nimbal::sim {

class SimNetwork
{
public:
    SimNetwork(const std::vector<SensorProfile> &profiles, quint64 seed, const QDateTime &now);

    [[nodiscard]] int size() const { return int(m_instruments.size()); }
    [[nodiscard]] Instrument &at(int index) { return *m_instruments[size_t(index)]; }
    [[nodiscard]] const Instrument &at(int index) const { return *m_instruments[size_t(index)]; }
    [[nodiscard]] Instrument *find(QByteArrayView address);

    void advanceTo(const QDateTime &now);

private:
    std::vector<std::unique_ptr<Instrument>> m_instruments;
};

} // namespace nimbal::sim

#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

namespace nimbal::store {
class TableStore;
}

// The engine's per-sensor lists: last contact, last lost-contact alert, last SMS alert and dial
// attempts of each sensor, sized at comms start to the lookup records and indexed by the place of
// a sensor's lookup record in key order at that moment.
//
// A sensor keeps the index it had at comms start even when lookup records are added or deleted
// later, so the lists never shift under a running session; a sensor added later is given the
// next free index on first use.
namespace nimbal::engine {

struct SensorClocks
{
    QDateTime lastContact;
    QDateTime lastLostContactAlert; // invalid = 0 (never)
    QDateTime lastSmsAlert;         // invalid = 0 (never)
    int dialAttempts = 0;
    // The sensor's sample was ended because it stopped answering while it sampled; it still
    // counts as sampling for the lost-contact check until it answers again or is stopped.
    bool lostWhileSampling = false;
};

class SensorLists
{
public:
    // Sizes the lists to the lookup records: last contact := now, the rest 0. When the lookup
    // table cannot be read the lists are empty. Returns the number of sensors.
    int reset(store::TableStore &store, const QDateTime &now);
    void clear();

    [[nodiscard]] int count() const { return int(m_clocks.size()); }
    // 0-based index of a sensor (the first six characters of `handle` are used); -1 when unknown.
    [[nodiscard]] int indexOf(const QString &handle) const;
    // As indexOf, but a sensor not known yet gets the next index (its last contact := now).
    int indexFor(const QString &handle, const QDateTime &now);

    [[nodiscard]] SensorClocks *at(int index);
    [[nodiscard]] const SensorClocks *at(int index) const;

    // Start (online): last SMS 0, last contact now, last lost-contact alert 0, not lost.
    void resetAlertClocks(int index, const QDateTime &now);
    void resetAllAlertClocks(const QDateTime &now);
    void clearDialAttempts();

private:
    QVector<SensorClocks> m_clocks;
    QHash<QString, int> m_index;
};

} // namespace nimbal::engine

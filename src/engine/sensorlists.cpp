/*
 * Keeps one clock record per sensor in a vector, with a hash from the six-character sensor handle
 * to its vector index. reset fills both in lookup-cursor order. indexFor appends sensors met
 * later, so an index already given never moves until the next reset or clear. The alert resets and
 * the dial-attempt clear then work on records picked by index.
 */
#include "engine/sensorlists.h"

#include "engine/scanfields.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "store/tablestore.h"

namespace nimbal::engine {

int SensorLists::reset(store::TableStore &store, const QDateTime &now)
{
    clear();
    store::Cursor lookup(store, store::tables::Lookup);
    if (!lookup.open())
        return 0;
    for (bool more = lookup.first(); more; more = lookup.next()) {
        const QString handle = sensorHandleOf(lookup.text(field::SensorHandle));
        // A handle that appears twice in the lookup table points the hash at its later record; the
        // earlier record stays in the vector and in count but is no longer reached by handle.
        m_index.insert(handle, int(m_clocks.size()));
        m_clocks.append(SensorClocks{now, {}, {}, 0, false});
    }
    return count();
}

void SensorLists::clear()
{
    m_clocks.clear();
    m_index.clear();
}

int SensorLists::indexOf(const QString &handle) const
{
    return m_index.value(sensorHandleOf(handle), -1);
}

int SensorLists::indexFor(const QString &handle, const QDateTime &now)
{
    const QString key = sensorHandleOf(handle);
    // An empty handle gets -1 and is not stored as a sensor under an empty key.
    if (key.isEmpty())
        return -1;
    auto it = m_index.constFind(key);
    if (it != m_index.constEnd())
        return *it;
    const int index = int(m_clocks.size());
    m_index.insert(key, index);
    m_clocks.append(SensorClocks{now, {}, {}, 0, false});
    return index;
}

SensorClocks *SensorLists::at(int index)
{
    return index >= 0 && index < m_clocks.size() ? &m_clocks[index] : nullptr;
}

const SensorClocks *SensorLists::at(int index) const
{
    return index >= 0 && index < m_clocks.size() ? &m_clocks[index] : nullptr;
}

void SensorLists::resetAlertClocks(int index, const QDateTime &now)
{
    if (SensorClocks *c = at(index)) {
        c->lastSmsAlert = {};
        c->lastContact = now;
        c->lastLostContactAlert = {};
        c->lostWhileSampling = false;
    }
}

void SensorLists::resetAllAlertClocks(const QDateTime &now)
{
    for (int i = 0; i < m_clocks.size(); ++i)
        resetAlertClocks(i, now);
}

void SensorLists::clearDialAttempts()
{
    for (SensorClocks &c : m_clocks)
        c.dialAttempts = 0;
}

} // namespace nimbal::engine

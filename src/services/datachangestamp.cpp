#include "services/datachangestamp.h"

#include "common/daynumber.h"

namespace nimbal::services {

void DataChangeStamp::touch()
{
    // Strictly increasing: a viewer that re-read its tables at the stamp of one change must see
    // the stamp move for a second change in the same millisecond (or after the clock stepped back).
    QDateTime now = wallClockNow();
    if (m_value.isValid() && now <= m_value)
        now = m_value.addMSecs(1);
    set(now);
}

void DataChangeStamp::set(const QDateTime &value)
{
    if (value == m_value && value.isValid() == m_value.isValid())
        return;
    m_value = value;
    emit moved(m_value);
}

} // namespace nimbal::services

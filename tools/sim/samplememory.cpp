#include "samplememory.h"

#include "instrumentclock.h"
#include "memorymap.h"

namespace nimbal::sim {

using namespace memorymap;

SampleMemory::SampleMemory(WordMemory &memory)
    : m_memory(memory)
    , m_nextFree(kSampleArea)
{
}

int SampleMemory::pointer(int run) const
{
    return run >= 1 && run <= kMaxStoredRuns ? m_memory.word(kSamplePointers + run) : 0;
}

bool SampleMemory::beginRun(const SampleHeader &h)
{
    endRun();
    if (h.run < 1 || h.run > kMaxStoredRuns || m_nextFree + kHeaderWords >= WordMemory::kSize)
        return false;
    const int p = m_nextFree;
    m_memory.fill(p, p + kHeaderWords, 0);
    m_memory.setWord(kSamplePointers + h.run, quint16(p));

    m_memory.setWord(p + kHeaderMain + 0, h.flags16);
    m_memory.setWord(p + kHeaderMain + 1, h.optionWord);
    m_memory.setDigitWords(p + kHeaderMain + 2, instrumentDateTime(h.start));
    // The PC reads the storage interval from the high byte of word 5.
    m_memory.setWord(p + kHeaderMain + 5, quint16((h.timeStep & 0xFF) << 8));
    m_memory.setDigitWords(p + kHeaderMain + 6, h.alarmAndCalibration.left(32).leftJustified(32, '0'));
    m_memory.setDigitWords(p + kHeaderService + 4, instrumentDateTime(h.serviced));
    m_memory.setText(p + kHeaderSite, h.site.left(32).leftJustified(32, ' '));

    m_open = p;
    m_nextFree = p + kHeaderWords;
    writeSummary({}, h.start);
    return true;
}

bool SampleMemory::appendRow(const QList<quint16> &values)
{
    // The end address (last data word + 2) has to stay inside 16 bits.
    if (!m_open || m_nextFree + values.size() + 2 >= WordMemory::kSize)
        return false;
    for (quint16 v : values)
        m_memory.setWord(m_nextFree++, v);
    return true;
}

void SampleMemory::writeSummary(const std::array<quint16, 8> &averages, const QDateTime &stop)
{
    if (!m_open)
        return;
    const int s = m_open + kHeaderSummary;
    for (int n = 0; n < 8; ++n)
        m_memory.setWord(s + n, averages[n]);
    m_memory.setDigitWords(s + 12, instrumentDateTime(stop));
    // The PC stops filing a sample once the address of the value it files plus 3 passes the end
    // address, so the last data word's address + 2 ends the data exactly after that word.
    const int lastData = m_nextFree - 1;
    m_memory.setWord(s + 15, quint16(lastData + 2));
}

void SampleMemory::endRun()
{
    m_open = 0;
}

void SampleMemory::erase()
{
    m_memory.fill(kSamplePointers + 1, kSamplePointers + kMaxStoredRuns + 1, 0);
    m_memory.fill(kSampleArea, WordMemory::kSize, 0);
    m_open = 0;
    m_nextFree = kSampleArea;
}

} // namespace nimbal::sim

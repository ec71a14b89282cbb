#pragma once

#include "wordmemory.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <array>

// Lays stored samples out in the instrument's word memory the way an upload reads them: a pointer
// per run number, a 64-word header at the pointer, then the data, one raw word per active channel
// per stored row.
namespace nimbal::sim {

struct SampleHeader
{
    int run = 0;
    quint16 flags16 = 0;
    quint16 optionWord = 0;
    QDateTime start; // instrument clock
    QDateTime serviced;
    int timeStep = 1;
    QByteArray alarmAndCalibration; // 32 digits: alarms 1-4 then calibrations 1-4, each x 100
    QByteArray site;                // 32 characters: location then operator text
};

class SampleMemory
{
public:
    explicit SampleMemory(WordMemory &memory);

    // Starts storing run `header.run`; false when there is no room for another run.
    bool beginRun(const SampleHeader &header);
    // Appends one row; false (and nothing stored) when memory is full or no run is open.
    bool appendRow(const QList<quint16> &values);
    // Averages, stop time and end address of the open run, kept current after every row.
    void writeSummary(const std::array<quint16, 8> &averages, const QDateTime &stop);
    void endRun();
    void erase();

    [[nodiscard]] bool runOpen() const { return m_open != 0; }
    [[nodiscard]] int pointer(int run) const;
    [[nodiscard]] int dataWords() const { return m_open ? m_nextFree - (m_open + 64) : 0; }

private:
    WordMemory &m_memory;
    int m_open = 0;     // pointer of the run being stored, 0 when none
    int m_nextFree = 0; // first free word after the stored data
};

} // namespace nimbal::sim

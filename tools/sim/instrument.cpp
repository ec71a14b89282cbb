/*
 * Simulates one instrument on top of a word memory that holds its settings, live readings, site
 * and alarm text, and its stored runs through SampleMemory. The constructor writes the profile
 * into that memory and replays the profile's stored samples, each with its own air model, before
 * it starts a live run if the profile asks for one. Settings are always read back from memory, so
 * words the PC writes later change the instrument's behaviour. advanceTo moves the air model and
 * stores rows in time order, then refreshes the readings block; startRun, stopRun and erase open,
 * close and clear runs.
 */
#include "instrument.h"

#include "configmemory.h"
#include "instrumentclock.h"
#include "memorymap.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

// Only warnings and worse are logged unless the category is enabled elsewhere.
Q_LOGGING_CATEGORY(lcInstrument, "nimbal.sim.instrument", QtWarningMsg)

namespace nimbal::sim {

using namespace memorymap;

namespace {

// Each stored run index gets its own seed, so its air can be rebuilt and does not depend on the
// live model.
quint64 sampleSeed(quint64 seed, int index)
{
    return seed * 0x9E3779B97F4A7C15ull + quint64(index + 1) * 7919u;
}

} // namespace

Instrument::Instrument(const SensorProfile &profile, quint64 seed, const QDateTime &now)
    : m_profile(profile)
    , m_seed(seed)
    , m_config(buildConfigMemory(profile))
    , m_air(seed)
    , m_origin(now)
{
    m_memory.setWord(kFlags16, profile.flags16());
    m_memory.setWord(kOptionWord, profile.optionWord());
    // The PC writes the storage interval as "01" + hex2, so the word carries 01 in its high byte.
    m_memory.setWord(kTimeStep, quint16(0x0100 | (profile.timeStep & 0xFF)));
    // Location and operator text take 16 characters each; headerFor reads back only the first 16.
    m_memory.setText(kSiteBlock, fixedText(profile.location, 16) + fixedText(profile.operatorText, 16));
    QByteArray calibration;
    // Each factor becomes four digits: 150 becomes "0150", and 12345 is clamped to "9999".
    for (int factor : profile.calibration)
        calibration.append(QByteArray::number(std::clamp(factor, 0, 9999)).rightJustified(4, '0'));
    m_memory.setText(kAlarmBlock, fixedText(profile.alarmBlock, 16) + calibration);
    const QDateTime serviced = profile.serviced.isValid() ? profile.serviced : now.addDays(-30);
    m_memory.setDigitWords(kServiceDate, instrumentDateTime(serviced));
    // The option register mirrors the high byte of the option word; writeWord and writeRegister
    // keep the two in step.
    m_registers[kOptionRegister] = quint8(profile.optionWord() >> 8);

    // Stored samples go first, so the live run takes the next run number and the space after them.
    loadStoredSamples();
    updateReadings();
    if (profile.sampling)
        startRun(now);
}

quint16 Instrument::flags16() const
{
    return m_memory.word(kFlags16);
}
quint16 Instrument::optionWord() const
{
    return m_memory.word(kOptionWord);
}
int Instrument::timeStep() const
{
    return m_memory.word(kTimeStep) & 0xFF;
}

quint16 Instrument::rawReading(int channel) const
{
    // Channels are numbered from 1; any number outside 1-8 reads as 0.
    return channel >= 1 && channel <= kChannelCount ? m_memory.word(kReadings + channel - 1) : 0;
}

qint64 Instrument::intervalMs() const
{
    // A step of 0 counts as 1. A step of 5 gives 5000 ms with bit 0x0800 set, or 300000 ms without
    // it.
    const qint64 step = std::max(1, timeStep());
    return (optionWord() & 0x0800) ? step * 1000 : step * 60000;
}

bool Instrument::isHeading(int channel) const
{
    return AirModel::isHeading(m_profile.channels[channel].source);
}

double Instrument::modelValue(const AirModel &air, int channel) const
{
    return air.value(m_profile.channels[channel].source);
}

quint16 Instrument::toRaw(int channel, double value) const
{
    const ChannelProfile &c = m_profile.channels[channel];
    if (c.source.isEmpty() || c.sourceScale <= 0)
        return 0;
    // The raw value is the model value divided by sourceScale, plus the offset, then rounded.
    // 25.34 at scale 0.1 gives 253, and a negative result is clamped to 0.
    return quint16(std::clamp(std::lround(value / c.sourceScale + c.offset), 0L, 65535L));
}

quint16 Instrument::statusRaw(int n) const
{
    const StatusProfile &s = m_profile.status[n];
    // A slow sine on the tick count, shifted by n, makes each status reading drift on its own but
    // the same way on every run with the same seed.
    const double value = s.value + s.wobble * std::sin(m_air.ticks() * 0.013 + n);
    const long limit = n < 2 ? 65535 : 255; // readings 3 and 4 are single bytes
    if (s.scale == 0)
        return 0;
    return quint16(std::clamp(std::lround(value / s.scale + s.offset), 0L, limit));
}

std::array<quint16, 8> Instrument::averagesOf(const ChannelAverager &averager) const
{
    std::array<quint16, 8> averages{};
    for (int n = 0; n < kChannelCount; ++n)
        averages[n] = averager.empty(n) ? 0 : toRaw(n, averager.mean(n, isHeading(n)));
    return averages;
}

SampleHeader Instrument::headerFor(int run, const QDateTime &instrumentStart) const
{
    SampleHeader h;
    h.run = run;
    h.flags16 = flags16();
    h.optionWord = optionWord();
    h.start = instrumentStart;
    h.serviced = m_profile.serviced.isValid() ? m_profile.serviced : instrumentStart.addDays(-30);
    h.timeStep = timeStep();
    h.alarmAndCalibration = m_memory.text(kAlarmBlock, 16);
    h.site = m_memory.text(kSiteBlock, 16);
    return h;
}

void Instrument::loadStoredSamples()
{
    int run = 0;
    for (const StoredSampleProfile &stored : m_profile.storedSamples) {
        ++run;
        AirModel air(sampleSeed(m_seed, run));
        SampleHeader h = headerFor(run, stored.start);
        h.timeStep = stored.timeStep;
        // The seconds bit 0x0800 follows the stored sample, whatever the live option word says.
        h.optionWord = quint16((h.optionWord & ~0x0800) | (stored.secondsInterval ? 0x0800 : 0));
        h.site = fixedText(stored.location.isEmpty() ? m_profile.location : stored.location, 16)
                 + fixedText(stored.operatorText.isEmpty() ? m_profile.operatorText : stored.operatorText, 16);
        // Once a run header does not fit, the remaining stored samples are skipped. The live run
        // number still counts the one that failed.
        if (!m_samples.beginRun(h)) {
            m_memoryFull = true;
            qCWarning(lcInstrument) << m_profile.address << "has no room for stored sample" << run;
            break;
        }
        // Header words 4-6 after the service offset are set to 0xFFFF.
        if (stored.unreadableHeader) {
            const int p = m_samples.pointer(run);
            for (int w = 4; w <= 6; ++w)
                m_memory.setWord(p + kHeaderService + w, 0xFFFF);
        }
        const qint64 intervalSeconds = qint64(std::max(1, stored.timeStep)) * (stored.secondsInterval ? 1 : 60);
        // An interval shorter than one model tick still moves the air by one tick per row.
        const qint64 ticksPerRow = std::max<qint64>(1, intervalSeconds / AirModel::kTickSeconds);
        ChannelAverager averager;
        // A sample without channels stores no values, however many rows it has, so the air need
        // not be moved on for it: 16000 rows of long intervals would take minutes of model time.
        const bool storesValues = (h.flags16 & 0xFF) != 0;
        for (int r = 0; r < stored.rows; ++r) {
            for (qint64 t = 0; storesValues && t < ticksPerRow; ++t)
                air.tick();
            QList<quint16> row;
            for (int n = 0; n < kChannelCount; ++n) {
                // A row holds one value per enabled channel, in channel order.
                if (!(h.flags16 & (1u << n)))
                    continue;
                const double v = modelValue(air, n);
                averager.add(n, v, isHeading(n));
                row.append(toRaw(n, v));
            }
            // Cuts the last row down to lastRowValues values, or leaves it whole when that count
            // is larger.
            if (r == stored.rows - 1 && stored.lastRowValues > 0)
                row = row.first(std::min<qsizetype>(stored.lastRowValues, row.size()));
            if (!m_samples.appendRow(row)) {
                m_memoryFull = true;
                break;
            }
        }
        // The end time is start plus interval times rows, so 60 rows of 60 s end one hour after
        // the start. It is written even when the rows ran out of room.
        m_samples.writeSummary(averagesOf(averager), stored.start.addSecs(intervalSeconds * stored.rows));
        m_samples.endRun();
    }
    m_runNumber = run + 1;
}

void Instrument::advanceTo(const QDateTime &now)
{
    for (;;) {
        // Tick times are counted from m_origin, so ticks fall on fixed wall times however often
        // advanceTo is called.
        const QDateTime nextTick = m_origin.addSecs((m_air.ticks() + 1) * AirModel::kTickSeconds);
        // A row due at the same instant as a tick is stored first, from the air as it was before
        // that tick.
        const bool rowFirst = m_sampling && m_nextRow <= nextTick;
        const QDateTime next = rowFirst ? m_nextRow : nextTick;
        if (next > now)
            break;
        if (rowFirst) {
            storeRow(m_nextRow);
            // The next row is due one interval after the previous due time, not after `now`, so
            // rows do not drift. A long jump stores every row that was missed.
            m_nextRow = m_nextRow.addMSecs(intervalMs());
        } else {
            m_air.tick();
            // Marks a new reading, which readLatest reports once before it answers '*'.
            m_freshReading = true;
        }
    }
    updateReadings();
}

void Instrument::updateReadings()
{
    const quint16 flags = flags16();
    const std::array<quint16, 8> averages = averagesOf(m_runAverager);
    for (int n = 0; n < kChannelCount; ++n) {
        const bool on = flags & (1u << n);
        const quint16 raw = on ? toRaw(n, modelValue(m_air, n)) : 0;
        m_memory.setWord(kReadings + n, raw);
        const bool haveAverage = m_sampling && !m_runAverager.empty(n);
        // The second block of eight words holds the run average while a run has values for the
        // channel. Otherwise it repeats the live raw value, and a disabled channel reads 0 in both
        // blocks.
        m_memory.setWord(kReadings + 8 + n, on ? (haveAverage ? averages[n] : raw) : 0);
    }
}

void Instrument::storeRow(const QDateTime &at)
{
    const quint16 flags = flags16();
    QList<quint16> row;
    for (int n = 0; n < kChannelCount; ++n) {
        if (!(flags & (1u << n)))
            continue;
        const double v = modelValue(m_air, n);
        m_runAverager.add(n, v, isHeading(n));
        row.append(toRaw(n, v));
    }
    // The summary is rewritten after each row, so a run read part-way has current averages and an
    // end time. A row that does not fit is not counted.
    if (m_samples.runOpen() && m_samples.appendRow(row)) {
        ++m_rows;
        m_samples.writeSummary(averagesOf(m_runAverager), clock(at));
    } else {
        m_memoryFull = true;
    }
}

void Instrument::startRun(const QDateTime &now)
{
    // A second start while sampling changes nothing, so the run and its averages carry on.
    if (m_sampling)
        return;
    m_sampling = true;
    m_rows = 0;
    m_runAverager = ChannelAverager();
    // The first row falls one interval after the start.
    m_nextRow = now.addMSecs(intervalMs());
    // If the header does not fit, sampling still counts as on; each later row then fails and keeps
    // the memory-full flag set.
    if (!m_samples.beginRun(headerFor(m_runNumber, clock(now)))) {
        m_memoryFull = true;
        qCWarning(lcInstrument) << m_profile.address << "memory full: run" << m_runNumber << "is not stored";
    }
}

void Instrument::stopRun(const QDateTime &now)
{
    if (!m_sampling)
        return;
    m_samples.writeSummary(averagesOf(m_runAverager), clock(now));
    m_samples.endRun();
    m_sampling = false;
    // The run number stops at 255.
    m_runNumber = std::min(m_runNumber + 1, 255);
    // Refreshes the readings so the average words show live values again now that sampling is off.
    updateReadings();
}

void Instrument::erase(const QDateTime &now)
{
    const bool wasSampling = m_sampling;
    m_samples.erase();
    m_memoryFull = false;
    m_sampling = false;
    m_runNumber = 1;
    if (wasSampling)
        startRun(now);
}

} // namespace nimbal::sim

#pragma once

#include "airmodel.h"
#include "channelaverager.h"
#include "samplememory.h"
#include "sensorprofile.h"
#include "wordmemory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <array>
#include <optional>

// One simulated instrument: its memories, status, clock and sampling, and its answers to commands.
// It is driven from outside with the current time, so tests can step it as they like; the same
// seed and the same times give the same readings.
namespace nimbal::sim {

class Instrument
{
public:
    Instrument(const SensorProfile &profile, quint64 seed, const QDateTime &now);

    [[nodiscard]] const QByteArray &address() const { return m_profile.address; }
    [[nodiscard]] const SensorProfile &profile() const { return m_profile; }

    // Answer to one command body (address + command letter + parameters): the reply text without
    // its carriage return, or nothing when the instrument does not answer (wrong address,
    // parameters it cannot use).
    [[nodiscard]] std::optional<QByteArray> reply(QByteArrayView body, const QDateTime &now);

    // Moves the air, the readings and any running sample on to `now`.
    void advanceTo(const QDateTime &now);

    [[nodiscard]] int runNumber() const { return m_runNumber; }
    [[nodiscard]] bool sampling() const { return m_sampling; }
    [[nodiscard]] QDateTime clock(const QDateTime &now) const { return now.addMSecs(m_clockOffsetMs); }
    [[nodiscard]] const WordMemory &memory() const { return m_memory; }
    [[nodiscard]] const QByteArray &configMemory() const { return m_config; }
    [[nodiscard]] quint16 flags16() const;
    [[nodiscard]] quint16 optionWord() const;
    [[nodiscard]] int timeStep() const;
    [[nodiscard]] int storedRows() const { return m_rows; }
    // Raw reading of channel n (1-8) as it stands in the readings block.
    [[nodiscard]] quint16 rawReading(int channel) const;

private:
    // Commands (instrumentcommands.cpp).
    QByteArray statusPayload() const;
    QByteArray otherBits() const;
    QByteArray readingsStatus() const;
    [[nodiscard]] int errorByte() const;
    std::optional<QByteArray> answer(char letter, QByteArrayView params, const QDateTime &now);
    std::optional<QByteArray> readLatest(QByteArrayView params);
    std::optional<QByteArray> writeBlock(QByteArrayView params);
    std::optional<QByteArray> writeWord(QByteArrayView params);
    std::optional<QByteArray> writeRegister(QByteArrayView params);
    std::optional<QByteArray> setClock(QByteArrayView params, const QDateTime &now);

    // State and time (instrument.cpp).
    void loadStoredSamples();
    void startRun(const QDateTime &now);
    void stopRun(const QDateTime &now);
    void erase(const QDateTime &now);
    void storeRow(const QDateTime &at);
    void updateReadings();
    [[nodiscard]] quint16 toRaw(int channel, double value) const;
    [[nodiscard]] double modelValue(const AirModel &air, int channel) const;
    [[nodiscard]] bool isHeading(int channel) const;
    [[nodiscard]] qint64 intervalMs() const;
    [[nodiscard]] SampleHeader headerFor(int run, const QDateTime &instrumentStart) const;
    [[nodiscard]] std::array<quint16, 8> averagesOf(const ChannelAverager &averager) const;
    [[nodiscard]] quint16 statusRaw(int n) const;

    SensorProfile m_profile;
    quint64 m_seed;
    WordMemory m_memory;
    SampleMemory m_samples{m_memory};
    QByteArray m_config;
    AirModel m_air;
    QDateTime m_origin; // wall time of air tick 0
    qint64 m_clockOffsetMs = 0;
    int m_runNumber = 1;
    bool m_sampling = false;
    bool m_freshReading = true;
    QDateTime m_nextRow;
    int m_rows = 0;
    bool m_memoryFull = false;
    ChannelAverager m_runAverager;
    std::array<quint8, 256> m_registers{};
};

} // namespace nimbal::sim

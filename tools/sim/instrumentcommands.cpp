// The instrument's answers, command by command. Every reply goes through buildReply so that the
// checksum is the one the PC computes over everything after the kind letter.
#include "instrument.h"

#include "configmemory.h"
#include "instrumentclock.h"
#include "memorymap.h"
#include "protocol/frame.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInstrument)

namespace nimbal::sim {

using namespace memorymap;
using protocol::buildReply;

namespace {

QByteArray hexField(uint value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

// A hex parameter of at least `digits` digits, all of them hex.
std::optional<int> hexParameter(QByteArrayView text, int digits)
{
    if (text.size() < digits)
        return std::nullopt;
    bool ok = false;
    const uint value = text.toByteArray().toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return int(value);
}

// The four characters after the command letter, as the PC expects them back.
QByteArray echo(QByteArrayView params)
{
    return params.first(std::min<qsizetype>(4, params.size())).toByteArray().leftJustified(4, '0');
}

} // namespace

int Instrument::errorByte() const
{
    // Error bit 3 reports a full memory; the other bits are as the profile sets them.
    return (m_profile.errorByte & 0xFF) | (m_memoryFull ? 0x08 : 0x00);
}

QByteArray Instrument::otherBits() const
{
    const int runByte = m_sampling ? 0x08 : 0x00;
    return "00" + hexField(errorByte(), 2) + "00" + hexField(runByte, 2) + "0000" + hexField(optionWord(), 4);
}

QByteArray Instrument::readingsStatus() const
{
    // The PC copies these four characters over its Other Bits 3-6.
    return hexField(errorByte(), 2) + "00";
}

QByteArray Instrument::statusPayload() const
{
    return hexField(m_runNumber & 0xFF, 2) + hexField(timeStep(), 2) + hexField(statusRaw(0), 4)
           + hexField(statusRaw(1), 4) + hexField(statusRaw(2), 2) + hexField(statusRaw(3), 2) + otherBits()
           + hexField(flags16(), 4);
}

std::optional<QByteArray> Instrument::reply(QByteArrayView body, const QDateTime &now)
{
    if (body.size() < 6 || body.first(5) != m_profile.address)
        return std::nullopt;
    advanceTo(now);
    const auto answered = answer(body[5], body.sliced(6), now);
    if (!answered)
        qCInfo(lcInstrument) << m_profile.address << "ignores" << body.toByteArray();
    return answered;
}

std::optional<QByteArray> Instrument::answer(char letter, QByteArrayView params, const QDateTime &now)
{
    const QByteArray &a = m_profile.address;
    switch (letter) {
    case '0':
        return readLatest(params);
    case '1':
        if (const auto address = hexParameter(params, 4))
            return buildReply(a, '1', echo(params) + m_memory.hexWords(*address, 16));
        return std::nullopt;
    case '3':
        if (const auto address = hexParameter(params, 4))
            return buildReply(a, '3', echo(params) + m_memory.text(*address, 16));
        return std::nullopt;
    case '7':
        if (const auto index = hexParameter(params, 4)) {
            // Only the pointer table answers; beyond it there is no stored run.
            const bool inTable = *index > kSamplePointers && *index <= kSamplePointers + kMaxStoredRuns;
            return buildReply(a, '7', echo(params) + (inTable ? m_memory.hexWords(*index, 1) : QByteArray("0000")));
        }
        return std::nullopt;
    case 'a':
        if (const auto address = hexParameter(params, 4)) {
            const QByteArray chunk = *address < m_config.size() ? m_config.mid(*address, kConfigChunk) : QByteArray();
            return buildReply(a, 'a', echo(params) + chunk.leftJustified(kConfigChunk, ' '));
        }
        return std::nullopt;
    case '2':
        return writeBlock(params);
    case '8':
        return writeWord(params);
    case 'A':
        return writeRegister(params);
    case 'D':
        return setClock(params, now);
    case '4':
        startRun(now);
        return buildReply(a, '4', statusPayload());
    case '6':
        stopRun(now);
        return buildReply(a, '6', statusPayload());
    case '5':
        erase(now);
        return buildReply(a, '5', echo(params));
    case 'B':
        return buildReply(a, 'B', echo(params));
    case 'F':
        return buildReply(a, 'F', statusPayload());
    case 'E':
        return buildReply(a, 'E', echo(params) + fixedText(m_profile.sensorName, 16));
    default:
        // Anything else is a raw command typed by the operator: acknowledged with the status layout,
        // whose Other Bits the PC takes over.
        return buildReply(a, 'Y', statusPayload());
    }
}

std::optional<QByteArray> Instrument::readLatest(QByteArrayView params)
{
    const auto address = hexParameter(params, 4);
    if (!address)
        return std::nullopt;
    if (!m_sampling)
        return buildReply(m_profile.address, '0', readingsStatus());
    if (!m_freshReading)
        return buildReply(m_profile.address, '*', readingsStatus());
    m_freshReading = false;
    return buildReply(m_profile.address, '1', readingsStatus() + m_memory.hexWords(*address, 16));
}

std::optional<QByteArray> Instrument::writeBlock(QByteArrayView params)
{
    const auto address = hexParameter(params.first(std::min<qsizetype>(4, params.size())), 4);
    if (!address || params.size() <= 4)
        return std::nullopt;
    m_memory.setText(*address, fixedText(QString::fromLatin1(params.sliced(4)), int(params.size() - 4)));
    return buildReply(m_profile.address, '2', echo(params));
}

std::optional<QByteArray> Instrument::writeWord(QByteArrayView params)
{
    const auto address = hexParameter(params.first(std::min<qsizetype>(4, params.size())), 4);
    const auto value = params.size() > 4 ? hexParameter(params.sliced(4), 1) : std::nullopt;
    if (!address || !value)
        return std::nullopt;
    // A value wider than a word keeps its low 16 bits, as a 16-bit store would.
    m_memory.setWord(*address, quint16(*value & 0xFFFF));
    if (*address == kOptionWord)
        m_registers[kOptionRegister] = quint8(*value >> 8);
    updateReadings();
    return buildReply(m_profile.address, '8', echo(params));
}

std::optional<QByteArray> Instrument::writeRegister(QByteArrayView params)
{
    const auto reg = hexParameter(params.first(std::min<qsizetype>(2, params.size())), 2);
    const auto value = params.size() > 2 ? hexParameter(params.sliced(2), 1) : std::nullopt;
    if (!reg || !value || *reg > 0xFF)
        return std::nullopt;
    m_registers[*reg] = quint8(*value & 0xFF);
    if (*reg == kOptionRegister)
        m_memory.setWord(kOptionWord, quint16((m_registers[*reg] << 8) | (optionWord() & 0xFF)));
    return buildReply(m_profile.address, 'A', echo(params));
}

std::optional<QByteArray> Instrument::setClock(QByteArrayView params, const QDateTime &now)
{
    const auto time = parseClockParameter(params);
    if (!time)
        return std::nullopt;
    m_clockOffsetMs = now.msecsTo(*time);
    return buildReply(m_profile.address, 'D', echo(params));
}

} // namespace nimbal::sim

/*
 * Holds two constant tables and builds command bodies from them. One table has a row per CommandId
 * with its body prefix, reply kinds and echo flag; the other maps ranges of connect steps to a
 * command, an optional fixed memory address, accepted reply kinds and reply layouts. Each builder
 * copies the five-character address, appends the command's prefix from the command table, then
 * appends parameters formatted with the fields.h helpers. bodyForStep ties the tables together: it
 * finds the row covering a step, takes the memory address from that row or from the
 * StepParameters, and calls the matching builder.
 */
#include "protocol/commands.h"

#include "protocol/fields.h"

#include <cmath>
#include <cstdlib>

namespace nimbal::protocol {

namespace {

using L = ReplyLayout;
using C = CommandId;

// Every CommandId needs a row here, because commandInfo searches this array and treats a miss as
// unreachable. A prefix longer than one letter already holds the command's fixed parameters, so
// the builders append only the variable part. For example, WriteOptionWord and
// WriteOptionWordSeconds share "801A1" and differ only in the four digits that follow.
constexpr std::array kCommands{
    CommandInfo{C::ReadLatest, "read latest readings", "00178", "1*0", false},
    CommandInfo{C::StartSampling, "start sampling", "4", "4F", false},
    CommandInfo{C::SetClock, "set clock", "D", "DF", false},
    CommandInfo{C::StopSampling, "stop sampling", "6", "6", false},
    CommandInfo{C::EraseMemory, "erase memory", "5", "5", false},
    CommandInfo{C::Status, "status", "F", "F", false},
    CommandInfo{C::ReadWords, "read 16 words", "1", "1", true},
    CommandInfo{C::ReadText, "read 32 characters", "3", "3", true},
    CommandInfo{C::WriteAlarmBlock, "write alarm block", "201C0", "2", false},
    CommandInfo{C::WriteLocation, "write location", "201B0", "2", false},
    CommandInfo{C::WriteTimeStep, "write storage interval", "801A501", "8", true},
    CommandInfo{C::WriteOptionWord, "write option word", "801A1", "8", true},
    CommandInfo{C::WriteFlags16, "write flags", "801A0", "8", true},
    CommandInfo{C::WriteOptionWordSeconds, "write option word, seconds", "801A1", "8", true},
    CommandInfo{C::WriteRegister, "write register", "A23", "A", true},
    CommandInfo{C::EndReconfiguration, "end of reconfiguration", "B", "B", false},
    CommandInfo{C::ReadConfiguration, "read 64 configuration characters", "a", "a", true},
    CommandInfo{C::ReadSamplePointer, "read sample pointer", "7", "7", true},
    CommandInfo{C::Identify, "identify", "E", "E", false},
};

// Steps are listed in the order the engine meets them; ranges never overlap.
constexpr std::array kSteps{
    StepCommand{1, 1, C::ReadLatest, "", "1*0", false, false, L::Readings},
    StepCommand{2, 2, C::StartSampling, "", "4F", false, false, L::OtherBitsOnly, L::Status},
    StepCommand{3, 3, C::SetClock, "", "D", false, false, L::None},
    StepCommand{4, 4, C::StopSampling, "", "6", false, false, L::Status},
    StepCommand{10, 10, C::EraseMemory, "", "5", false, false, L::None},
    StepCommand{12, 12, C::StartSampling, "", "4", false, false, L::None},
    StepCommand{13, 13, C::SetClock, "", "D", false, false, L::None},
    StepCommand{14, 14, C::StopSampling, "", "6", false, false, L::None},
    StepCommand{50, 50, C::Status, "", "F", false, false, L::Status},
    StepCommand{51, 51, C::ReadWords, "0178", "1", true, false, L::Readings},
    StepCommand{76, 76, C::ReadWords, "0188", "1", true, false, L::MemoryWords},
    StepCommand{77, 77, C::ReadWords, "01A0", "1", true, false, L::MemoryWords},
    StepCommand{78, 78, C::ReadText, "01C0", "3", true, false, L::Text32},
    StepCommand{79, 79, C::ReadText, "01B0", "3", true, false, L::Text32},
    StepCommand{80, 80, C::Status, "", "F", false, false, L::Status},
    StepCommand{83, 83, C::EndReconfiguration, "", "B", false, false, L::None},
    StepCommand{84, 84, C::WriteTimeStep, "", "8", true, false, L::None},
    StepCommand{85, 85, C::WriteOptionWord, "", "8", true, false, L::None},
    StepCommand{86, 86, C::WriteFlags16, "", "8", true, false, L::None},
    StepCommand{87, 87, C::WriteAlarmBlock, "", "2", false, false, L::None},
    StepCommand{88, 88, C::WriteLocation, "", "2", false, false, L::None},
    StepCommand{89, 89, C::SetClock, "", "D", false, false, L::None},
    StepCommand{90, 90, C::StopSampling, "", "6", false, false, L::None},
    StepCommand{100, 100, C::StopSampling, "", "6", false, false, L::Status},
    StepCommand{180, 200, C::ReadConfiguration, "", "a", true, false, L::Configuration},
    StepCommand{290, 290, C::EraseMemory, "", "5", false, false, L::None},
    StepCommand{295, 295, C::ReadWords, "", "1", true, false, L::MemoryWords},
    StepCommand{296, 298, C::ReadWords, "", "1", true, true, L::MemoryWords},
    StepCommand{299, 299, C::ReadText, "", "3", true, true, L::Text32},
    StepCommand{300, 300, C::ReadSamplePointer, "", "7", true, true, L::SamplePointer},
    StepCommand{301, 301, C::Status, "", "F", false, false, L::RunNumber},
    StepCommand{302, 302, C::SetClock, "", "DF", false, false, L::None},
    StepCommand{303, 303, C::Status, "", "F", false, false, L::Status},
    StepCommand{1012, 1012, C::WriteOptionWordSeconds, "", "8", true, false, L::None},
    StepCommand{1013, 1013, C::WriteRegister, "", "A", true, false, L::None},
    StepCommand{1014, 1014, C::StartSampling, "", "4", false, false, L::None},
    StepCommand{1015, 1015, C::SetClock, "", "D", false, false, L::None},
    StepCommand{1016, 1016, C::StopSampling, "", "6", false, false, L::None},
};

// The address is copied as given, with no check of its length, so a wrong-sized address shifts
// every position that expectedEcho and the reply layouts count from.
QByteArray withAddress(QByteArrayView address, std::string_view rest)
{
    QByteArray body = address.toByteArray();
    body.append(rest.data(), qsizetype(rest.size()));
    return body;
}

// The body starts with the address followed by the command's table prefix; address "ABCDE" with
// Status gives "ABCDEF".
QByteArray prefixed(QByteArrayView address, CommandId id)
{
    return withAddress(address, commandInfo(id).prefix);
}

// Other Bits 13-16, the option word as four hex digits.
QByteArray optionWordText(QByteArrayView otherBits)
{
    // textField returns fewer than four characters when Other Bits ends early, and leftJustified
    // pads on the right. Two available digits "1A" become "1A00", and Other Bits shorter than 13
    // characters gives "0000".
    return textField(otherBits, 13, 4).leftJustified(4, '0');
}

quint32 optionWord(QByteArrayView otherBits)
{
    // hex4 is lenient, so a single non-hexadecimal character makes the whole option word 0 rather
    // than failing.
    return hex4(optionWordText(otherBits), 1);
}

QByteArray calibrationField(double factor)
{
    // The factor is rounded to hundredths and written as at least four digits, with the sign in
    // front. For example, 1.0 gives "0100", -0.5 gives "-0050", and 123.456 gives "12346", because
    // rightJustified never cuts.
    const long long hundredths = std::llround(factor * 100.0);
    QByteArray digits = QByteArray::number(std::llabs(hundredths)).rightJustified(4, '0');
    return hundredths < 0 ? "-" + digits : digits;
}

} // namespace

// The span views the static table, so it stays valid for the life of the program.
std::span<const CommandInfo> commandTable()
{
    return kCommands;
}

// Linear search over the small table; the first row with a matching id wins.
const CommandInfo &commandInfo(CommandId id)
{
    for (const auto &info : kCommands) {
        if (info.id == id)
            return info;
    }
    Q_UNREACHABLE();
}

std::span<const StepCommand> stepTable()
{
    return kSteps;
}

// Rows cover disjoint ranges, so at most one row matches and table order does not change the
// result.
const StepCommand *stepCommand(int step)
{
    for (const auto &row : kSteps) {
        if (row.covers(step))
            return &row;
    }
    return nullptr;
}

// Each range is expanded step by step, so the single row 180..200 alone adds 21 entries.
QList<int> commandSteps()
{
    QList<int> steps;
    for (const auto &row : kSteps) {
        for (int s = row.firstStep; s <= row.lastStep; ++s)
            steps.append(s);
    }
    return steps;
}

// Position kAddressLength + 2 (1-based) is the first character after the address and the command
// letter. The body "ABCDE" "1" "0178" therefore yields "0178", and a shorter body yields fewer
// characters.
QByteArray expectedEcho(QByteArrayView body)
{
    return textField(body, kAddressLength + 2, 4);
}

// The configuration reads walk downward through memory: step 180 reads (200 - 180) * 64 = 1280
// (0x500), and step 200 reads 0. Steps above 200 are clamped to address 0.
quint32 configurationAddress(int step)
{
    return quint32(std::max(0, 200 - step)) * 64;
}

// For example, one remaining sample gives 264 (0x108). Values below -263 are clamped to 0, so the
// result never wraps to a huge unsigned number.
quint32 samplePointerIndex(int remainingSamples)
{
    return quint32(std::max(0, remainingSamples + 263));
}

QByteArray readLatestBody(QByteArrayView address)
{
    return prefixed(address, C::ReadLatest);
}
QByteArray startSamplingBody(QByteArrayView address)
{
    return prefixed(address, C::StartSampling);
}
QByteArray stopSamplingBody(QByteArrayView address)
{
    return prefixed(address, C::StopSampling);
}
QByteArray eraseMemoryBody(QByteArrayView address)
{
    return prefixed(address, C::EraseMemory);
}
QByteArray statusBody(QByteArrayView address)
{
    return prefixed(address, C::Status);
}
QByteArray endReconfigurationBody(QByteArrayView address)
{
    return prefixed(address, C::EndReconfiguration);
}
QByteArray identifyBody(QByteArrayView address)
{
    return prefixed(address, C::Identify);
}

QByteArray setClockBody(QByteArrayView address, const QDateTime &now)
{
    // clockParameter appends 16 characters of local date and time after the "D".
    return prefixed(address, C::SetClock) + clockParameter(now);
}

QByteArray readWordsBody(QByteArrayView address, quint32 memoryAddress)
{
    // The memory address is written as four hex digits; an address above 0xFFFF comes out longer
    // and lengthens the body.
    return prefixed(address, C::ReadWords) + hexField(memoryAddress, 4);
}

QByteArray readTextBody(QByteArrayView address, quint32 memoryAddress)
{
    return prefixed(address, C::ReadText) + hexField(memoryAddress, 4);
}

QByteArray writeAlarmBlockBody(QByteArrayView address, QByteArrayView alarmBlock,
                               const std::array<double, 4> &calibration)
{
    // The block and the factors sit at fixed positions in the instrument; a block of the wrong
    // length would shift the factors, so it is forced to 16 characters.
    QByteArray body = prefixed(address, C::WriteAlarmBlock);
    body += alarmBlock.first(std::min<qsizetype>(16, alarmBlock.size())).toByteArray().leftJustified(16, ' ');
    // The four factors are appended in array order with no separator, so their positions depend on
    // each factor's formatted width.
    for (double factor : calibration)
        body += calibrationField(factor);
    return body;
}

QByteArray writeLocationBody(QByteArrayView address, QByteArrayView location)
{
    QByteArray body = prefixed(address, C::WriteLocation);
    // The location gets the same cut-or-pad treatment, and the 16-character trailer keeps the
    // written text at 32 characters.
    body += location.first(std::min<qsizetype>(16, location.size())).toByteArray().leftJustified(16, ' ');
    body += " Remote Control ";
    return body;
}

QByteArray writeTimeStepBody(QByteArrayView address, quint32 timeStep)
{
    // The time step fills the two hex digits after "801A501"; 300 would come out as "12C".
    return prefixed(address, C::WriteTimeStep) + hexField(timeStep, 2);
}

QByteArray writeOptionWordBody(QByteArrayView address, QByteArrayView otherBits)
{
    return prefixed(address, C::WriteOptionWord) + optionWordText(otherBits);
}

QByteArray writeFlags16Body(QByteArrayView address, quint32 flags16)
{
    return prefixed(address, C::WriteFlags16) + hexField(flags16, 4);
}

QByteArray writeOptionWordSecondsBody(QByteArrayView address, QByteArrayView otherBits)
{
    // Sets bit 11 of the option word. For example, Other Bits 13-16 of "0403" become 0x0403 |
    // 0x0800 = 0x0C03, which is sent as "0C03".
    return prefixed(address, C::WriteOptionWordSeconds) + hexField(optionWord(otherBits) | 0x0800u, 4);
}

QByteArray writeRegisterBody(QByteArrayView address, QByteArrayView otherBits)
{
    // Uses the option word without the seconds bit. For "0403", the high byte 0x04 becomes 0x04 |
    // 0x08 = 0x0C, so the body ends "A230C".
    const quint32 highByte = (optionWord(otherBits) >> 8) & 0xFFu;
    return prefixed(address, C::WriteRegister) + hexField(highByte | 0x08u, 2);
}

QByteArray readConfigurationBody(QByteArrayView address, quint32 memoryAddress)
{
    return prefixed(address, C::ReadConfiguration) + hexField(memoryAddress, 4);
}

QByteArray readSamplePointerBody(QByteArrayView address, int remainingSamples)
{
    // The number of remaining samples is not sent directly; it goes through samplePointerIndex
    // first.
    return prefixed(address, C::ReadSamplePointer) + hexField(samplePointerIndex(remainingSamples), 4);
}

QByteArray bodyForStep(int step, QByteArrayView address, const StepParameters &p)
{
    // A step with no row yields an empty body, which callers read as "this step sends nothing".
    const StepCommand *row = stepCommand(step);
    if (!row)
        return {};
    // A row's fixed address overrides the parameter: step 51 reads "0178" (0x0178) whatever
    // p.memoryAddress holds. Rows with an empty fixedAddress, such as steps 295-299, use the
    // address from the record.
    const auto fixedOr = [&](quint32 fromRecord) {
        if (row->fixedAddress.empty())
            return fromRecord;
        return hex4(QByteArrayView(row->fixedAddress.data(), qsizetype(row->fixedAddress.size())), 1);
    };
    switch (row->command) {
    case C::ReadLatest:
        return readLatestBody(address);
    case C::StartSampling:
        return startSamplingBody(address);
    case C::SetClock:
        return setClockBody(address, p.now);
    case C::StopSampling:
        return stopSamplingBody(address);
    case C::EraseMemory:
        return eraseMemoryBody(address);
    case C::Status:
        return statusBody(address);
    case C::ReadWords:
        return readWordsBody(address, fixedOr(p.memoryAddress));
    case C::ReadText:
        return readTextBody(address, fixedOr(p.memoryAddress));
    case C::WriteAlarmBlock:
        return writeAlarmBlockBody(address, p.alarmBlock, p.calibration);
    case C::WriteLocation:
        return writeLocationBody(address, p.location);
    case C::WriteTimeStep:
        return writeTimeStepBody(address, p.timeStep);
    case C::WriteOptionWord:
        return writeOptionWordBody(address, p.otherBits);
    case C::WriteFlags16:
        return writeFlags16Body(address, p.flags16);
    case C::WriteOptionWordSeconds:
        return writeOptionWordSecondsBody(address, p.otherBits);
    case C::WriteRegister:
        return writeRegisterBody(address, p.otherBits);
    case C::EndReconfiguration:
        return endReconfigurationBody(address);
    case C::ReadConfiguration:
        // The configuration address comes from the step number, not from StepParameters.
        return readConfigurationBody(address, configurationAddress(step));
    case C::ReadSamplePointer:
        return readSamplePointerBody(address, p.remainingSamples);
    case C::Identify:
        return identifyBody(address);
    }
    // Reached only when the command holds a value outside the enumerators.
    return {};
}

} // namespace nimbal::protocol

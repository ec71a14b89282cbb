#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <array>
#include <span>
#include <string_view>

// Every command the PC sends to an instrument, and for every connect step the command it sends
// and the reply it accepts. Bodies are built without the "!", checksum and carriage return
// (buildFrame adds those) but with the five-character address in front.
//
// The tables are plain data so that the engine, the simulator and the tests can walk them.
namespace nimbal::protocol {

inline constexpr int kAddressLength = 5;

enum class CommandId {
    ReadLatest,             // "00178"
    StartSampling,          // "4"
    SetClock,               // "D" + clock
    StopSampling,           // "6"
    EraseMemory,            // "5"
    Status,                 // "F"
    ReadWords,              // "1" + hex4 address: 16 words
    ReadText,               // "3" + hex4 address: 32 characters
    WriteAlarmBlock,        // "2" "01C0" + alarm block + 4 calibration factors
    WriteLocation,          // "2" "01B0" + 16 characters of location + " Remote Control "
    WriteTimeStep,          // "8" "01A5" "01" + hex2
    WriteOptionWord,        // "8" "01A1" + Other Bits 13-16
    WriteFlags16,           // "8" "01A0" + hex4
    WriteOptionWordSeconds, // "8" "01A1" + hex4 with the seconds bit set
    WriteRegister,          // "A" "23" + hex2
    EndReconfiguration,     // "B"
    ReadConfiguration,      // "a" + hex4 address: 64 configuration characters
    ReadSamplePointer,      // "7" + hex4
    Identify,               // "E" (device search on the serial ports)
};

// How the data of an accepted reply is laid out (see replylayouts.h).
enum class ReplyLayout {
    None,
    Readings,      // kind "1": status characters, 8 readings, 8 averages
    Status,        // kind "F" (and "6" at the stop steps that decode it)
    OtherBitsOnly, // kind "4" at step 2: Other Bits at 24-39
    RunNumber,     // kind "F" at step 301: only hex2 (strict) at 8-9
    MemoryWords,   // kind "1" to a word read: 16 hex4 words at 12-75
    Text32,        // kind "3": 12-27 and 28-43 as text
    Configuration, // kind "a": 64 configuration characters at 12-75
    SamplePointer, // kind "7": hex4 (strict) at 12-15
    Identify,      // kind "E"
};

struct CommandInfo
{
    CommandId id;
    std::string_view name;
    // The fixed start of the body after the address ("00178", "4", "2" "01C0" -> "201C0", ...).
    std::string_view prefix;
    // Reply kinds this command can be answered with at any step.
    std::string_view replyKinds;
    // Whether the reply must echo the four characters after the command letter.
    bool echo;
};

// One row of the step table: a range of connect steps that share the command and the checks.
struct StepCommand
{
    int firstStep;
    int lastStep;
    CommandId command;
    // Memory address fixed by the step, or empty when it comes from the record (uploads) or
    // from the step itself (configuration reads).
    std::string_view fixedAddress;
    std::string_view acceptedKinds;
    bool echo;
    bool repeat;
    ReplyLayout layout;
    // Layout of the second accepted kind where the step takes two ("F" at step 2 is a status
    // reply, at step 302 it carries nothing the engine uses).
    ReplyLayout alternativeLayout = ReplyLayout::None;

    [[nodiscard]] constexpr bool covers(int step) const { return step >= firstStep && step <= lastStep; }
    // Layout of a reply of `kind`: `layout` for the first accepted kind, `alternativeLayout` for
    // the second, None for the rest ("*" and "0" at step 1 carry no data).
    [[nodiscard]] constexpr ReplyLayout layoutFor(char kind) const
    {
        if (!acceptedKinds.empty() && kind == acceptedKinds.front())
            return layout;
        if (acceptedKinds.size() > 1 && kind == acceptedKinds[1])
            return alternativeLayout;
        return ReplyLayout::None;
    }
    [[nodiscard]] constexpr bool accepts(char kind) const
    {
        return kind != '\0' && acceptedKinds.find(kind) != std::string_view::npos;
    }
};

[[nodiscard]] std::span<const CommandInfo> commandTable();
[[nodiscard]] const CommandInfo &commandInfo(CommandId id);

[[nodiscard]] std::span<const StepCommand> stepTable();
// The row of a step, or nullptr for steps that send nothing (0, 49, 400 and unknown ones).
[[nodiscard]] const StepCommand *stepCommand(int step);
// Every step that sends a command, in table order (expands the ranges).
[[nodiscard]] QList<int> commandSteps();

// The four characters after the command letter, which an echoing reply repeats at 8-11.
[[nodiscard]] QByteArray expectedEcho(QByteArrayView body);

// Address of the 64-character configuration chunk read at steps 180..200: (200 - step) * 64.
[[nodiscard]] quint32 configurationAddress(int step);
// Parameter of the sample-pointer read: remaining samples + 263.
[[nodiscard]] quint32 samplePointerIndex(int remainingSamples);

// ---- builders: `address` is the five-character sensor address ----
[[nodiscard]] QByteArray readLatestBody(QByteArrayView address);
[[nodiscard]] QByteArray startSamplingBody(QByteArrayView address);
[[nodiscard]] QByteArray setClockBody(QByteArrayView address, const QDateTime &now);
[[nodiscard]] QByteArray stopSamplingBody(QByteArrayView address);
[[nodiscard]] QByteArray eraseMemoryBody(QByteArrayView address);
[[nodiscard]] QByteArray statusBody(QByteArrayView address);
[[nodiscard]] QByteArray readWordsBody(QByteArrayView address, quint32 memoryAddress);
[[nodiscard]] QByteArray readTextBody(QByteArrayView address, quint32 memoryAddress);
// The alarm block is written as 16 characters (cut or padded with blanks), then each
// calibration factor times 100, rounded, as at least four decimal digits.
[[nodiscard]] QByteArray writeAlarmBlockBody(QByteArrayView address, QByteArrayView alarmBlock,
                                             const std::array<double, 4> &calibration);
[[nodiscard]] QByteArray writeLocationBody(QByteArrayView address, QByteArrayView location);
[[nodiscard]] QByteArray writeTimeStepBody(QByteArrayView address, quint32 timeStep);
// Characters 13-16 of Other Bits as they are (padded with "0" when Other Bits is short).
[[nodiscard]] QByteArray writeOptionWordBody(QByteArrayView address, QByteArrayView otherBits);
[[nodiscard]] QByteArray writeFlags16Body(QByteArrayView address, quint32 flags16);
// The option word of Other Bits 13-16 (0 when not hexadecimal) with bit 11 set.
[[nodiscard]] QByteArray writeOptionWordSecondsBody(QByteArrayView address, QByteArrayView otherBits);
// Register 23 := high byte of the option word with bit 3 set.
[[nodiscard]] QByteArray writeRegisterBody(QByteArrayView address, QByteArrayView otherBits);
[[nodiscard]] QByteArray endReconfigurationBody(QByteArrayView address);
[[nodiscard]] QByteArray readConfigurationBody(QByteArrayView address, quint32 memoryAddress);
[[nodiscard]] QByteArray readSamplePointerBody(QByteArrayView address, int remainingSamples);
[[nodiscard]] QByteArray identifyBody(QByteArrayView address);

// What a step's command needs from the scan record; the defaults give a well-formed command
// for every step, which is what the tests and the simulator's self-checks use.
struct StepParameters
{
    QDateTime now = QDateTime::currentDateTime();
    quint32 memoryAddress = 0x0100;              // upload reads, steps 295-299
    int remainingSamples = 1;                    // step 300
    quint32 timeStep = 1;                        // step 84
    QByteArray otherBits = QByteArray(16, '0');  // steps 85, 1012, 1013
    quint32 flags16 = 0;                         // step 86
    QByteArray alarmBlock = QByteArray(16, ' '); // step 87
    std::array<double, 4> calibration{1.0, 1.0, 1.0, 1.0};
    QByteArray location; // step 88
};

// Body of the command that `step` sends, or empty for a step that sends nothing.
[[nodiscard]] QByteArray bodyForStep(int step, QByteArrayView address, const StepParameters &p = {});

} // namespace nimbal::protocol

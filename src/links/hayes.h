#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The Hayes AT command set as the modem layer uses it: result codes, dial strings and the
// registers read from the init string.
namespace nimbal::links::hayes {

// ATZ is followed by this unless the settings name another: verbose result codes with BUSY and
// NO DIALTONE reported (X4), no echo, DCD follows the carrier (&C1), a DTR drop hangs up (&D2),
// and the modem never answers a call by itself (S0=0).
inline const QString kDefaultInitString = QStringLiteral("ATE0V1Q0X4&C1&D2S0=0");
// S7, seconds the modem waits for a carrier after dialling, when the init string does not set it.
inline constexpr int kDefaultCarrierWaitSeconds = 50;

enum class Result {
    None, // not a result code (echo, data, an empty line)
    Ok,
    Connect,
    Ring,
    NoCarrier,
    Error,
    NoDialTone,
    Busy,
    NoAnswer,
};

struct ResultLine
{
    Result code = Result::None;
    int baud = 0; // CONNECT <baud>; 0 when the line gave none
};

// Reads one line from the modem (without its line ends) as a verbose or numeric result code.
[[nodiscard]] ResultLine parseResult(QByteArrayView line);

// A phone number as it may be handed to ATDT: digits and the dial modifiers * # , W P T ! @, with
// spaces, hyphens, dots and brackets (formatting only) removed. Empty when anything else is in
// it, so nothing but a dial string can reach the modem through a number.
[[nodiscard]] QString dialString(QStringView number);

// S7 of an init string ("S7=nn"), or kDefaultCarrierWaitSeconds.
[[nodiscard]] int carrierWaitSeconds(QStringView initString);

// An init string as it may be sent: printable ASCII starting with "AT" and no line end; empty
// otherwise.
[[nodiscard]] QString checkedInitString(QStringView initString);

} // namespace nimbal::links::hayes

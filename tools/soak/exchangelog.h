#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The simulator's exchange log (`nimbal-sim --log` with a time stamp in front of each line, see
// kExchangeLogPattern): every command it received and what it wrote back, with the faults it
// applied in brackets.
namespace nimbal::soak {

// The QT_MESSAGE_PATTERN the soak scripts give the simulator, so that each line carries its time.
inline constexpr const char *kExchangeLogPattern = "%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}";

struct LoggedExchange
{
    QDateTime at;       // when the simulator planned the reply (a late one goes out later)
    QByteArray address; // the sensor the command was for (the reply may name another)
    QByteArray command; // the command frame
    QByteArray reply;   // as written, without the carriage return; empty when none went out
    QByteArray faults;  // the fault words ("dropped corrupt-checksum late ..."); empty when clean

    // A reply whose bytes are the instrument's own: no wrong checksum, no foreign address. It
    // may still have been late or split.
    [[nodiscard]] bool intact() const;
    // The reply kind (the character after the address), 0 when there is no reply.
    [[nodiscard]] char kind() const;
};

struct ExchangeLog
{
    QList<LoggedExchange> exchanges;
    QStringList problems; // lines that could not be read
};

// Reads the log text; lines other than exchanges (the simulator's own notes) are passed over.
[[nodiscard]] ExchangeLog parseExchangeLog(const QByteArray &text);

} // namespace nimbal::soak

/*
 * Parses the simulator's time-stamped log into command-reply pairs. A "<-" line opens a pending
 * command, and the next "->" line closes it into one exchange that takes the reply line's time,
 * any bracketed fault words and the reply text. Lines without a valid stamp and arrow are skipped.
 * A reply with no pending command is recorded as a problem with its 1-based line number.
 */
#include "exchangelog.h"

#include <QList>

#include <optional>

namespace nimbal::soak {

namespace {

constexpr qsizetype kTimeLength = 23; // yyyy-MM-ddTHH:mm:ss.zzz

// Splits "<time> <- ..." or "<time> -> ..." into its time, arrow and rest.
bool splitLine(const QByteArray &line, QDateTime *at, QByteArray *arrow, QByteArray *rest)
{
    // A line needs the 23-character stamp, a space, a two-character arrow and one more character,
    // so at least 27 characters; the rest begins at index 27.
    if (line.size() < kTimeLength + 4 || line.at(kTimeLength) != ' ')
        return false;
    *at = QDateTime::fromString(QString::fromLatin1(line.left(kTimeLength)), Qt::ISODateWithMs);
    *arrow = line.mid(kTimeLength + 1, 2);
    *rest = line.mid(kTimeLength + 4);
    return at->isValid() && (*arrow == "<-" || *arrow == "->");
}

} // namespace

bool LoggedExchange::intact() const
{
    return !reply.isEmpty() && !faults.contains("corrupt-checksum") && !faults.contains("wrong-address");
}

char LoggedExchange::kind() const
{
    // The byte at index 6; a reply of six bytes or fewer gives 0.
    return reply.size() > 6 ? reply.at(6) : 0;
}

ExchangeLog parseExchangeLog(const QByteArray &text)
{
    ExchangeLog log;
    std::optional<LoggedExchange> pending; // a command waiting for its reply line
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        QDateTime at;
        QByteArray arrow;
        QByteArray rest;
        if (line.isEmpty() || !splitLine(line, &at, &arrow, &rest))
            continue;
        if (arrow == "<-") {
            // "(not a command frame, ignored)" and "(no such sensor here)" get no reply line.
            pending.reset();
            if (rest.endsWith(')') || !rest.startsWith('!') || rest.size() < 6)
                continue;
            // The address is the five characters after '!': "!12345..." gets "12345". The whole
            // line is kept as the command.
            pending = LoggedExchange{at, rest.mid(1, 5), rest, {}, {}};
            continue;
        }
        if (!pending) {
            log.problems << QStringLiteral("line %1: a reply without its command").arg(i + 1);
            continue;
        }
        LoggedExchange e = *pending;
        pending.reset();
        // The exchange takes the reply line's time, not the command's.
        e.at = at;
        const qsizetype bracket = rest.indexOf(" [");
        // A trailing " [late split]" gives the fault words "late split" and is cut from the reply.
        if (bracket >= 0 && rest.endsWith(']')) {
            e.faults = rest.mid(bracket + 2, rest.size() - bracket - 3);
            rest.truncate(bracket);
        }
        if (rest != "(no reply)")
            e.reply = rest;
        log.exchanges.append(e);
    }
    return log;
}

} // namespace nimbal::soak

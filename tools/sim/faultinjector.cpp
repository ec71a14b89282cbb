/*
 * Decides, command by command, how a simulated sensor's reply is written: unchanged, not at all,
 * altered, late, or in timed chunks. affects() limits the faults to the listed sensors and to
 * times before faultsEnd. plan() counts the commands of affected sensors to decide when they fall
 * silent. It then draws every random choice from one generator seeded at construction, so the same
 * seed, options and command sequence give the same faults.
 */
#include "faultinjector.h"

#include "protocol/frame.h"

#include <algorithm>

namespace nimbal::sim {

// The seed is spread over a 32-bit start value, so equal seeds repeat the same fault sequence.
FaultInjector::FaultInjector(const FaultOptions &options, quint64 seed)
    : m_options(options)
    , m_random(static_cast<quint32>(seed * 2654435761u + 17u))
{
}

bool FaultInjector::affects(const QByteArray &address, const QDateTime &now) const
{
    // Faults end only when both faultsEnd and `now` are valid; plan's default `now` is invalid, so
    // with it the faults never end.
    if (m_options.faultsEnd.isValid() && now.isValid() && now >= m_options.faultsEnd)
        return false;
    return m_options.sensors.isEmpty() || m_options.sensors.contains(address);
}

ReplyPlan FaultInjector::plan(const QByteArray &address, const std::optional<QByteArray> &reply, QByteArray *note,
                              const QDateTime &now)
{
    const auto mark = [note](const char *what) {
        if (note)
            note->append(note->isEmpty() ? "" : " ").append(what);
    };
    // An unaffected sensor gets its reply as one chunk with no delay, without counting the command
    // or using any random draw.
    if (!affects(address, now))
        return reply ? ReplyPlan{ReplyChunk{0, *reply + protocol::kCarriageReturn}} : ReplyPlan{};

    // Every command to an affected sensor counts, answered or not. With silentAfter = 3, commands
    // 1-3 are answered and the 4th onwards get nothing.
    ++m_commands;
    const bool silentNow = m_options.silentFrom.isValid() && now.isValid() && now >= m_options.silentFrom;
    if ((m_options.silentAfter >= 0 && m_commands > m_options.silentAfter) || silentNow) {
        mark("silent");
        return {};
    }
    if (!reply)
        return {};
    // Draw both shares on every reply so that one option does not shift the other's sequence.
    const bool drop = m_random.generateDouble() < m_options.dropShare;
    const bool corrupt = m_random.generateDouble() < m_options.corruptShare;
    // The three occasional faults each take their own draw. With occasionalShare at 1, all three
    // are chosen every time, and only whether the option is set decides.
    const auto occasional = [this] { return m_random.generateDouble() < m_options.occasionalShare; };
    const bool misaddress = occasional();
    const bool late = occasional();
    const bool inPieces = occasional();
    if (drop) {
        mark("dropped");
        return {};
    }
    QByteArray text = *reply;
    // Position 0 is the reply's kind letter, so characters 1-5 hold the address. A wrongAddress of
    // "12" is padded to "12   ".
    if (misaddress && !m_options.wrongAddress.isEmpty() && text.size() >= 6) {
        text.replace(1, 5, m_options.wrongAddress.leftJustified(5, ' ').left(5));
        mark("wrong-address");
    }
    if (corrupt && text.size() >= 2) {
        // Still two uppercase hex digits, so only the comparison with the sum can catch it.
        const uint sum = text.right(2).toUInt(nullptr, 16);
        // Adding 0x5B changes the sum every time. 0x3A becomes "95", and 0xC0 wraps to 0x1B, which
        // becomes "1B".
        text.replace(text.size() - 2, 2, QByteArray::number((sum + 0x5B) % 256, 16).toUpper().rightJustified(2, '0'));
        mark("corrupt-checksum");
    }
    text.append(protocol::kCarriageReturn);

    ReplyPlan out;
    // Clamping keeps every chunk at least one byte long, and a splitParts of zero or less writes
    // the reply whole.
    const int parts = inPieces ? std::clamp(m_options.splitParts, 1, int(text.size())) : 1;
    if (parts > 1)
        mark("split");
    // A 23-byte reply in 3 parts gives chunks of 7, 7 and 9 bytes, because the last chunk takes
    // the remainder.
    const qsizetype piece = text.size() / parts;
    for (int i = 0; i < parts; ++i) {
        const qsizetype from = i * piece;
        const qsizetype length = i == parts - 1 ? text.size() - from : piece;
        out.append(ReplyChunk{i == 0 ? 0 : m_options.splitGapMs, text.mid(from, length)});
    }
    if (late && m_options.delayMs > 0) {
        // Only the first chunk's delay is replaced; the later chunks keep splitGapMs.
        out.first().delayMs = m_options.delayMs;
        mark("late");
    }
    return out;
}

} // namespace nimbal::sim

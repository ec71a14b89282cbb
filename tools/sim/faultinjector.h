#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRandomGenerator>

#include <optional>

// Faults the simulator can put on its replies, so that the PC's handling of bad lines can be
// tested: lost replies, bad checksums, replies from another address, late replies, replies that
// arrive in pieces, and an instrument that falls silent.
namespace nimbal::sim {

struct FaultOptions
{
    double dropShare = 0.0;    // share of replies not sent (0-1)
    double corruptShare = 0.0; // share of replies sent with a wrong checksum (0-1)
    QByteArray wrongAddress;   // answer with this address instead of the sensor's own
    int delayMs = 0;           // wait this long before answering
    int splitParts = 1;        // write each reply in this many pieces
    int splitGapMs = 100;      // pause between the pieces
    int silentAfter = -1;      // answer only the first N commands; -1 = always answer
    QList<QByteArray> sensors; // addresses the faults apply to; empty = all sensors
    // Share (0-1) of replies that get the wrong address, the delay and the split, each drawn on
    // its own, so that a faulty sensor can still answer now and then; 1 = every reply.
    double occasionalShare = 1.0;
    // From this moment on the faulty sensors answer nothing (until faultsEnd); invalid = never.
    QDateTime silentFrom;
    // From this moment on no fault applies any more (silence included); invalid = never.
    QDateTime faultsEnd;
};

struct ReplyChunk
{
    int delayMs = 0; // after the previous chunk (or after the command, for the first)
    QByteArray bytes;
};
using ReplyPlan = QList<ReplyChunk>;

class FaultInjector
{
public:
    FaultInjector(const FaultOptions &options, quint64 seed);

    // What to write for `reply` (a reply text without its carriage return) from sensor `address`;
    // called once for every command addressed to a simulated sensor, answered or not, so that
    // "silent after N" counts commands. `note` receives a word on each fault applied. `now` is
    // compared with the options' end of faults; without it the faults never end.
    [[nodiscard]] ReplyPlan plan(const QByteArray &address, const std::optional<QByteArray> &reply, QByteArray *note,
                                 const QDateTime &now = {});

    [[nodiscard]] const FaultOptions &options() const { return m_options; }

private:
    bool affects(const QByteArray &address, const QDateTime &now) const;

    FaultOptions m_options;
    QRandomGenerator m_random;
    int m_commands = 0;
};

} // namespace nimbal::sim

// Reply assembly on the serial line: the bytes of the line cut into batches as the port might
// deliver them. Whatever the cut, every reply handed on is what arrived since the last one (or
// the last command) without its carriage returns, at most 77 characters, handed on once, and
// only when a batch ends with a carriage return; the reply check then marks a reply repeated
// exactly when it equals the text checked before it.
//
// Input: byte 0 gives how many cut bytes follow (1-8); each cut byte in turn gives the length of
// the next batch (1-24), or, at 254, an empty batch and, at 255, a command sent in between (never
// two of those running, so the line always moves on). The rest is the line.
#include "fuzzinput.h"
#include "links/seriallink.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"
#include "targets.h"

#include <vector>

namespace nimbal::fuzz::replyassembly {

using namespace nimbal::protocol;

int fuzzOne(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    std::vector<uint8_t> cuts(size_t(in.byte() % 8 + 1));
    for (uint8_t &cut : cuts)
        cut = in.byte();
    const QByteArrayView line = in.rest();

    links::SerialLink link(links::SerialLinkSettings{}, links::PortMap{});
    std::vector<QByteArray> handedOn;
    int starts = 0;
    QObject::connect(&link, &links::Link::replyReceived, &link,
                     [&](const QByteArray &reply) { handedOn.push_back(reply); });
    QObject::connect(&link, &links::Link::replyStarted, &link, [&] { ++starts; });

    CheckReply check;
    QByteArray sinceLast; // every byte but CR since the last reply or command, uncut
    bool haveChecked = false;
    QByteArray lastChecked;
    qsizetype pos = 0;
    size_t cutIndex = 0;
    bool lastWasSpecial = false;
    while (pos < line.size()) {
        const uint8_t cut = cuts[cutIndex++ % cuts.size()];
        const bool special = cut >= 254 && !lastWasSpecial;
        lastWasSpecial = special;
        if (special && cut == 254) {
            const size_t before = handedOn.size();
            link.onBytesAvailable({});
            FUZZ_CHECK(handedOn.size() == before);
            continue;
        }
        if (special) {
            // A command going out starts a new reply; the port is not open, so nothing is sent.
            (void)link.sendCommand("12345F");
            check.commandSent();
            sinceLast.clear();
            FUZZ_CHECK(link.replyBuffer().isEmpty());
            continue;
        }
        const QByteArrayView batch = line.sliced(pos, std::min<qsizetype>(cut % 24 + 1, line.size() - pos));
        pos += batch.size();

        const size_t before = handedOn.size();
        const int startsBefore = starts;
        link.onBytesAvailable(batch);
        FUZZ_CHECK((starts > startsBefore) == batch.contains(kReplyStart));
        for (char c : batch) {
            if (c != kCarriageReturn)
                sinceLast.append(c);
        }

        const bool endsReply = !batch.isEmpty() && batch.back() == kCarriageReturn;
        FUZZ_CHECK(handedOn.size() - before <= 1);
        if (handedOn.size() == before) {
            FUZZ_CHECK(!endsReply || sinceLast.isEmpty());
            continue;
        }
        FUZZ_CHECK(endsReply);
        const QByteArray &reply = handedOn.back();
        FUZZ_CHECK(!reply.isEmpty());
        FUZZ_CHECK(reply.size() <= kMaxReplyLength);
        FUZZ_CHECK(!reply.contains(kCarriageReturn));
        FUZZ_CHECK(reply == sinceLast.first(std::min<qsizetype>(sinceLast.size(), kMaxReplyLength)));
        sinceLast.clear();

        check.check(reply);
        FUZZ_CHECK(check.isRepeated() == (haveChecked && lastChecked == reply));
        if (!check.isRepeated())
            lastChecked = reply;
        haveChecked = true;
        if (check.isValid())
            FUZZ_CHECK(reply.size() >= kShortestCompleteReply && reply.front() == kReplyStart);
    }
    return 0;
}

} // namespace nimbal::fuzz::replyassembly

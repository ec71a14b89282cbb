// The network file of nimbal-sim: any JSON either is refused with a message naming the file, or
// describes sensors with distinct five-character addresses; each such sensor can be built, and
// whatever texts and numbers its description holds, every answer it gives to the engine's
// commands is a well-formed reply frame of at most 77 characters.
#include "fuzzinput.h"
#include "instrument.h"
#include "networkfile.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"
#include "targets.h"

#include <QSet>

namespace nimbal::fuzz::simnetwork {

namespace {

const QString kFileName = QStringLiteral("network.json");

// Steps whose commands read status, configuration, readings, memory words, texts and sample
// pointers: every kind of reply the simulator builds from a profile.
constexpr int kSteps[] = {1, 50, 51, 76, 77, 78, 79, 180, 183, 184, 190, 200, 295, 299, 300};

void checkAnswers(sim::Instrument &instrument, const QDateTime &now)
{
    protocol::StepParameters parameters;
    parameters.now = now;
    for (int step : kSteps) {
        const QByteArray body = protocol::bodyForStep(step, instrument.address(), parameters);
        FUZZ_CHECK(!body.isEmpty());
        const std::optional<QByteArray> reply = instrument.reply(body, now);
        if (!reply)
            continue;
        FUZZ_CHECK(reply->size() <= protocol::kMaxReplyLength);
        FUZZ_CHECK(!reply->contains(protocol::kCarriageReturn) && !reply->contains('\n'));
        FUZZ_CHECK(protocol::CheckReply::classify(*reply) == protocol::ReplyStatus::Valid);
        FUZZ_CHECK(reply->sliced(1, 5) == instrument.address());
    }
}

} // namespace

int fuzzOne(const uint8_t *data, size_t size)
{
    const sim::NetworkLoad load = sim::parseNetwork(bytesOf(data, size).toByteArray(), kFileName);
    if (!load.error.isEmpty()) {
        FUZZ_CHECK(load.sensors.empty());
        FUZZ_CHECK(load.error.startsWith(kFileName + QStringLiteral(": ")));
        return 0;
    }
    FUZZ_CHECK(!load.sensors.empty());
    QSet<QByteArray> addresses;
    const QDateTime now(QDate(2026, 3, 14), QTime(15, 9, 26));
    for (const sim::SensorProfile &profile : load.sensors) {
        FUZZ_CHECK(profile.address.size() == protocol::kAddressLength);
        FUZZ_CHECK(!addresses.contains(profile.address));
        addresses.insert(profile.address);
        // One instrument at a time: each holds a whole memory image.
        sim::Instrument instrument(profile, 1, now);
        checkAnswers(instrument, now);
    }
    return 0;
}

} // namespace nimbal::fuzz::simnetwork

// The reply check and every field decoder over one reply text, as a sensor (or line noise) could
// send it. Whatever the text, each decoder either refuses it or gives values inside its field's
// range, and a reply the check accepts is exactly the frame its own fields would build.
#include "engine/decoding.h"
#include "fuzzinput.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"
#include "protocol/replylayouts.h"
#include "protocol/samplelayouts.h"
#include "targets.h"

#include "common/numberformat.h"

#include <cmath>

namespace nimbal::fuzz::replyfields {

using namespace nimbal::protocol;

namespace {

// An absent time passes, since a decoder may refuse its field. A present time must be a valid date
// and time in the years 1990 to 2089, with milliseconds equal to kInstrumentMilliseconds.
void checkInstrumentTime(const std::optional<QDateTime> &t)
{
    if (!t)
        return;
    FUZZ_CHECK(t->isValid());
    FUZZ_CHECK(t->date().year() >= 1990 && t->date().year() <= 2089);
    FUZZ_CHECK(t->time().msec() == kInstrumentMilliseconds);
}

void checkReplyCheck(QByteArrayView reply)
{
    // The stateless classify() and the stateful check() must agree on every text.
    const ReplyStatus status = CheckReply::classify(reply);
    CheckReply check;
    // The first check() after commandSent() is a first answer, so it must not count as repeated.
    check.commandSent();
    FUZZ_CHECK(check.check(reply) == status);
    FUZZ_CHECK(!check.isRepeated());
    if (reply.size() < kShortestCompleteReply)
        FUZZ_CHECK(status == ReplyStatus::NotComplete);
    // A valid frame is laid out as the start character, a five-character address at indices 1 to 5
    // and the kind at index 6. The body starts at index 7 and stops two characters before the end.
    // For a 20-byte reply the body is indices 7 to 17.
    if (status == ReplyStatus::Valid) {
        const qsizetype n = reply.size();
        FUZZ_CHECK(reply.front() == kReplyStart);
        // Rebuilding the frame from its own parts must give back the same bytes. Any other text
        // that check() accepted would fail here.
        FUZZ_CHECK(buildReply(reply.sliced(1, 5), reply.at(6), reply.sliced(7, n - 9)) == reply);
        FUZZ_CHECK(check.address() == reply.sliced(1, 5));
        FUZZ_CHECK(check.kind() == reply.at(6));
        // Field positions are 1-based, so position 8 is index 7: the echo is the first four body
        // characters.
        FUZZ_CHECK(check.echo() == textField(reply, 8, 4));
    } else {
        // After any other status, the stateful check must hold no address, kind or echo from the
        // refused text.
        FUZZ_CHECK(check.address().isEmpty() && check.kind() == '\0' && check.echo().isEmpty());
    }
    // The same text again, after a new command, is the instrument answering twice alike.
    check.commandSent();
    FUZZ_CHECK(check.check(reply) == status);
    FUZZ_CHECK(check.isRepeated());
}

// Positions are 1-based: each decoder reads from index position-1. The caller also passes
// positions and lengths that are zero, negative or past the end, and every decoder must refuse
// those or stay in range.
void checkFieldsAt(QByteArrayView reply, int position, int length)
{
    if (const auto value = hexStrict(reply, position, length)) {
        // Only lengths of one to eight digits may decode. The round trip upper-cases the source,
        // so lower-case digits are accepted but are written back in upper case.
        FUZZ_CHECK(length >= 1 && length <= 8);
        // A hexadecimal field reads back as the same digits (upper case) when written again.
        FUZZ_CHECK(hexField(*value, length) == reply.sliced(position - 1, length).toByteArray().toUpper());
    }
    if (const auto value = dec(reply, position, length)) {
        bool ok = false;
        // Qt's own parser reads the same bytes, so dec() may accept only text that toLongLong()
        // parses fully, and must give the same number.
        const qlonglong independent = reply.sliced(position - 1, length).toByteArray().toLongLong(&ok);
        FUZZ_CHECK(ok && independent == *value);
    }
    if (const auto value = decimalReal(reply, position, length))
        FUZZ_CHECK(std::isfinite(*value));
    const QByteArray text = textField(reply, position, length);
    // A negative length must give an empty text.
    FUZZ_CHECK(text.size() <= std::max(length, 0));
    checkInstrumentTime(decodeStartTime(reply, position));
    checkInstrumentTime(decodeServiceTime(reply, position));
}

void checkLayouts(QByteArrayView reply)
{
    // Each layout decoder is tried on the same reply. Whatever a decoder accepts must fit its
    // field widths: 8 bits for run number and time step, 16 bits for flags and words.
    if (const auto status = decodeStatusReply(reply)) {
        FUZZ_CHECK(reply.size() >= kStatusReplyLength);
        FUZZ_CHECK(status->runNumber <= 0xFF && status->timeStep <= 0xFF && status->flags16 <= 0xFFFF);
        FUZZ_CHECK(status->otherBits.size() == 16);
        // The mode character is the fourteenth of the sixteen other bits.
        FUZZ_CHECK(status->modeCharacter == status->otherBits.at(13));
        const QString otherBits = QString::fromLatin1(status->otherBits);
        (void)engine::instrumentSampling(otherBits);
        const QString current = QStringLiteral("Workplace Mode");
        const QString mode = engine::modeTextFor(QChar::fromLatin1(status->modeCharacter), current);
        FUZZ_CHECK(!mode.isEmpty());
    }
    if (const auto bits = decodeOtherBits(reply))
        FUZZ_CHECK(bits->size() == 16);
    if (const auto run = decodeRunNumber(reply))
        FUZZ_CHECK(*run <= 0xFF);
    // The labels stay empty unless this same reply also decodes as configuration labels, so
    // formatNumber also gets empty unit strings.
    std::array<QString, 4> labels;
    if (const auto decoded = decodeConfigurationLabels(reply)) {
        for (int i = 0; i < 4; ++i) {
            FUZZ_CHECK(decoded->at(i).size() == 16);
            labels[i] = QString::fromLatin1(decoded->at(i));
        }
    }
    if (const auto readings = decodeReadingsReply(reply)) {
        FUZZ_CHECK(readings->statusCharacters.size() == 4);
        // The instrument's unit strings (16 characters, the first 8 a format picture) come from
        // configuration replies; every reading is shown through them.
        for (int i = 0; i < 8; ++i) {
            FUZZ_CHECK(readings->readings[i] <= 0xFFFF && readings->averages[i] <= 0xFFFF);
            // Channels i and i+4 share label i%4; for example, channels 1 and 5 both use label 1.
            const QString &unit = labels[size_t(i % 4)];
            // Dividing the difference by 7 gives fractions and negative values: a reading of 3
            // with an average of 10 gives -1.0.
            const double value = (double(readings->readings[i]) - double(readings->averages[i])) / 7.0;
            (void)formatNumber(value, unit);
            (void)formatNumber(value, QStringView(unit).left(8));
        }
    }
    if (const auto words = decodeMemoryWordsReply(reply)) {
        for (int i = 0; i < kWordsPerRead; ++i) {
            FUZZ_CHECK(words->words[i] <= 0xFFFF);
            // A word marked invalid must read as zero.
            FUZZ_CHECK(words->wordValid[i] || words->words[i] == 0);
        }
    }
    checkInstrumentTime(decodeServiceDateWords(reply));
    if (const auto step = decodeTimeStepWords(reply))
        FUZZ_CHECK(*step <= 0xFF);
    if (const auto text = decodeTextReply(reply))
        FUZZ_CHECK(text->first.size() == 16 && text->second.size() == 16);
    if (const auto pointer = decodeSamplePointer(reply))
        FUZZ_CHECK(*pointer <= 0xFFFF);
    if (const auto reals = decodeConfigurationReals(reply)) {
        for (double r : *reals)
            FUZZ_CHECK(std::isfinite(r));
    }
    if (const auto last = decodeConfigurationFlagsAndReals(reply)) {
        for (double r : last->reals)
            FUZZ_CHECK(std::isfinite(r));
    }
    if (const auto start = decodeSampleStartBlock(reply)) {
        checkInstrumentTime(start->start);
        FUZZ_CHECK(start->flags16 <= 0xFFFF && start->optionWord <= 0xFFFF && start->timeStep <= 0xFF);
    }
    if (const auto end = decodeSampleEndBlock(reply)) {
        checkInstrumentTime(end->stop);
        FUZZ_CHECK(end->endAddress <= 0xFFFF);
    }
}

} // namespace

int fuzzOne(const uint8_t *data, size_t size)
{
    const QByteArrayView reply = bytesOf(data, size);
    checkReplyCheck(reply);
    checkLayouts(reply);
    // Field positions and lengths the layouts never use, including those outside the text.
    const int last = int(std::min<qsizetype>(reply.size(), 100)) + 2;
    for (int position = -1; position <= last; ++position)
        checkFieldsAt(reply, position, (position + 11) % 11 - 1);
    return 0;
}

} // namespace nimbal::fuzz::replyfields

/*
 * Turns the instrument's status, description and alarm replies into scan and setup record fields,
 * and scales raw readings with the setup record's reals. The fields of the real blocks and the
 * labels are found by their position in the setup table's stored order, and each list is built
 * once and cached. The scan-record writers only put the cursor into edit and leave posting to the
 * engine. The label and real writers post the setup record themselves and drop the edit when that
 * post fails.
 */
#include "engine/decoding.h"

#include "common/numberformat.h"
#include "protocol/fields.h"
#include "protocol/replylayouts.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/tables.h"

#include <cmath>

namespace nimbal::engine {

namespace {

// Field names of the setup table from `first` on, `count` of them, in stored order.
QStringList storedFieldsFrom(const QString &first, int count)
{
    const store::TableDef &def = store::setupTable();
    const int start = def.fieldIndex(first);
    QStringList names;
    // An unknown `first` gives an empty list. The table's end can also cut the list short, so
    // callers index with range checks rather than trusting `count`.
    for (int i = 0; i < count && start >= 0 && start + i < def.fields.size(); ++i)
        names << def.fields.at(start + i).name;
    return names;
}

const QStringList &channelRealFields()
{
    // The list is built on the first call and reused afterwards, so channelRealField(17) is always
    // the 17th stored field counting from "Scale 1".
    static const QStringList fields = storedFieldsFrom(QStringLiteral("Scale 1"), 24);
    return fields;
}

const QStringList &statusRealFields()
{
    static const QStringList fields = storedFieldsFrom(QStringLiteral("HouseScale 1"), 8);
    return fields;
}

// The 68 description labels, in the order the instrument's memory holds them (Sensor Name at
// step 200 ... Error 8 at step 184); the setup table stores them in the same order.
const QStringList &labelFields()
{
    // The description has 17 chunks (steps 200 down to 184) of four labels each, which makes the
    // 68 fields.
    static const QStringList fields = storedFieldsFrom(QStringLiteral("Sensor Name"), 68);
    return fields;
}

QString numbered(const char *stem, int n)
{
    return QLatin1String(stem) + QString::number(n);
}

void ensureEditing(store::Cursor &cursor)
{
    // Only a browsing cursor is switched to edit. A cursor already in edit keeps its pending
    // values, so several decoders can add to one edit before the engine posts it.
    if (cursor.state() == store::Cursor::State::Browse)
        cursor.edit();
}

// The step is asked again after a failed post, so dropping the values loses nothing; keeping the
// edit would keep a setup record that was removed meanwhile on show as the sensor's own.
bool postOrDrop(store::Cursor &cursor)
{
    if (cursor.post())
        return true;
    cursor.cancel();
    return false;
}

QChar characterAt(const QString &text, int position)
{
    // Positions are 1-based: characterAt("abc", 1) is 'a', and both 0 and 4 give a null QChar.
    return position >= 1 && position <= text.size() ? text.at(position - 1) : QChar();
}

} // namespace

QString channelRealField(int position)
{
    return position >= 1 && position <= channelRealFields().size() ? channelRealFields().at(position - 1) : QString();
}

QString statusRealField(int position)
{
    return position >= 1 && position <= statusRealFields().size() ? statusRealFields().at(position - 1) : QString();
}

QString channelScaleField(int channel)
{
    return channel >= 1 && channel <= 8 ? channelRealField(channel) : QString();
}
QString channelAltScaleField(int channel)
{
    // For example, channel 3's alternative scale sits at position 11; channels outside 1-8 give an
    // empty field name.
    return channel >= 1 && channel <= 8 ? channelRealField(8 + channel) : QString();
}
QString channelOffsetField(int channel)
{
    return channel >= 1 && channel <= 8 ? channelRealField(16 + channel) : QString();
}
QString statusScaleField(int reading)
{
    return reading >= 1 && reading <= 4 ? statusRealField(reading) : QString();
}
QString statusOffsetField(int reading)
{
    return reading >= 1 && reading <= 4 ? statusRealField(4 + reading) : QString();
}

void storeFlagWord(store::Cursor &scan, quint16 flags)
{
    // All 16 FLAG fields are written, so a bit that is clear in `flags` clears its field too.
    for (int bit = 0; bit < 16; ++bit)
        scan.setValue(store::field::flag(bit), bool(flags & (1u << bit)));
}

quint16 scanFlagWord(const store::Cursor &scan)
{
    quint16 word = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (scan.boolValue(store::field::flag(bit)))
            word |= quint16(1u << bit);
    }
    return word;
}

bool channelActive(quint16 flags, int channel)
{
    // Channel 1 is bit 0 and channel 8 is bit 7.
    return channel >= 1 && channel <= 8 && (flags & (1u << (channel - 1)));
}

bool channelAlternative(quint16 flags, int channel)
{
    // Channel 1 is bit 8 and channel 4 is bit 11; channels 5-8 are always false.
    return channel >= 1 && channel <= 4 && (flags & (1u << (channel + 7)));
}

bool instrumentSampling(QStringView otherBits)
{
    // The two hex characters from position 7 form a byte, and mask 0x08 tests its bit 3: 0x0C
    // counts as sampling, 0x04 does not.
    return protocol::hex2(otherBits.toLatin1(), 7) & 0x08;
}

QString modeTextFor(QChar modeDigit, const QString &current)
{
    switch (modeDigit.unicode()) {
    case u'0':
        return QStringLiteral("Environmental Mode");
    case u'1':
        return QStringLiteral("Workplace Mode");
    case u'2':
        return QStringLiteral("Difference Mode");
    default:
        return current;
    }
}

// ---- scaling ----------------------------------------------------------------------------------

ChannelScaling ChannelScaling::read(const store::Cursor &scan, const store::Cursor &setup)
{
    ChannelScaling s;
    s.flags = scanFlagWord(scan);
    for (int n = 1; n <= 8; ++n) {
        const bool alternative = channelAlternative(s.flags, n);
        // One flag bit picks both the scale and the unit string, so they always match. Offsets are
        // the same in either units. Channels 5-8 never take the alternative.
        s.scale[n - 1] = setup.realValue(alternative ? channelAltScaleField(n) : channelScaleField(n));
        s.offset[n - 1] = setup.realValue(channelOffsetField(n));
        s.unitString[n - 1] = setup.text(numbered(alternative ? "Alt Units " : "Units ", n));
    }
    for (int n = 1; n <= 4; ++n) {
        s.statusScale[n - 1] = setup.realValue(statusScaleField(n));
        s.statusOffset[n - 1] = setup.realValue(statusOffsetField(n));
        s.statusPicture[n - 1] = setup.text(numbered("HouseUnits ", n));
    }
    return s;
}

double ChannelScaling::value(int channel, double raw) const
{
    if (channel < 1 || channel > 8)
        return 0.0;
    // For example, raw 512 with offset 12 and scale 0.1 gives (512 - 12) * 0.1 = 50.
    return (raw - offset[channel - 1]) * scale[channel - 1];
}

QString ChannelScaling::text(int channel, double raw) const
{
    if (channel < 1 || channel > 8)
        return {};
    return formatNumber(value(channel, raw), unitString[channel - 1]);
}

QString ChannelScaling::seriesText(int channel, double raw) const
{
    if (channel < 1 || channel > 8)
        return {};
    // Only the first eight characters of the unit string reach formatNumber; a shorter string is
    // used whole.
    return formatNumber(value(channel, raw), QStringView(unitString[channel - 1]).left(8));
}

double ChannelScaling::statusValue(int reading, double raw) const
{
    if (reading < 1 || reading > 4)
        return 0.0;
    return (raw - statusOffset[reading - 1]) * statusScale[reading - 1];
}

QString ChannelScaling::statusText(int reading, double raw) const
{
    if (reading < 1 || reading > 4)
        return {};
    return formatNumber(statusValue(reading, raw), statusPicture[reading - 1]);
}

double channelValue(const store::Cursor &scan, const store::Cursor &setup, double raw, int channel)
{
    // This reads every scaling field for a single value; callers scaling many values can call
    // ChannelScaling::read once and reuse the result.
    return ChannelScaling::read(scan, setup).value(channel, raw);
}

double statusValue(const store::Cursor &setup, double raw, int reading)
{
    if (reading < 1 || reading > 4)
        return 0.0;
    // This needs no scan record, because status readings have no alternative units and so no flag
    // bits to consult.
    return (raw - setup.realValue(statusOffsetField(reading))) * setup.realValue(statusScaleField(reading));
}

// ---- replies ----------------------------------------------------------------------------------

StatusDecode decodeStatus(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup, QByteArrayView reply)
{
    StatusDecode result;
    // Run number and storage interval are strict; neither is written unless both convert.
    const auto status = protocol::decodeStatusReply(reply);
    // When the strict fields fail, the scan record is not even put into edit.
    if (!status)
        return result;

    ensureEditing(scan);
    scan.setValue(QStringLiteral("RUNNUM"), int(status->runNumber));
    scan.setValue(QStringLiteral("TimeStep"), int(status->timeStep));

    const QString currentOtherBits = scan.text(store::field::OtherBits);
    // Character 14 is read before Other Bits is overwritten, so modeChanged compares the new mode
    // character with the one the record held.
    const QChar currentMode = characterAt(currentOtherBits, 14);
    result.modeChanged = QChar::fromLatin1(status->modeCharacter) != currentMode;
    // The mode text follows the digit the record held before this reply.
    const QString sensor = scan.text(store::field::SensorHandle).left(6);
    // The text comes from the old digit, so after a mode change it shows the new mode only from
    // the next reply on. A non-digit character keeps the sensor's present text. The key is the
    // first six characters of the handle.
    ctx.modeTexts.insert(sensor, modeTextFor(currentMode, ctx.modeTextOf(sensor)));

    const QString otherBits = QString::fromLatin1(status->otherBits);
    scan.setValue(store::field::OtherBits, otherBits);
    scan.setValue(QStringLiteral("Flags16"), int(status->flags16));
    scan.setValue(QStringLiteral("Connected"), true);
    storeFlagWord(scan, quint16(status->flags16));

    // A record marked Sampling clears both offline bits. Otherwise the instrument's own sampling
    // bit sets CONTROL4 and leaves CONTROL5 as it was. With neither, both bits are cleared.
    if (scan.boolValue(QStringLiteral("Sampling"))) {
        scan.setValue(QStringLiteral("CONTROL4"), false);
        scan.setValue(QStringLiteral("CONTROL5"), false);
    } else if (instrumentSampling(otherBits)) {
        scan.setValue(QStringLiteral("CONTROL4"), true); // an offline sample is under way
    } else {
        scan.setValue(QStringLiteral("CONTROL4"), false);
        scan.setValue(QStringLiteral("CONTROL5"), false);
    }
    if (ctx.stamp)
        ctx.stamp();

    // While the offline readings view is selected, Latest holds readings, not status values.
    if (!scan.boolValue(QStringLiteral("CONTROL5"))) {
        // A missing status reading returns before Latest is touched, with ok still false. The run
        // number, Other Bits, flags and CONTROL bits already set stay in the edit.
        for (const auto &reading : status->statusReadings) {
            if (!reading)
                return result;
        }
        const ChannelScaling scaling = ChannelScaling::read(scan, setup);
        for (int n = 1; n <= 4; ++n)
            scan.setValue(numbered("Latest ", n), scaling.statusText(n, double(*status->statusReadings[n - 1])));
        // Latest 5-8 are blanked only when New Command is 0; otherwise they keep their values.
        if (scan.intValue(QStringLiteral("New Command")) == 0) {
            for (int n = 5; n <= 8; ++n)
                scan.setValue(numbered("Latest ", n), QString());
        }
    }
    result.ok = true;
    return result;
}

QString storedLabel(const QString &label)
{
    // Older instruments call the heading channel "Wind Direction"; the rest of the program
    // (alerts, rose) looks for "Wind Heading".
    if (label == QLatin1String("Wind Direction  "))
        return QStringLiteral("Wind Heading    ");
    return label;
}

bool storeLabels(store::Cursor &setup, QByteArrayView reply, int step)
{
    if (step < 184 || step > 200)
        return false;
    const auto labels = protocol::decodeConfigurationLabels(reply);
    if (!labels)
        return false;
    ensureEditing(setup);
    // Clearing Have Settings at the first chunk marks the description incomplete until step 180
    // sets it again.
    if (step == 200)
        setup.setValue(QStringLiteral("Have Settings"), false);
    // Step 200 fills label fields 0-3, step 199 fields 4-7, and step 184 fields 64-67.
    const int first = 4 * (200 - step);
    for (int i = 0; i < 4; ++i)
        setup.setValue(labelFields().at(first + i), storedLabel(QString::fromLatin1((*labels)[i])));
    // Each chunk is posted on its own, so the labels already read stay stored if a later chunk
    // fails.
    return postOrDrop(setup);
}

bool storeReals(store::Cursor &setup, QByteArrayView reply, int step)
{
    if (step < 180 || step > 183)
        return false;
    // The last chunk has its own layout: the eight status reals followed by eight flag values.
    if (step == 180) {
        const auto chunk = protocol::decodeConfigurationFlagsAndReals(reply);
        // Every real is checked for finiteness before the first write, so a failing chunk leaves
        // the record untouched.
        if (!chunk || !std::all_of(chunk->reals.begin(), chunk->reals.end(), [](double v) { return std::isfinite(v); }))
            return false;
        ensureEditing(setup);
        for (int n = 1; n <= 8; ++n)
            setup.setValue(statusRealField(n), chunk->reals[n - 1]);
        for (int n = 1; n <= 4; ++n) {
            // Flags 0-3 go to AlmFac 1-4 and flags 4-7 to CalFac 1-4.
            setup.setValue(numbered("AlmFac ", n), chunk->flags[n - 1]);
            setup.setValue(numbered("CalFac ", n), chunk->flags[n + 3]);
        }
        setup.setValue(QStringLiteral("Have Settings"), true);
        return postOrDrop(setup);
    }
    const auto reals = protocol::decodeConfigurationReals(reply);
    if (!reals || !std::all_of(reals->begin(), reals->end(), [](double v) { return std::isfinite(v); }))
        return false;
    ensureEditing(setup);
    // For example, step 182 gives first = 8 * 1 + 1 = 9, which fills positions 9-16, the
    // alternative scales.
    const int first = 8 * (183 - step) + 1; // 183: 1-8, 182: 9-16, 181: 17-24
    for (int i = 0; i < 8; ++i)
        setup.setValue(channelRealField(first + i), (*reals)[i]);
    return postOrDrop(setup);
}

std::optional<QByteArray> decodeAlarmBlock(store::Cursor &scan, QByteArrayView reply)
{
    // A short reply writes nothing and does not put the cursor into edit.
    if (reply.size() < protocol::kTextReplyLength)
        return std::nullopt;
    ensureEditing(scan);
    for (int n = 1; n <= 4; ++n) {
        // Each factor is a four-digit decimal of hundredths at positions 28, 32, 36 and 40: "0125"
        // gives 1.25. A zero, or a field that does not convert, gives 1.0.
        const auto hundredths = protocol::dec(reply, 28 + 4 * (n - 1), 4);
        const double factor = hundredths && *hundredths != 0 ? *hundredths * 0.01 : 1.0;
        scan.setValue(numbered("Calibration ", n), factor);
    }
    // The alarm block is the 16 characters from position 12, handed back unchanged.
    return protocol::textField(reply, 12, 16);
}

void storeReadingStatus(store::Cursor &scan, QByteArrayView reply)
{
    // A reply too short to carry all four characters gives only those it has.
    const QString status = QString::fromLatin1(protocol::textField(reply, 8, 4));
    if (status.isEmpty())
        return;
    ensureEditing(scan);
    QString otherBits = scan.text(store::field::OtherBits);
    // Other Bits is padded with spaces so the status always lands at characters 3 onward: "AB"
    // with status "1234" becomes "AB1234". The edit is left for the engine to post.
    if (otherBits.size() < 2 + status.size())
        otherBits = otherBits.leftJustified(2 + status.size(), u' ');
    otherBits.replace(2, status.size(), status);
    scan.setValue(store::field::OtherBits, otherBits);
}

} // namespace nimbal::engine

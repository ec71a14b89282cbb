/*
 * Parses a Trevik comma-separated export into a TrevikSheet with one column per channel and one
 * step per time stamp, and supplies the label, unit and instrument-number helpers the import uses.
 * readTrevikFile gets the bytes, by mapping the file or reading it whole, and passes them to
 * readTrevik. readTrevik first buffers up to ten records to find the channel count and the
 * instrument, replays them, then streams the rest. While streaming it checks each data line's
 * label against the first step's labels and polls the cancel flag. The outcome and the kept sheet
 * are decided only after the last record.
 */
#include "exchange/trevikfile.h"

#include "common/daynumber.h"
#include "common/legacytext.h"
#include "exchange/csvreader.h"

#include <QDir>
#include <QFile>

#include <array>

namespace nimbal::exchange {

namespace {

// Trevik exports come in UTF-8 or in the Windows code page (a degree sign as one byte).
QString textOf(QByteArrayView bytes)
{
    return utf8OrLatin1(bytes);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters 2 to 5 are four digits, not all zero.
bool hasInstrumentDigits(const QString &text)
{
    // Fewer than five characters cannot hold a letter plus four digits, and this check also keeps
    // at() in range.
    if (text.size() < 5)
        return false;
    bool nonZero = false;
    for (int i = 1; i <= 4; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return false;
        // One non-zero digit is enough: "T0001" passes, "T0000" does not.
        nonZero = nonZero || c != u'0';
    }
    return nonZero;
}

// A data line starts with a four-digit year; headings, blank lines and trailing text do not.
bool startsWithYear(QByteArrayView field0)
{
    return field0.size() >= 4 && isAsciiDigit(field0[0]) && isAsciiDigit(field0[1]) && isAsciiDigit(field0[2])
           && isAsciiDigit(field0[3]);
}

int digitsAt(QByteArrayView text, qsizetype from, qsizetype count, bool *ok)
{
    // Reads count decimal digits starting at from; running past the end or meeting a non-digit
    // clears *ok and yields 0, and *ok is never set back to true.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (i >= text.size() || !isAsciiDigit(text[i])) {
            *ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Year in characters 1-4, month 6-7, day 9-10, time hh:nn:ss in 12-19; separators are free.
StepTime readTimeStamp(QByteArrayView field)
{
    bool ok = true;
    const int year = digitsAt(field, 0, 4, &ok), month = digitsAt(field, 5, 2, &ok), day = digitsAt(field, 8, 2, &ok);
    const int hour = digitsAt(field, 11, 2, &ok), minute = digitsAt(field, 14, 2, &ok),
              second = digitsAt(field, 17, 2, &ok);
    // Every digitsAt call shares ok, so one short or non-digit part fails the whole stamp.
    if (!ok)
        return kNoStepTime;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits that form an impossible value, such as month 13 or hour 24, still give an invalid
    // QDate or QTime and so no step time.
    if (!date.isValid() || !time.isValid())
        return kNoStepTime;
    return stepTimeOf(naiveDateTime(date, time));
}

QByteArrayView fieldAt(const std::vector<QByteArrayView> &fields, size_t i)
{
    // A missing field reads as an empty view, so a short line gives an empty label, reading or
    // unit instead of an out-of-range access.
    return i < fields.size() ? fields[i] : QByteArrayView();
}

constexpr int kMaxChannels = 8;
// Enough records to find the channel count: the heading and nine data lines.
constexpr qsizetype kProbeRecords = kMaxChannels + 2;

} // namespace

Recognised recogniseQuantity(const QString &label)
{
    struct Rule
    {
        const char16_t *key;
        const char16_t *quantity;
        const char16_t *format;
    };
    // Keys match as substrings in this order, so order settles overlaps: "PM10" also contains
    // "PM1" and gets "PM10 particles" only because its rule comes first.
    static constexpr std::array<Rule, 13> rules{{
        {u"TSP", u"Total Particles", u"####0.0"},
        {u"Inhalable", u"Inhalable", u"####0.0"},
        {u"PM10", u"PM10 particles", u"####0.0"},
        {u"Thoracic", u"Thoracic", u"####0.0"},
        {u"PM2.5", u"PM2.5 particles", u"###0.00"},
        {u"Respirable", u"Respirable", u"###0.00"},
        {u"PM2 particles", u"PM2 particles", u"###0.00"},
        {u"PM1", u"PM1 particles", u"###0.00"},
        {u"Rainfall", u"Rainfall", u"####0.0"},
        {u"Rel. Humidity", u"Humidity", u"####0.0"},
        {u"Amb Temp", u"Temperature", u"####0.0"},
        {u"W/SPD", u"Wind Speed", u"####0.0"},
        {u"W/DIR", u"Wind Direction", u"######0"},
    }};
    for (const Rule &rule : rules) {
        if (label.contains(QStringView(rule.key)))
            return {QString::fromUtf16(rule.quantity), QString::fromUtf16(rule.format)};
    }
    // An unrecognised label becomes its own quantity, with the format most rules use.
    return {label, QStringLiteral("####0.0")};
}

QString storedUnit(const QString &fileUnit)
{
    if (fileUnit == u"ug/m3")
        return QStringLiteral("ug/m^3");
    if (fileUnit == u"Degrees")
        return QStringLiteral("degrees");
    if (fileUnit == u"m/s")
        return QStringLiteral("mtr/sec");
    if (fileUnit == u"%")
        return QStringLiteral("% RH");
    // The degree sign is built from code point 0xB0, so the match does not depend on the source
    // file's encoding.
    if (fileUnit == QString(QChar(0xB0)) + u'C')
        return QStringLiteral("Celsius");
    return fileUnit;
}

QString instrumentFromLabel(const QString &label)
{
    if (label.isEmpty() || !isAsciiLetter(label.at(0)) || !hasInstrumentDigits(label))
        return {};
    // Keeps the letter and four digits and adds "a": a label "T1128 PM10" gives "T1128a".
    return label.left(5) + u'a';
}

bool isInstrumentNumber(const QString &text)
{
    if (text.size() != 6 || !isAsciiLetter(text.at(0)) || !hasInstrumentDigits(text))
        return false;
    const QChar last = text.at(5);
    // "O2797a" passes; a five-character "O2797" fails the size check.
    return isAsciiLetter(last) || (last >= u'0' && last <= u'9');
}

std::optional<QChar> prefixLetter(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Upper-casing first lets "s" give "S"; anything outside A-Z after upper-casing is refused.
    const QChar c = text.at(0).toUpper();
    if (c < u'A' || c > u'Z')
        return std::nullopt;
    return c;
}

QString TrevikLoad::adviceText() const
{
    switch (outcome) {
    case Outcome::Loaded:
        return advice::MatchColumns;
    case Outcome::Cancelled:
        return advice::Cancelled;
    case Outcome::NotEnoughData:
        return advice::NotEnoughData;
    case Outcome::BadFormat:
        return advice::BadFormat;
    case Outcome::Unreadable:
        // Unreadable has no fixed advice; the text is the open or read error that readTrevikFile
        // put in detail.
        return detail;
    }
    return detail;
}

TrevikLoad readTrevik(QByteArrayView data, const LoadControl &control)
{
    TrevikLoad load;
    CsvReader reader(data);
    std::vector<QByteArrayView> fields;

    // The channel count comes from the lines as loaded, before any is dropped: it grows until a
    // line repeats the first line's label, or reaches 8 or (lines - 2). Ten lines settle it.
    std::vector<std::vector<QByteArray>> probe;
    // The probe keeps its own copies of the fields, so the replay below does not rely on views
    // from earlier next calls.
    while (qsizetype(probe.size()) < kProbeRecords && reader.next(fields)) {
        std::vector<QByteArray> copy;
        for (QByteArrayView f : fields)
            copy.emplace_back(f.toByteArray());
        probe.push_back(std::move(copy));
    }
    const auto probeField = [&](size_t line, size_t i) -> QByteArrayView {
        return i < probe[line].size() ? QByteArrayView(probe[line][i]) : QByteArrayView();
    };
    // When records remain after ten, the count is taken as eleven, which already makes the limit
    // min(8, 11 - 2) = 8.
    const qsizetype loadedLines = reader.atEnd() ? qsizetype(probe.size()) : kProbeRecords + 1;
    int channels = 0;
    // A heading plus at most one data line leaves channels at 0 and the instrument empty.
    if (loadedLines > 2) {
        const QString label1 = textOf(probeField(1, 1));
        load.instrument = instrumentFromLabel(label1);
        // Without an instrument number at the start of the first label, the fifth field of the
        // first data line is taken as the instrument.
        if (load.instrument.isEmpty())
            load.instrument = textOf(probeField(1, 4));
        const qsizetype limit = std::min<qsizetype>(kMaxChannels, loadedLines - 2);
        channels = 1;
        while (channels < limit && probeField(size_t(channels) + 1, 1) != probeField(1, 1))
            ++channels;
    }

    TrevikSheet &sheet = load.sheet;
    QList<TrevikColumn> columns;
    std::vector<QByteArray> firstLabels;
    if (channels >= 1) {
        for (int i = 0; i < channels; ++i)
            columns << TrevikColumn{};
        sheet.setColumns(columns);
        sheet.reserve(data.size() / 40 / channels, data.size() / 10);
    }
    qsizetype kept = 0;
    bool badLabel = false;

    // Every line after the heading whose first field starts with a year is a data line; its
    // label must be the one its channel had in the first step.
    const auto takeLine = [&](const std::vector<QByteArrayView> &line) {
        if (!startsWithYear(fieldAt(line, 0)))
            return;
        const int channel = int(kept % channels);
        const QByteArrayView label = fieldAt(line, 1);
        // The first step's lines set each column's label, quantity, format and unit; later steps
        // are only compared with those labels.
        if (kept < channels) {
            firstLabels.emplace_back(label.toByteArray());
            TrevikColumn &c = sheet.column(channel);
            c.label = textOf(label);
            const Recognised r = recogniseQuantity(c.label);
            c.quantity = r.quantity;
            c.format = r.format;
            c.unit = storedUnit(textOf(fieldAt(line, 3)));
        } else if (label != QByteArrayView(firstLabels[size_t(channel)])) {
            badLabel = true;
        }
        // Only the channel-0 line opens a step, so the other channels' time stamps are not read.
        if (channel == 0)
            sheet.addStep(readTimeStamp(fieldAt(line, 0)));
        sheet.appendReading(fieldAt(line, 2));
        ++kept;
    };

    // At least 1, so the progress share never divides by zero on empty data.
    const qsizetype total = std::max<qsizetype>(data.size(), 1);
    bool cancelled = false;
    qsizetype records = 0;
    const auto handle = [&](const std::vector<QByteArrayView> &line) {
        // The first record overall is the heading; with no channels, no line is taken and kept
        // stays 0.
        if (records++ == 0 || channels < 1)
            return; // the heading
        takeLine(line);
    };
    for (const std::vector<QByteArray> &line : probe) {
        fields.clear();
        for (const QByteArray &f : line)
            fields.emplace_back(f);
        handle(fields);
    }
    // A bad label stops further reading, but the probe lines have all been handled by then.
    while (!badLabel && reader.next(fields)) {
        handle(fields);
        // Cancel and progress are checked once every 4096 records.
        if ((records & 0xFFF) == 0) {
            if (control.cancel && control.cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
            if (control.progress)
                control.progress(int(reader.position() * 1000 / total));
        }
    }
    // A last check after reading ends catches a cancel raised since the last periodic one.
    if (!cancelled && control.cancel && control.cancel->load())
        cancelled = true;

    // Heading plus kept data lines; lines not starting with a year are not counted.
    const qsizetype lines = kept + 1;
    if (cancelled) {
        load.outcome = TrevikLoad::Outcome::Cancelled;
    } else if (lines <= 2) {
        load.outcome = TrevikLoad::Outcome::NotEnoughData;
    } else if (badLabel || channels < 1 || channels > kMaxChannels || (lines - 1) % channels != 0) {
        load.outcome = TrevikLoad::Outcome::BadFormat;
        if (badLabel)
            load.detail = QStringLiteral("line %1 does not repeat the channel labels of the first time step")
                              .arg(reader.recordLine());
    } else {
        load.outcome = TrevikLoad::Outcome::Loaded;
    }
    // A cancelled load keeps what was read, trimmed to whole steps, if at least one full step was
    // taken; refused files return an empty sheet.
    if (load.outcome == TrevikLoad::Outcome::Loaded || load.outcome == TrevikLoad::Outcome::Cancelled) {
        if (channels >= 1 && kept >= channels) {
            sheet.trimToWholeSteps();
            sheet.arrangeByHeadings();
        } else {
            sheet = TrevikSheet();
        }
    } else {
        sheet = TrevikSheet();
    }
    if (control.progress)
        control.progress(1000);
    return load;
}

TrevikLoad readTrevikFile(const QString &path, const LoadControl &control)
{
    QFile file(path);
    // An unopenable file returns the default outcome, Unreadable, with the error text in detail.
    if (!file.open(QIODevice::ReadOnly)) {
        TrevikLoad load;
        load.detail = QStringLiteral("Couldn't read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return load;
    }
    if (file.size() == 0)
        return readTrevik(QByteArrayView(), control);
    // A mapped file is read straight from the page cache, so even a very large export is not
    // copied before it is parsed.
    if (uchar *mapped = file.map(0, file.size())) {
        TrevikLoad load = readTrevik(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()), control);
        // Unmapped only after readTrevik returns, since the parser reads the mapped bytes
        // directly.
        file.unmap(mapped);
        return load;
    }
    // When mapping fails, the whole file is read into memory; a read error is reported like an
    // open error.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        TrevikLoad load;
        load.detail = QStringLiteral("Couldn't read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return load;
    }
    return readTrevik(bytes, control);
}

} // namespace nimbal::exchange

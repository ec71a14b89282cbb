/*
 * Holds a loaded Trevik file as a grid of readings and converts step time stamps to and from text.
 * Readings are appended as raw bytes to one block, and m_readingStart marks where each cell
 * begins. Cells are numbered step-major in source column order, while m_order maps shown positions
 * to source columns, so moving a column never moves data. Grid edits go into m_edited and win over
 * the bytes whenever a reading is read. The reader must call setColumns before reserve, addStep
 * and appendReading, since all cell arithmetic uses the column count.
 */
#include "exchange/treviksheet.h"

#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "common/legacytext.h"

namespace nimbal::exchange {

namespace {

// Milliseconds in one day; a StepTime is the Julian day times this plus the milliseconds into that
// day.
constexpr qint64 kMsPerDay = 86'400'000;

// Parses `count` decimal digits starting at `from`; a position past the end reads as a null
// character and fails like any non-digit. On failure it clears *ok and returns 0, but it never
// sets *ok to true, so one flag can collect the result of several calls.
int readDigits(QStringView text, qsizetype from, qsizetype count, bool *ok)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar();
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

const QStringList &canonicalQuantities()
{
    static const QStringList list{QStringLiteral("Total Particles"), QStringLiteral("PM10 particles"),
                                  QStringLiteral("PM2.5 particles"), QStringLiteral("PM1 particles"),
                                  QStringLiteral("Thoracic"),        QStringLiteral("Inhalable"),
                                  QStringLiteral("Respirable"),      QStringLiteral("PM2 particles"),
                                  QStringLiteral("Rainfall"),        QStringLiteral("Temperature"),
                                  QStringLiteral("Humidity"),        QStringLiteral("Wind Speed"),
                                  QStringLiteral("Wind Direction")};
    return list;
}

const QStringList &dropDownQuantities()
{
    static const QStringList list{QStringLiteral("Total Particles"), QStringLiteral("PM10 particles"),
                                  QStringLiteral("PM2.5 particles"), QStringLiteral("PM1 particles"),
                                  QStringLiteral("Temperature"),     QStringLiteral("Humidity"),
                                  QStringLiteral("Wind Speed"),      QStringLiteral("Wind Direction"),
                                  QStringLiteral("Rainfall"),        QStringLiteral("Inhalable"),
                                  QStringLiteral("Thoracic"),        QStringLiteral("Respirable"),
                                  QStringLiteral("PM2 particles")};
    return list;
}

StepTime stepTimeOf(const QDateTime &naive)
{
    if (!naive.isValid())
        return kNoStepTime;
    // Example: noon on Julian day 2451545 gives 2451545 * 86400000 + 43200000.
    return naive.date().toJulianDay() * kMsPerDay + naive.time().msecsSinceStartOfDay();
}

QDateTime dateTimeOfStep(StepTime time)
{
    if (time == kNoStepTime)
        return {};
    // Floor division, so times before Julian day 0 still leave a non-negative time of day: time -1
    // gives day -1 and 86399999 ms.
    const qint64 day = time >= 0 ? time / kMsPerDay : -((-time + kMsPerDay - 1) / kMsPerDay);
    return naiveDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(time - day * kMsPerDay)));
}

QString stepTimeText(StepTime time)
{
    return formatDateTime(u"hh:nn:ss, dd/mm/yyyy", dateTimeOfStep(time));
}

std::optional<StepTime> readStepTimeText(const QString &text)
{
    // hh:nn:ss, dd/mm/yyyy
    const QString t = text.trimmed();
    // Length and separators are checked first, so the digit reads below fall at fixed offsets:
    // hours 0, minutes 3, seconds 6, day 10, month 13, year 16 to 19.
    if (t.size() != 20 || t.at(2) != u':' || t.at(5) != u':' || t.at(8) != u',' || t.at(9) != u' ' || t.at(12) != u'/'
        || t.at(15) != u'/')
        return std::nullopt;
    bool ok = true;
    // A non-digit anywhere clears ok; its field reads as 0, and the QDate and QTime built from
    // such fields are rejected by the check below.
    const int h = readDigits(t, 0, 2, &ok), n = readDigits(t, 3, 2, &ok), s = readDigits(t, 6, 2, &ok);
    const int d = readDigits(t, 10, 2, &ok), m = readDigits(t, 13, 2, &ok), y = readDigits(t, 16, 4, &ok);
    const QDate date(y, m, d);
    const QTime clock(h, n, s);
    if (!ok || !date.isValid() || !clock.isValid())
        return std::nullopt;
    return stepTimeOf(naiveDateTime(date, clock));
}

bool storeTextOfStep(StepTime time, char (&out)[23])
{
    if (time == kNoStepTime)
        return false;
    // The same floor division as dateTimeOfStep, so negative times split the same way.
    const qint64 day = time >= 0 ? time / kMsPerDay : -((-time + kMsPerDay - 1) / kMsPerDay);
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(day).getDate(&y, &m, &d);
    // Four digits fit only years 1 to 9999; any other year returns false before `out` is touched.
    if (y < 1 || y > 9999)
        return false;
    qint64 ms = time - day * kMsPerDay;
    // Writes `value` right to left in exactly `digits` places, padding with leading zeros.
    const auto put = [&out](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[at + i] = char('0' + value % 10);
            value /= 10;
        }
    };
    // Example: day 2451545 with 45296789 ms gives "2000-01-01T12:34:56.789", filling all 23 bytes
    // with no terminating null.
    put(0, y, 4);
    out[4] = '-';
    put(5, m, 2);
    out[7] = '-';
    put(8, d, 2);
    out[10] = 'T';
    put(11, int(ms / 3'600'000), 2);
    ms %= 3'600'000;
    out[13] = ':';
    put(14, int(ms / 60'000), 2);
    ms %= 60'000;
    out[16] = ':';
    put(17, int(ms / 1000), 2);
    out[19] = '.';
    put(20, int(ms % 1000), 3);
    return true;
}

QString TrevikSheet::reading(qsizetype step, int position) const
{
    const qsizetype cell = cellIndex(step, position);
    // Edited text takes precedence over the file's bytes.
    const auto edited = m_edited.constFind(cell);
    if (edited != m_edited.constEnd())
        return *edited;
    const qsizetype from = m_readingStart[size_t(cell)];
    const qsizetype to = m_readingStart[size_t(cell) + 1];
    // An empty cell reads as one blank, the same as setReading stores for empty text.
    if (to == from)
        return QStringLiteral(" ");
    const QByteArrayView bytes(m_bytes.constData() + from, to - from);
    // Exports come in UTF-8 or in the Windows code page; a reading is never shown empty.
    const QString text = utf8OrLatin1(bytes);
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

bool TrevikSheet::asciiReading(qsizetype step, int position, QByteArrayView *bytes) const
{
    const qsizetype cell = cellIndex(step, position);
    // Emptiness is checked first so an unedited sheet skips the hash lookup; an edited cell
    // reports false so the caller falls back to reading().
    if (!m_edited.isEmpty() && m_edited.contains(cell))
        return false;
    const qsizetype from = m_readingStart[size_t(cell)];
    const qsizetype to = m_readingStart[size_t(cell) + 1];
    if (to == from)
        return false;
    // Any byte of 0x80 or above would need decoding, so only pure ASCII is handed out as bytes.
    for (qsizetype i = from; i < to; ++i) {
        if (uchar(m_bytes.at(i)) >= 0x80)
            return false;
    }
    *bytes = QByteArrayView(m_bytes.constData() + from, to - from);
    return true;
}

void TrevikSheet::setReading(qsizetype step, int position, const QString &text)
{
    m_edited.insert(cellIndex(step, position), text.isEmpty() ? QStringLiteral(" ") : text);
}

void TrevikSheet::moveColumn(int from, int to)
{
    // Equal or out-of-range positions leave the shown order unchanged.
    if (from == to || from < 0 || to < 0 || from >= m_order.size() || to >= m_order.size())
        return;
    m_order.move(from, to);
}

void TrevikSheet::arrangeByHeadings()
{
    // `next` is the first shown position not yet taken by a recognised column; each match is moved
    // there in canonical order.
    int next = 0;
    // Every drop-down is reset first, so only the columns matched below get a quantity.
    for (TrevikColumn &c : m_columns)
        c.choice = kNoQuantity;
    for (const QString &quantity : canonicalQuantities()) {
        // Only the first column with a heading at or after `next` is taken, so a duplicate heading
        // stays unrecognised with "-". Example: headings Humidity, Total Particles, X become Total
        // Particles, Humidity, X.
        for (int k = next; k < columnCount(); ++k) {
            if (column(k).quantity == quantity) {
                moveColumn(k, next);
                column(next).choice = quantity;
                ++next;
                break;
            }
        }
    }
}

void TrevikSheet::arrangeByChoices()
{
    // Works like arrangeByHeadings but is keyed on the drop-downs, which it leaves as they are;
    // "-" is no canonical quantity, so unassigned columns follow in their previous relative order.
    int next = 0;
    for (const QString &quantity : canonicalQuantities()) {
        for (int k = next; k < columnCount(); ++k) {
            if (column(k).choice == quantity) {
                moveColumn(k, next);
                ++next;
                break;
            }
        }
    }
}

void TrevikSheet::setColumns(QList<TrevikColumn> columns)
{
    m_columns = std::move(columns);
    m_order.clear();
    for (int i = 0; i < m_columns.size(); ++i)
        m_order << i;
    m_times.clear();
    m_bytes.clear();
    // The leading 0 makes cell i span m_readingStart[i] up to m_readingStart[i + 1].
    m_readingStart.assign(1, 0);
    m_edited.clear();
}

void TrevikSheet::addStep(StepTime time)
{
    m_times.push_back(time);
}

void TrevikSheet::appendReading(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    // Each reading's end becomes the next cell's start, so readings must arrive in cell order.
    m_readingStart.push_back(m_bytes.size());
}

void TrevikSheet::trimToWholeSteps()
{
    const size_t perStep = size_t(m_columns.size());
    // Example: 3 columns and 7 readings (8 starts) give 2 whole steps; times are cut to 2, starts
    // to 7, and bytes to the end of cell 5. With no columns, no steps are kept.
    const size_t wholeSteps = perStep == 0 ? 0 : (m_readingStart.size() - 1) / perStep;
    // If fewer times were added than there are whole steps, the readings beyond the last time are
    // dropped as well.
    m_times.resize(std::min(m_times.size(), wholeSteps));
    m_readingStart.resize(m_times.size() * perStep + 1);
    m_bytes.truncate(m_readingStart.back());
}

void TrevikSheet::reserve(qsizetype steps, qsizetype readingBytes)
{
    m_times.reserve(size_t(steps));
    // One start per cell plus the leading 0; the column count comes from setColumns.
    m_readingStart.reserve(size_t(steps * m_columns.size() + 1));
    m_bytes.reserve(readingBytes);
}

} // namespace nimbal::exchange

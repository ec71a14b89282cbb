/*
 * Turns doubles into text by format pictures, and into the values that text shows. formatNumber
 * chooses a section from splitSections and reads its placeholders into a Layout with analyse. It
 * then rounds the value's DecimalDigits with roundFor and lets a one-shot Renderer walk the
 * section character by character, placing digits, separators and literal text. shownValue repeats
 * the same section choice and rounding without rendering, so a change to either in one function
 * must be made in the other. formatGeneral writes the 15-digit view directly, and writeGeneral and
 * appendGeneral add a to_chars path for bulk output.
 */
#include "numberformat.h"

#include "decimaldigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace nimbal {

namespace {

using detail::DecimalDigits;

// Above this many integer digits a fixed picture would only pad with zeros the digits that a
// double does not hold; the general form says the same thing shorter.
constexpr int kMaxFixedIntegerDigits = 18;
// Zeros past the fourth after the sign are copied as text, since analyse treats everything after
// the exponent as text.
constexpr int kMaxExponentDigits = 4;

bool isQuote(QChar c)
{
    return c == u'\'' || c == u'"';
}

// Index just past the quoted run that starts at `i` (an unterminated quote runs to the end).
qsizetype skipQuoted(QStringView text, qsizetype i)
{
    // `i` must index a quote. The returned index includes the closing quote when there is one.
    const QChar quote = text[i];
    ++i;
    while (i < text.size() && text[i] != quote)
        ++i;
    return std::min(i + 1, text.size());
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

struct Sections
{
    QStringView part[3];
    int count = 0;
};

Sections splitSections(QStringView picture)
{
    Sections s;
    qsizetype start = 0;
    qsizetype i = 0;
    // Stops looking for ';' once two are found, so there are at most three parts. A ';' inside
    // quotes never splits.
    while (i < picture.size() && s.count < 2) {
        const QChar c = picture[i];
        if (isQuote(c)) {
            i = skipQuoted(picture, i);
            continue;
        }
        if (c == u';') {
            s.part[s.count++] = picture.sliced(start, i - start);
            start = i + 1;
        }
        ++i;
    }
    // Whatever follows the second ';' is the zero section; a further ';' in it is taken as text.
    s.part[s.count++] = picture.sliced(start);
    return s;
}

// Placeholder counts of one section. For "#,##0.0#" these are intPlaceholders 4, intMandatory 1,
// decPlaceholders 2, decMandatory 1, with grouping true.
struct Layout
{
    int intPlaceholders = 0;
    int decPlaceholders = 0;
    int intMandatory = 0; // placeholders from the leftmost 0 up to the point
    int decMandatory = 0; // placeholders from the point up to the rightmost 0
    bool hasPoint = false;
    bool grouping = false;
    bool scientific = false;
    bool exponentPlus = false;
    int exponentDigits = 0;
    qsizetype exponentStart = -1; // index of the E
    qsizetype exponentEnd = -1;   // index just past its sign and 0s
};

Layout analyse(QStringView section)
{
    Layout l;
    int firstIntZero = -1;
    qsizetype i = 0;
    while (i < section.size()) {
        const QChar c = section[i];
        if (isQuote(c)) {
            i = skipQuoted(section, i);
            continue;
        }
        if (l.scientific) {
            ++i; // after the exponent everything is text
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!l.hasPoint) {
                if (c == u'0' && firstIntZero < 0)
                    firstIntZero = l.intPlaceholders;
                ++l.intPlaceholders;
            } else {
                ++l.decPlaceholders;
                if (c == u'0')
                    l.decMandatory = l.decPlaceholders;
            }
        } else if (c == u'.') {
            l.hasPoint = true;
        } else if (c == u',') {
            l.grouping = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < section.size()
                   && (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            l.scientific = true;
            l.exponentPlus = section[i + 1] == u'+';
            l.exponentStart = i;
            i += 2;
            while (i < section.size() && section[i] == u'0' && l.exponentDigits < kMaxExponentDigits) {
                ++l.exponentDigits;
                ++i;
            }
            l.exponentEnd = i;
            continue;
        }
        ++i;
    }
    if (firstIntZero >= 0)
        l.intMandatory = l.intPlaceholders - firstIntZero;
    return l;
}

class Renderer
{
public:
    Renderer(QStringView section, const Layout &layout, const DecimalDigits &digits, bool minus, QChar decimalSeparator,
             QChar thousandSeparator)
        : m_section(section)
        , m_layout(layout)
        , m_d(digits)
        , m_minusPending(minus)
        , m_decimalSeparator(decimalSeparator)
        , m_thousandSeparator(thousandSeparator)
    {
        if (layout.scientific) {
            m_intDigits = std::max(1, layout.intPlaceholders);
            // The mantissa gets as many integer digits as there are placeholders, at least one,
            // and the exponent makes up the difference. Under "0.00E+00", 12345 rounds to "123"
            // with pointPos 5, so the exponent is 5 - 1 = 4 and it shows "1.23E+04".
            m_exponent = m_d.isZero() ? 0 : m_d.pointPos - m_intDigits;
            m_firstDecimalIndex = m_intDigits;
        } else {
            // Fixed form shows every integer digit, and at least the mandatory ones. For 0.05
            // (digits "5", pointPos -1) the decimals start at index -1, where at() supplies the
            // leading '0', so "0.00" shows "0.05".
            m_intDigits = std::max({m_d.pointPos, layout.intMandatory, 0});
            m_firstDecimalIndex = m_d.pointPos;
        }
        const int significantDecimals = std::max(0, m_d.count - m_firstDecimalIndex);
        // Trailing # placeholders beyond both the significant digits and the mandatory range show
        // nothing.
        m_decimalsShown = std::max(layout.decMandatory, significantDecimals);
        m_out.reserve(section.size() + 24);
    }

    QString render()
    {
        bool pointSeen = false;
        int intSeen = 0;
        int decSeen = 0;
        qsizetype i = 0;
        while (i < m_section.size()) {
            const QChar c = m_section[i];
            if (isQuote(c)) {
                const qsizetype end = skipQuoted(m_section, i);
                // An unterminated quote runs to the end and has no closing quote to leave out.
                const qsizetype textEnd = (end > i + 1 && m_section[end - 1] == c) ? end - 1 : end;
                m_out.append(m_section.sliced(i + 1, textEnd - i - 1));
                i = end;
                continue;
            }
            // From the E on, the exponent is emitted once and the rest of the section is copied
            // literally.
            if (m_layout.scientific && i >= m_layout.exponentStart) {
                if (i == m_layout.exponentStart) {
                    emitIntegerDigits();
                    emitExponent(c);
                    i = m_layout.exponentEnd;
                } else {
                    m_out.append(c);
                    ++i;
                }
                continue;
            }
            if (c == u'0' || c == u'#') {
                if (!pointSeen) {
                    ++intSeen;
                    if (m_layout.scientific) {
                        emitIntegerDigits();
                    } else {
                        // Placeholders are numbered from the right: under "#,##0" the first # is
                        // position 4 and the 0 is position 1.
                        const int position = m_layout.intPlaceholders - intSeen + 1;
                        // At the first integer placeholder, digits beyond the placeholder count
                        // come out first. For 12345 under "#0", this emits 1, 2 and 3, then 4 and
                        // 5 at their own placeholders.
                        if (!m_intEmitted) {
                            // Digits that have no placeholder of their own go before the first.
                            for (int p = m_intDigits; p > position; --p)
                                emitIntegerPosition(p);
                            m_intEmitted = true;
                        }
                        // A # whose position lies above the value's integer digits prints nothing.
                        // intMandatory keeps every 0 placeholder within m_intDigits.
                        if (position <= m_intDigits)
                            emitIntegerPosition(position);
                    }
                } else if (++decSeen <= m_decimalsShown) {
                    emitDigit(m_d.at(m_firstDecimalIndex + decSeen - 1));
                }
            } else if (c == u'.') {
                // Only the first point acts; later ones print nothing.
                if (!pointSeen) {
                    pointSeen = true;
                    // A picture such as ".00" has no integer placeholder, so any integer digits
                    // are placed here.
                    emitIntegerDigits();
                    if (m_decimalsShown > 0) {
                        // The minus goes before the separator when no digit has been printed yet,
                        // so -0.5 under ".00" shows "-.50".
                        emitMinus();
                        m_out.append(m_decimalSeparator);
                    }
                }
            } else if (c != u',') {
                m_out.append(c);
            }
            ++i;
        }
        return m_out;
    }

private:
    void emitMinus()
    {
        if (m_minusPending) {
            m_out.append(u'-');
            m_minusPending = false;
        }
    }

    void emitDigit(char digit)
    {
        emitMinus();
        m_out.append(QLatin1Char(digit));
    }

    // Integer position p counts from the units (1) leftwards.
    void emitIntegerPosition(int p)
    {
        emitDigit(m_d.at(m_d.pointPos - p));
        // A separator follows the digits at positions 4, 7, 10 and so on, so 1234567 becomes
        // "1,234,567".
        if (m_layout.grouping && p > 1 && (p - 1) % 3 == 0)
            m_out.append(m_thousandSeparator);
    }

    // All integer digits at once, if they have not been placed yet: the scientific mantissa, or a
    // picture whose first placeholder comes after the point.
    void emitIntegerDigits()
    {
        if (m_intEmitted)
            return;
        m_intEmitted = true;
        if (m_layout.scientific) {
            if (m_d.isZero()) {
                // A zero mantissa has no digits to place, so it shows the picture's mandatory
                // integer zeros, at least one.
                for (int k = 0; k < std::max(1, m_layout.intMandatory); ++k)
                    emitDigit('0');
            } else {
                for (int k = 0; k < m_intDigits; ++k)
                    emitDigit(m_d.at(k));
            }
            return;
        }
        for (int p = m_intDigits; p >= 1; --p)
            emitIntegerPosition(p);
    }

    void emitExponent(QChar letter)
    {
        m_out.append(letter);
        if (m_exponent < 0)
            m_out.append(u'-');
        else if (m_layout.exponentPlus)
            m_out.append(u'+');
        // The exponent's sign is written above, so only its magnitude is padded to the minimum
        // number of digits.
        const QString digits = QString::number(std::abs(m_exponent));
        for (qsizetype k = digits.size(); k < m_layout.exponentDigits; ++k)
            m_out.append(u'0');
        m_out.append(digits);
    }

    QStringView m_section;
    // Layout and digits are held by reference, so a Renderer must not outlive the caller's values;
    // formatNumber uses it only as a temporary.
    const Layout &m_layout;
    const DecimalDigits &m_d;
    bool m_minusPending;
    QChar m_decimalSeparator;
    QChar m_thousandSeparator;
    int m_intDigits = 0;
    int m_exponent = 0;
    int m_firstDecimalIndex = 0;
    int m_decimalsShown = 0;
    bool m_intEmitted = false;
    QString m_out;
};

void roundFor(DecimalDigits &d, const Layout &layout)
{
    // Scientific pictures round to the total placeholder count as significant digits. Fixed ones
    // round to their decimal placeholders, so a picture with no point keeps no decimals.
    if (layout.scientific)
        detail::roundToSignificant(d, std::max(1, layout.intPlaceholders) + layout.decPlaceholders);
    else
        detail::roundToDecimals(d, layout.decPlaceholders, detail::HalfRule::AwayFromZero);
}

} // namespace

QString formatNumber(double value, QStringView picture, QChar decimalSeparator, QChar thousandSeparator)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    if (picture.isEmpty())
        return formatGeneral(value, decimalSeparator);

    const Sections sections = splitSections(picture);
    const auto usable = [&](int index) { return index < sections.count && !sections.part[index].isEmpty(); };
    const bool negative = value < 0;
    int index = 0;
    // Zero goes to the zero section and negatives to the negative one when those exist and are
    // non-empty; everything else uses the first. -0.0 counts as zero here.
    if (value == 0 && usable(2))
        index = 2;
    else if (negative && usable(1))
        index = 1;

    QStringView section = sections.part[index];
    if (section.isEmpty())
        return formatGeneral(value, decimalSeparator);
    Layout layout = analyse(section);
    DecimalDigits d = detail::toDecimalDigits(value);
    // Checked before rounding: a pointPos above 18 means 10^18 or more.
    if (!layout.scientific && d.pointPos > kMaxFixedIntegerDigits)
        return formatGeneral(value, decimalSeparator);
    roundFor(d, layout);

    // A value that rounds to zero leaves its section for the zero section, or else the first. With
    // "0.0;(0.0)", -0.04 rounds to zero in the negative section and switches to "0.0", showing
    // "0.0" rather than "(0.0)".
    if (d.isZero() && index != 2) {
        const int zeroIndex = usable(2) ? 2 : 0;
        if (zeroIndex != index) {
            index = zeroIndex;
            section = sections.part[index];
            if (section.isEmpty())
                return formatGeneral(0.0, decimalSeparator);
            // The new section's layout is not rounded again; the digits are zero either way.
            layout = analyse(section);
        }
    }
    // The negative section carries its own sign, so the minus is only ever added in the first
    // section.
    const bool minus = negative && index == 0 && !d.isZero();
    return Renderer(section, layout, d, minus, decimalSeparator, thousandSeparator).render();
}

double shownValue(double value, QStringView picture)
{
    if (!std::isfinite(value))
        return value;
    DecimalDigits d = detail::toDecimalDigits(value);
    const Sections sections = splitSections(picture);
    const auto usable = [&](int index) { return index < sections.count && !sections.part[index].isEmpty(); };
    int index = 0;
    if (value == 0 && usable(2))
        index = 2;
    else if (value < 0 && usable(1))
        index = 1;
    // An empty picture or an empty chosen section leaves the 15-digit view unrounded, matching the
    // general form that formatNumber falls back to.
    const QStringView section = picture.isEmpty() ? QStringView() : sections.part[index];
    if (!section.isEmpty()) {
        const Layout layout = analyse(section);
        // Same 10^18 limit as formatNumber: a fixed picture that would give the general form does
        // not round.
        if (layout.scientific || d.pointPos <= kMaxFixedIntegerDigits)
            roundFor(d, layout);
    }
    return detail::toDouble(d);
}

QString formatGeneral(double value, QChar decimalSeparator)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const DecimalDigits d = detail::toDecimalDigits(value);
    if (d.isZero())
        return QStringLiteral("0");

    QString out;
    out.reserve(24);
    if (d.negative)
        out.append(u'-');
    const int exponent = d.pointPos - 1;
    // exponent is the scientific exponent of the first digit, and fixed notation covers -4 to 14.
    // 0.0001 has exponent -4 and shows "0.0001"; 1e15 shows "1E15".
    if (exponent >= 15 || exponent < -4) {
        out.append(QLatin1Char(d.digits[0]));
        if (d.count > 1) {
            out.append(decimalSeparator);
            out.append(QLatin1StringView(d.digits + 1, d.count - 1));
        }
        out.append(u'E');
        out.append(QString::number(exponent));
        return out;
    }
    if (d.pointPos <= 0) {
        out.append(u'0');
        out.append(decimalSeparator);
        // pointPos <= 0 means -pointPos zeros between the point and the first digit: 0.0012 has
        // pointPos -2 and shows "0.0012".
        out.append(QString(-d.pointPos, u'0'));
        out.append(QLatin1StringView(d.digits, d.count));
        return out;
    }
    // at() pads integers whose trailing zeros were stripped: 1200 has digits "12" and pointPos 4.
    for (int i = 0; i < d.pointPos; ++i)
        out.append(QLatin1Char(d.at(i)));
    if (d.count > d.pointPos) {
        out.append(decimalSeparator);
        out.append(QLatin1StringView(d.digits + d.pointPos, d.count - d.pointPos));
    }
    return out;
}

int writeGeneral(char (&buffer)[32], double value, char decimalSeparator)
{
    // In the fixed range, printf's %.15g is this form exactly: 15 significant digits, correctly
    // rounded, trailing zeros dropped. Below 10^14 no rounding to 15 digits reaches the
    // scientific range.
    const double magnitude = std::fabs(value);
    // The negated range test also sends NaN and infinities to -1.
    if (!(magnitude >= 1e-4 && magnitude < 1e14) || uchar(decimalSeparator) >= 0x80)
        return -1;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // Any scientific output from to_chars is refused and left to formatGeneral.
    if (result.ec != std::errc() || std::find(buffer, result.ptr, 'e') != result.ptr)
        return -1;
    if (decimalSeparator != '.') {
        // to_chars writes '.' regardless of locale, so the separator replaces it in place; an
        // integer has no point to replace.
        char *point = std::find(buffer, result.ptr, '.');
        if (point != result.ptr)
            *point = decimalSeparator;
    }
    return int(result.ptr - buffer);
}

void appendGeneral(QByteArray &out, double value, QChar decimalSeparator)
{
    char buffer[32];
    // A separator outside ASCII cannot be passed as a char, so such values go straight to
    // formatGeneral and are encoded as UTF-8.
    const int length = decimalSeparator.unicode() < 0x80 ? writeGeneral(buffer, value, char(decimalSeparator.unicode()))
                                                         : -1;
    if (length >= 0)
        out.append(buffer, length);
    else
        out += formatGeneral(value, decimalSeparator).toUtf8();
}

} // namespace nimbal

/*
 * Counts repeats of warning texts. m_repeats maps each known text to its repeats since it was last
 * logged or summarised, and m_order keeps first-seen order. note adds an unknown text at zero;
 * takeSummaries reports and zeroes the counts; forget drops a text from both containers.
 */
#include "services/repeatcounter.h"

namespace nimbal::services {

bool RepeatCounter::note(const QString &text)
{
    auto it = m_repeats.find(text);
    if (it == m_repeats.end()) {
        m_repeats.insert(text, 0);
        m_order.append(text);
        return true;
    }
    ++it.value();
    return false;
}

int RepeatCounter::repeats(const QString &text) const
{
    return m_repeats.value(text, 0);
}

QStringList RepeatCounter::takeSummaries()
{
    QStringList lines;
    for (const QString &text : std::as_const(m_order)) {
        int &count = m_repeats[text];
        if (count > 0)
            lines.append(summaryLine(text, count));
        count = 0;
    }
    return lines;
}

QString RepeatCounter::forget(const QString &text)
{
    const int count = m_repeats.value(text, 0);
    m_repeats.remove(text);
    m_order.removeOne(text);
    return count > 0 ? summaryLine(text, count) : QString();
}

QString RepeatCounter::summaryLine(const QString &text, int repeats)
{
    // One repeat gives "x (repeated 1 time)", three give "x (repeated 3 times)".
    return text + QStringLiteral(" (repeated %1 %2)").arg(repeats).arg(repeats == 1 ? QStringLiteral("time") : QStringLiteral("times"));
}

} // namespace nimbal::services

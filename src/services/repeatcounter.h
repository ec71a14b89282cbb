#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace nimbal::services {

// Keeps a warning that recurs (the same failure at every pass, every reply, every visit) from
// flooding the log: the first occurrence of a text is logged, later identical ones are only
// counted, and the count is written as one line when the caller asks (at shutdown, when the
// failure ends, or at a quiet moment). A text that was forgotten is logged again at its next
// occurrence.
class RepeatCounter
{
public:
    // Records one occurrence of text. True on its first occurrence (log it now), false for a
    // repeat, which is counted instead.
    [[nodiscard]] bool note(const QString &text);

    // The repeats counted for text since it was logged or last summarised.
    [[nodiscard]] int repeats(const QString &text) const;

    // One line per text with uncounted repeats, "<text> (repeated N times)", in the order the
    // texts were first seen; their counts start again from zero, the texts stay known.
    [[nodiscard]] QStringList takeSummaries();

    // The summary line of text alone (empty when it has no repeats) and the text forgotten: the
    // failure has ended, so its next occurrence is news again.
    [[nodiscard]] QString forget(const QString &text);

    [[nodiscard]] static QString summaryLine(const QString &text, int repeats);

private:
    QHash<QString, int> m_repeats;
    QStringList m_order;
};

} // namespace nimbal::services

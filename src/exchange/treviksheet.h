#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

namespace nimbal::exchange {

// The quantities a Trevik column can be matched to, in the canonical order in which saved columns
// are arranged, and the order the drop-downs offer them in.
[[nodiscard]] const QStringList &canonicalQuantities();
[[nodiscard]] const QStringList &dropDownQuantities();
// What a drop-down shows while no quantity is assigned.
inline const QString kNoQuantity = QStringLiteral("-");

// One channel of a Trevik file as recognised from its first step; the edits of the grid's units
// and format rows and the chosen quantity change it.
struct TrevikColumn
{
    QString label;                // field 1 of the channel's first line
    QString quantity;             // the column heading
    QString unit;                 // stored unit
    QString format;               // display format picture
    QString choice = kNoQuantity; // the column's drop-down
};

// A time stamp of a step, kept compactly: Julian day * 86 400 000 + milliseconds of the day.
using StepTime = qint64;
inline constexpr StepTime kNoStepTime = std::numeric_limits<qint64>::min();
[[nodiscard]] StepTime stepTimeOf(const QDateTime &naive);
[[nodiscard]] QDateTime dateTimeOfStep(StepTime time); // invalid for kNoStepTime
// "hh:nn:ss, dd/mm/yyyy", as the grid shows a step; empty for kNoStepTime.
[[nodiscard]] QString stepTimeText(StepTime time);
// The store's text of a step time, "yyyy-MM-ddTHH:mm:ss.zzz" (as toStoreText writes it), into 23
// bytes; false for kNoStepTime or a year outside 1 to 9999.
[[nodiscard]] bool storeTextOfStep(StepTime time, char (&out)[23]);
// Reads the grid's text back; nothing when it is not a valid date and time of that form.
[[nodiscard]] std::optional<StepTime> readStepTimeText(const QString &text);

// The loaded data of a Trevik file: one row per time step, one column per channel. Readings are
// kept as the file's bytes in one block, so a file of millions of lines costs little more than
// its own size; an edited cell is kept beside them. Columns have a source order (the file's) and a
// shown order that the arrangements and column drags change.
class TrevikSheet
{
public:
    [[nodiscard]] int columnCount() const { return int(m_order.size()); }
    [[nodiscard]] qsizetype stepCount() const { return qsizetype(m_times.size()); }

    // The column at a shown position.
    [[nodiscard]] const TrevikColumn &column(int position) const { return m_columns.at(m_order.at(position)); }
    [[nodiscard]] TrevikColumn &column(int position) { return m_columns[m_order.at(position)]; }
    [[nodiscard]] StepTime time(qsizetype step) const { return m_times[size_t(step)]; }
    void setTime(qsizetype step, StepTime time) { m_times[size_t(step)] = time; }
    // A reading as text at a shown position; an empty reading is a single blank.
    [[nodiscard]] QString reading(qsizetype step, int position) const;
    void setReading(qsizetype step, int position, const QString &text);
    // The reading as the file's bytes when it is unedited, not empty and plain ASCII, so it needs
    // no conversion; false otherwise (then reading() has it).
    [[nodiscard]] bool asciiReading(qsizetype step, int position, QByteArrayView *bytes) const;

    // Moves the column at `from` to `to`, those between shifting by one (as a dragged grid column).
    void moveColumn(int from, int to);
    // Recognised columns first, in canonical order by heading, each drop-down set to its quantity;
    // the others follow in the order they had, their drop-downs at "-".
    void arrangeByHeadings();
    // Every column whose drop-down names a quantity, in canonical order by drop-down.
    void arrangeByChoices();

    // Building, for the file reader.
    void setColumns(QList<TrevikColumn> columns);
    void addStep(StepTime time);
    void appendReading(QByteArrayView bytes);
    // Drops readings of a step that was not completed (a cancelled load keeps whole steps).
    void trimToWholeSteps();
    void reserve(qsizetype steps, qsizetype readingBytes);

private:
    [[nodiscard]] qsizetype cellIndex(qsizetype step, int position) const
    {
        return step * qsizetype(m_columns.size()) + m_order.at(position);
    }
    QList<TrevikColumn> m_columns; // source order
    QList<int> m_order;            // shown position -> source column
    std::vector<StepTime> m_times;
    QByteArray m_bytes;                    // every reading, back to back
    std::vector<qsizetype> m_readingStart; // per cell (step-major, source order), one more at the end
    QHash<qsizetype, QString> m_edited;    // cells changed in the grid
};

} // namespace nimbal::exchange

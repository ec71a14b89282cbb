#pragma once

#include "exchange/treviksheet.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>

namespace nimbal::exchange {

// Comma-separated files exported by the Trevik acquisition system: a heading line, then one line
// per channel and time step (time stamp, channel label, reading, unit, instrument name), the
// channels of a step consecutive and always in the same order.

struct Recognised
{
    QString quantity;
    QString format;
};
// Quantity and display format from a channel label (first matching key wins, TSP before PM10).
[[nodiscard]] Recognised recogniseQuantity(const QString &label);
// The stored unit for a file's unit text ("ug/m3" -> "ug/m^3", "%" -> "% RH", ...).
[[nodiscard]] QString storedUnit(const QString &fileUnit);

// The instrument number a label starts with (a letter and four digits, not all zero) + "a";
// empty when it starts with none.
[[nodiscard]] QString instrumentFromLabel(const QString &label);
// Six characters: a letter, four digits not all zero, and a letter or digit.
[[nodiscard]] bool isInstrumentNumber(const QString &text);
// The prefix letter, upper-cased; nothing unless the text starts with a letter A-Z.
[[nodiscard]] std::optional<QChar> prefixLetter(const QString &text);

// The operator's advice texts.
namespace advice {
inline const QString NotEnoughData = QStringLiteral("Not enough data in file");
inline const QString BadFormat = QStringLiteral("File format is incorrect");
inline const QString Cancelled = QStringLiteral("Loading cancelled");
inline const QString MatchColumns = QStringLiteral("Match columns to correct quantities before saving");
inline const QString NoData = QStringLiteral("No data to save");
inline const QString AssignAll = QStringLiteral("Assign all columns first");
inline const QString Duplicated = QStringLiteral("Some columns are duplicated");
inline const QString BadPrefix = QStringLiteral("Choose a single capital letter as prefix");
inline const QString BadInstrument = QStringLiteral("Please enter instrument number (e.g. O2797a, T1128a)");
inline const QString Saved = QStringLiteral("Saved");
} // namespace advice

struct TrevikLoad
{
    enum class Outcome { Loaded, Cancelled, NotEnoughData, BadFormat, Unreadable };
    Outcome outcome = Outcome::Unreadable;
    QString instrument; // from line 1; empty when the file has 2 lines or fewer
    QString detail;     // why a file was refused or could not be read
    TrevikSheet sheet;  // columns arranged by heading; whole steps only, empty when refused
    [[nodiscard]] QString adviceText() const;
};

struct LoadControl
{
    const std::atomic_bool *cancel = nullptr;
    // Share of the data read so far, 0 to 1000, called now and then.
    std::function<void(int)> progress;
};

[[nodiscard]] TrevikLoad readTrevik(QByteArrayView data, const LoadControl &control = {});
[[nodiscard]] TrevikLoad readTrevikFile(const QString &path, const LoadControl &control = {});

} // namespace nimbal::exchange

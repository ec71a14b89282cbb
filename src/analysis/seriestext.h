#pragma once

#include <QString>

#include <optional>

namespace nimbal::analysis {

class SeriesFile;

// A series table as clipboard text: one line per row, CR LF between lines, one TAB between
// fields, no quotes. From the beginning (`fromTime` empty) the text starts with the line of field
// names and a line of one blank followed by each channel's unit (so that it lines up under the
// names), and the two header rows are passed over; from a row on, it holds only the rows from
// that time stamp to the end. Time stamps are written as the program writes date-times
// ("dd/mm/yy hh:nn:ss"); cells as stored. Nothing (and *error) when the table cannot be read.
[[nodiscard]] std::optional<QString> seriesText(const SeriesFile &file, std::optional<double> fromTime,
                                                QString *error = nullptr);

} // namespace nimbal::analysis

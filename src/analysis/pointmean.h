#pragma once

#include <QVector>

#include <optional>

namespace nimbal::analysis {

// The mean between two clicked points of a series: the |k − f| values at the indices from k
// towards f, f itself left out. Nothing when k = f or an index lies outside the values.
[[nodiscard]] std::optional<double> meanTowards(const QVector<double> &values, qsizetype first, qsizetype second);

} // namespace nimbal::analysis

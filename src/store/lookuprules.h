#pragma once

#include <QString>
#include <QVariantMap>

namespace nimbal::store {

// The value rules of the lookup table's per-sensor fields. Every editor that changes one of these
// fields calls this, so the rules hold whichever panel made the change.
//
// Given the name of the field that changed and the record's current values (at least the changed
// field, and for the wind sector both ends), returns the fields whose values must be corrected,
// with their corrected values. An empty map means the record is fine as it is.
//
//   IP Port                   outside 1..65535 (or empty) -> 10001
//   SMS Period                empty or negative -> 60
//   TSP Min, PM10 Min,
//   Wind Speed Min            empty or negative -> 0
//   Wind Direction Min/Max    empty -> 0 / 355; negative -> 0; 356 or more -> 355; else down to a
//                             multiple of 5; then Min and Max swap when Max < Min
//   Contact Period            empty or negative -> 0
[[nodiscard]] QVariantMap lookupFieldCorrections(const QString &changedField, const QVariantMap &record);

// True for the fields that lookupFieldCorrections() has a rule for (IP Host included: its rule is
// carried out by the TCP link, not here).
[[nodiscard]] bool isRuledLookupField(const QString &field);

inline constexpr int kDefaultIpPort = 10001;
inline constexpr int kDefaultSmsPeriod = 60;

} // namespace nimbal::store

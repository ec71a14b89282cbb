#pragma once

#include "alerts/exceedencerules.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace nimbal::store {
class Cursor;
}

// A sensor's alert settings as its lookup record holds them.
namespace nimbal::alerts {

struct AlertRecord
{
    bool emailAlerting = false;
    QStringList emailAddresses; // lines as entered
    QString emailMessage;
    bool smsAlerting = false;
    int smsPeriodMinutes = 60; // 0: no limit; empty in the record: the default (60)
    QStringList smsNumbers; // non-empty lines, trimmed
    QString smsMessage;
    ExceedenceThresholds thresholds;
    int contactPeriodMinutes = 0; // 0: no lost-contact check
    bool contactRepeat = false;
    bool contactRestore = false;
};

// The record of the lookup cursor's current row.
[[nodiscard]] AlertRecord alertRecordFrom(const store::Cursor &lookup);

// The lines of a memo field (CR LF, LF or CR separated); `dropEmpty` leaves out blank lines and
// trims the rest.
[[nodiscard]] QStringList memoLines(const QString &memo, bool dropEmpty);

} // namespace nimbal::alerts

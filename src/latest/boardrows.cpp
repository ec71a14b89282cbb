/*
 * Turns scan and setup table records into BoardRow values and decides, per cell, what text and
 * colours the board shows. readBoardRows copies the fields of each scan record, looks up its setup
 * record by the first six characters of the handle, and calls calculateRow to fill the names and
 * the FDPS flag. cellLook then chooses between a cell's value and its label. The uploading state
 * lives only in names[0], so it is set in calculateRow and read everywhere else through
 * BoardRow::uploading().
 */
#include "latest/boardrows.h"

#include "store/cursor.h"
#include "store/fieldnames.h"

#include <optional>

namespace nimbal::latest {

namespace field = store::field;

namespace {

constexpr qsizetype kSetupKeyLength = 6;
constexpr qsizetype kUploadMarkIndex = 6; // character 7 of the scan handle
constexpr qsizetype kFdpsByteIndex = 6;   // characters 7-8 of Other Bits
constexpr int kFdpsBit = 0x02;
constexpr int kLastStartingStep = 3; // steps above this have reached the sensor once

QString setupField(const QString &prefix, int n)
{
    return prefix + QString::number(n);
}

// Bit 1 of the byte at characters 7-8 of Other Bits; text that is not hexadecimal counts as 0.
bool fdpsOf(const QString &otherBits)
{
    bool ok = false;
    // Example: "0000000A" gives "0A", which is 10, and its 0x02 bit is set; text of six characters
    // or fewer gives an empty field that fails to parse.
    const int byte = otherBits.mid(kFdpsByteIndex, 2).toInt(&ok, 16);
    return ok && (byte & kFdpsBit) != 0;
}

QString locationLabel(const BoardRow &row)
{
    const QString handle = row.resultsHandle.trimmed();
    // Checked in priority order: uploading, sampling, an offline sample, then the connect step; an
    // uploading row shows its plain location.
    if (row.uploading())
        return row.location;
    if (row.sampling)
        return QStringLiteral("See ") + handle;
    if (row.control4)
        return QStringLiteral("Readings at ") + handle;
    // Example: step 4 while disconnected shows "lost connection"; any step of 3 or less shows
    // "trying to start" whatever the connection.
    if (row.connectStep > kLastStartingStep)
        return row.connected ? QStringLiteral("Status at ") + handle : QStringLiteral("lost connection");
    return QStringLiteral("trying to start");
}

QString labelText(const BoardRow &row, int column)
{
    switch (column) {
    case LocationColumn:
        return locationLabel(row);
    case SensorNameColumn:
        // Characters 2 to 5 of the scan handle.
        return QStringLiteral("Serial No: ") + row.sensorHandle.mid(1, 4);
    default:
        if (column >= FirstLatestColumn && column < ColumnCount)
            return row.names[size_t(column - FirstLatestColumn)];
        // A column outside the board labels as its value, which is empty.
        return cellValue(row, column);
    }
}

Ink valueInk(const BoardRow &row, int column)
{
    // An exceedence's red outranks sampling's green, which outranks the offline view's colours.
    if (row.control1)
        return Ink::Red;
    if (row.sampling)
        return Ink::Green;
    if (row.control5) {
        // The offline view without FDPS readings keeps them off the white grid.
        if (column == LocationColumn || column == SensorNameColumn || row.fdps)
            return Ink::Black;
        return Ink::White;
    }
    return Ink::Black;
}

} // namespace

void calculateRow(BoardRow &row, const SetupNames *setup)
{
    // Every calculated field is cleared first so a recalculation never keeps names from an earlier
    // setup.
    row.sensorName.clear();
    row.names.fill(QString());
    row.fdps = false;
    if (!setup)
        return;
    row.sensorName = setup->sensorName;
    row.fdps = fdpsOf(row.otherBits);
    // An upload record puts the uploading text in names[0], which is what makes uploading() true
    // and draws the whole row as labels.
    if (row.sensorHandle.mid(kUploadMarkIndex, 1) == u"U") {
        row.names[0] = BoardRow::kUploadingText;
        row.names[1] = QStringLiteral("Folder ") + row.resultsHandle;
        return;
    }
    // Outside sampling and the offline view, only a connected sensor gets names, and only the four
    // housekeeping ones, in the first four latest columns.
    if (!row.sampling && !row.control5) {
        if (!row.connected)
            return;
        for (int i = 0; i < kHousekeepingChannels; ++i)
            row.names[size_t(i)] = setup->houseParams[size_t(i)];
        return;
    }
    row.names = setup->params;
}

QList<BoardRow> readBoardRows(store::Cursor &scan, store::Cursor &setup)
{
    QList<BoardRow> rows;
    // Stops when the cursor moves past its last record or stands on none; an empty scan table
    // gives no rows.
    for (bool more = scan.first(); more && scan.hasRecord(); more = scan.next()) {
        BoardRow row;
        row.sensorHandle = scan.text(field::SensorHandle);
        row.location = scan.text(field::Location);
        row.connected = scan.boolValue(field::Connected);
        row.sampling = scan.boolValue(field::Sampling);
        for (int n = 1; n <= kChannels; ++n)
            row.latest[size_t(n - 1)] = scan.text(field::latest(n));
        row.otherBits = scan.text(field::OtherBits);
        row.resultsHandle = scan.text(field::ResultsHandle);
        row.connectStep = scan.intValue(field::ConnectStep);
        row.control1 = scan.boolValue(field::control(1));
        row.control4 = scan.boolValue(field::control(4));
        row.control5 = scan.boolValue(field::control(5));

        std::optional<SetupNames> names;
        // The found record's handle must equal the six-character key exactly, or the row is
        // treated as having no setup record.
        if (setup.findKey(row.sensorHandle.left(kSetupKeyLength))
            && setup.text(field::SensorHandle) == row.sensorHandle.left(kSetupKeyLength)) {
            SetupNames n;
            n.sensorName = setup.text(field::SensorName);
            for (int i = 1; i <= kChannels; ++i)
                n.params[size_t(i - 1)] = setup.text(setupField(QStringLiteral("Param "), i));
            for (int i = 1; i <= kHousekeepingChannels; ++i)
                n.houseParams[size_t(i - 1)] = setup.text(setupField(QStringLiteral("HouseParam "), i));
            names = n;
        }
        // Without a match calculateRow gets null and leaves the calculated fields empty.
        calculateRow(row, names ? &*names : nullptr);
        rows.append(row);
    }
    return rows;
}

QString cellValue(const BoardRow &row, int column)
{
    switch (column) {
    case LocationColumn:
        return row.location;
    case SensorNameColumn:
        return row.sensorName;
    default:
        if (column >= FirstLatestColumn && column < ColumnCount)
            return row.latest[size_t(column - FirstLatestColumn)];
        return {};
    }
}

CellLook cellLook(const BoardRow &row, int column, bool focused)
{
    CellLook look;
    // Focus outranks uploading: a focused cell is black on yellow, an uploading row silver on
    // white; label cells never set alignRight.
    if (focused || row.uploading()) {
        look.label = true;
        look.text = labelText(row, column);
        look.ink = focused ? Ink::Black : Ink::Silver;
        look.paper = focused ? Paper::Yellow : Paper::White;
        return look;
    }
    look.text = cellValue(row, column);
    look.ink = valueInk(row, column);
    look.alignRight = column >= FirstLatestColumn;
    return look;
}

} // namespace nimbal::latest

#pragma once

#include <QList>
#include <QString>

#include <array>

namespace nimbal::store {
class Cursor;
}

// The latest readings board's rows: what it reads of each scan record and its setup record, the
// names it works out per row, and how each cell is drawn. Pure rules, so that the board, its
// port output and the tests share them.
namespace nimbal::latest {

inline constexpr int kChannels = 8;
inline constexpr int kHousekeepingChannels = 4;

// The board's visible columns, in order.
enum BoardColumn {
    LocationColumn,
    SensorNameColumn,
    FirstLatestColumn, // Latest 1; Latest n is FirstLatestColumn + n - 1
    ColumnCount = FirstLatestColumn + kChannels,
};

// What the board needs of a setup record.
struct SetupNames
{
    QString sensorName;
    std::array<QString, kChannels> params;
    std::array<QString, kHousekeepingChannels> houseParams;
};

// One scan record as the board shows it, with the calculated fields.
struct BoardRow
{
    QString sensorHandle; // the scan handle: sensor handle + "V" (live) or "U" (upload)
    QString location;
    bool connected = false;
    bool sampling = false;
    std::array<QString, kChannels> latest;
    QString otherBits;
    QString resultsHandle;
    int connectStep = 0;
    bool control1 = false; // an exceedence is in force
    bool control4 = false; // an offline sample is under way
    bool control5 = false; // the offline readings view is selected

    // Calculated.
    QString sensorName;
    std::array<QString, kChannels> names;
    bool fdps = false;

    [[nodiscard]] bool uploading() const { return names[0] == kUploadingText; }
    static inline const QString kUploadingText = QStringLiteral("Uploading");
};

// The calculated fields of `row` from its setup record (none: all stay empty).
void calculateRow(BoardRow &row, const SetupNames *setup);

// Every scan record in key order with its calculated fields. `setup` is the setup table; a scan
// record without a setup record keeps empty names.
[[nodiscard]] QList<BoardRow> readBoardRows(store::Cursor &scan, store::Cursor &setup);

// How a cell is drawn.
enum class Ink { Black, Red, Green, White, Silver };
enum class Paper { White, Yellow };
struct CellLook
{
    QString text;
    Ink ink = Ink::Black;
    Paper paper = Paper::White;
    bool label = false;      // drawn from the cell's left edge after one blank
    bool alignRight = false; // readings sit at the right of their cells
};

// The cell at `column` of `row`; `focused` for the operator's current cell.
[[nodiscard]] CellLook cellLook(const BoardRow &row, int column, bool focused);

// The value a cell holds (what the board shows when it is not drawn as a label).
[[nodiscard]] QString cellValue(const BoardRow &row, int column);

} // namespace nimbal::latest

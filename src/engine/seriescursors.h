#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::engine {

// Open cursors on the series tables that readings are being filed into. Opening a cursor reads
// the table's layout from its file; a sample gets a reading every minute for days, so the cursor
// is kept rather than opened for every row. Room for a network's worth of running samples; the
// least recently used cursor is closed when more are needed.
class SeriesCursors
{
public:
    explicit SeriesCursors(store::TableStore &store, int capacity = 64);
    ~SeriesCursors();
    SeriesCursors(const SeriesCursors &) = delete;
    SeriesCursors &operator=(const SeriesCursors &) = delete;

    // The open cursor on the series table file at `path`, opened when needed; nullptr (and
    // *error) when the table cannot be opened.
    [[nodiscard]] store::Cursor *cursorFor(const QString &path, QString *error = nullptr);
    // Closes the cursor of one table (a sample ended, or a write failed and the file should be
    // looked at afresh next time).
    void forget(const QString &path);
    void clear();
    [[nodiscard]] int openCount() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QString path;
        std::unique_ptr<store::Cursor> cursor;
    };
    store::TableStore &m_store;
    int m_capacity;
    std::vector<Entry> m_entries; // most recently used last
};

} // namespace nimbal::engine

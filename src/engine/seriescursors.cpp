/*
 * Caches open table cursors by file path in a vector ordered from least to most recently used. The
 * capacity is at least one.
 */
#include "engine/seriescursors.h"

#include "store/cursor.h"
#include "store/tablestore.h"

#include <algorithm>

namespace nimbal::engine {

SeriesCursors::SeriesCursors(store::TableStore &store, int capacity)
    : m_store(store)
    , m_capacity(std::max(1, capacity))
{
}

SeriesCursors::~SeriesCursors() = default;

store::Cursor *SeriesCursors::cursorFor(const QString &path, QString *error)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.path == path; });
    if (it != m_entries.end()) {
        // A hit is rotated to the back to mark it most recently used; e.g. with paths A, B, C a
        // hit on B gives A, C, B.
        if (it + 1 != m_entries.end())
            std::rotate(it, it + 1, m_entries.end());
        return m_entries.back().cursor.get();
    }
    auto cursor = std::make_unique<store::Cursor>(m_store, path);
    if (!cursor->open(error))
        return nullptr;
    // The oldest entry is evicted only after the new cursor has opened, so a failed open leaves
    // the cache as it was.
    if (int(m_entries.size()) >= m_capacity)
        m_entries.erase(m_entries.begin());
    m_entries.push_back(Entry{path, std::move(cursor)});
    return m_entries.back().cursor.get();
}

void SeriesCursors::forget(const QString &path)
{
    std::erase_if(m_entries, [&](const Entry &e) { return e.path == path; });
}

void SeriesCursors::clear()
{
    m_entries.clear();
}

} // namespace nimbal::engine

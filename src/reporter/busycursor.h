#pragma once

#include <QApplication>
#include <QCursor>

namespace nimbal::reporter {

// The busy mouse cursor for the life of a scope, so that every way out restores the normal one.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace nimbal::reporter

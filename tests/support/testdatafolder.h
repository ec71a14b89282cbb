#pragma once

#include "store/datafolder.h"
#include "store/tablestore.h"

#include <QTemporaryDir>

#include <memory>

namespace nimbal::test {

// A fresh data folder in a temporary directory with every table created, and a store on it.
// Removed with everything in it when the object goes away.
class TestDataFolder
{
public:
    explicit TestDataFolder(bool install = true);
    ~TestDataFolder();

    [[nodiscard]] bool isValid() const { return m_ok; }
    [[nodiscard]] const store::DataFolder &folder() const { return m_folder; }
    [[nodiscard]] store::TableStore &store() { return *m_store; }
    [[nodiscard]] QString path(const QString &name) const { return m_folder.file(name); }
    [[nodiscard]] QString root() const { return m_folder.root(); }

private:
    QTemporaryDir m_dir;
    store::DataFolder m_folder;
    std::unique_ptr<store::TableStore> m_store;
    bool m_ok = false;
};

} // namespace nimbal::test

/*
 * Builds a data folder inside a temporary directory and, when asked, prepares it through the
 * store; isValid() reports whether both steps succeeded.
 */
#include "testdatafolder.h"

#include "store/installation.h"

namespace nimbal::test {

// m_dir is declared before m_folder, so the temporary directory already exists when its path is
// used here.
TestDataFolder::TestDataFolder(bool install)
    : m_folder(m_dir.path() + QStringLiteral("/Nimbal32"))
    , m_store(std::make_unique<store::TableStore>(m_folder))
{
    m_ok = m_dir.isValid();
    if (m_ok && install)
        m_ok = store::prepareDataFolder(*m_store).ok;
}

TestDataFolder::~TestDataFolder() = default;

} // namespace nimbal::test

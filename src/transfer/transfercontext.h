#pragma once

#include "services/failurelog.h"

#include <QString>

#include <functional>

namespace nimbal::services {
class Prompter;
}
namespace nimbal::store {
class SettingsList;
class TableStore;
} // namespace nimbal::store

namespace nimbal::transfer {

// What the import and export panels work with: the main window's store and settings lines (the
// sample counter of line 1), where the settings are saved, and how the operator is told things.
struct TransferContext
{
    store::TableStore &store;
    store::SettingsList &settings;
    QString settingsPath;
    services::Prompter &prompter;
    services::FailureLog failures;
    // Called after samples were added, so the views that poll the data-change stamp re-read.
    std::function<void()> samplesChanged = [] {};
    // Opens the manual (the Help button).
    std::function<void()> openManual = [] {};
};

} // namespace nimbal::transfer

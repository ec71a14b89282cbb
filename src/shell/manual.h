#pragma once

#include "store/datafolder.h"

#include <QUrl>

#include <functional>

namespace nimbal::services {
class Prompter;
}

namespace nimbal::shell {

using services::Prompter;

inline constexpr const char *kCouldntOpenManualText = "Couldn't open manual";

// How a document is handed to the desktop's default viewer; QDesktopServices::openUrl unless a
// test supplies its own.
using UrlOpener = std::function<bool(const QUrl &)>;

// OpenManual: opens the monitor manual of the data folder with the default viewer; shows
// "Couldn't open manual" when the file is missing or no viewer took it. Returns whether it opened.
bool openManual(const store::DataFolder &folder, Prompter &prompter, const UrlOpener &opener = {});

} // namespace nimbal::shell

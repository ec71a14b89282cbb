#pragma once

namespace nimbal::services {

// The program's version as the operator sees it (caption, setup tab, --version).
inline constexpr const char *kVersionText = "1.2.30";
inline constexpr const char *kApplicationName = "Nimbal";
inline constexpr const char *kOrganisationName = "Corvane";

} // namespace nimbal::services

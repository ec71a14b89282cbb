/*
 * Maps each target name to its fuzz body. targets() hands out the whole static table, and
 * findTarget() searches that same table by name.
 */
#include "targets.h"

#include <array>

namespace nimbal::fuzz {

namespace {
constexpr std::array<Target, 7> kTargets{{
    {"reply_fields", replyfields::fuzzOne},
    {"reply_assembly", replyassembly::fuzzOne},
    {"trevik_csv", trevikcsv::fuzzOne},
    {"settings_file", settingsfile::fuzzOne},
    {"settings_cipher", settingscipher::fuzzOne},
    {"settings_plain", settingsplain::fuzzOne},
    {"sim_network", simnetwork::fuzzOne},
}};
} // namespace

std::span<const Target> targets()
{
    return kTargets;
}

// A linear search by exact name. An unknown name gives nullptr.
const Target *findTarget(std::string_view name)
{
    for (const Target &t : kTargets) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

} // namespace nimbal::fuzz

#pragma once

#include "fuzzcheck.h"

#include <span>
#include <string_view>

// The fuzz targets: one body per outside input of the program and the simulator. The same bodies
// run under libFuzzer (fuzzermain.cpp, one executable each) and in the test suite, which feeds them
// the seed corpora and the kept regression inputs of fuzz/corpus/<name> and fuzz/regressions/<name>.
namespace nimbal::fuzz {

struct Target
{
    std::string_view name; // also the folder name of its corpus and regressions
    Body body;
};

[[nodiscard]] std::span<const Target> targets();
[[nodiscard]] const Target *findTarget(std::string_view name);

namespace replyfields {
int fuzzOne(const uint8_t *data, size_t size);
}
namespace replyassembly {
int fuzzOne(const uint8_t *data, size_t size);
}
namespace trevikcsv {
int fuzzOne(const uint8_t *data, size_t size);
}
namespace settingsfile {
int fuzzOne(const uint8_t *data, size_t size);
}
namespace settingscipher {
int fuzzOne(const uint8_t *data, size_t size);
}
namespace settingsplain {
int fuzzOne(const uint8_t *data, size_t size);
}
namespace simnetwork {
int fuzzOne(const uint8_t *data, size_t size);
}

} // namespace nimbal::fuzz

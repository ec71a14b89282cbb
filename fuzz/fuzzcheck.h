#pragma once

#include <cstddef>
#include <cstdint>

// What every fuzz target body is and how it says that something is wrong.
//
// A body takes one input, runs it through the code under test and checks what must hold for any
// input (a reply handed on is never longer than the buffer, a file read back gives the lines
// written, ...). A broken promise is as much a finding as a crash: FUZZ_CHECK reports it and
// aborts, which libFuzzer keeps as a crash input. The test suite, which runs the same bodies over
// the kept inputs, installs a handler that turns the report into a test failure instead.
namespace nimbal::fuzz {

using Body = int (*)(const uint8_t *data, size_t size);

// Called with the failed condition before the process would abort; may throw to take over.
using FailureHandler = void (*)(const char *what, const char *file, int line);
void setFailureHandler(FailureHandler handler);

[[noreturn]] void checkFailed(const char *what, const char *file, int line);

} // namespace nimbal::fuzz

#define FUZZ_CHECK(condition)                                            \
    do {                                                                 \
        if (!(condition))                                                \
            ::nimbal::fuzz::checkFailed(#condition, __FILE__, __LINE__); \
    } while (false)

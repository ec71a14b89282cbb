/*
 * Reports a failed fuzz check: an installed handler sees it first and may throw to take over; if
 * it returns, the report goes to stderr and the process aborts.
 */
#include "fuzzcheck.h"

#include <cstdio>
#include <cstdlib>

namespace nimbal::fuzz {

namespace {
FailureHandler g_handler = nullptr;
}

void setFailureHandler(FailureHandler handler)
{
    g_handler = handler;
}

void checkFailed(const char *what, const char *file, int line)
{
    if (g_handler)
        g_handler(what, file, line);
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

} // namespace nimbal::fuzz

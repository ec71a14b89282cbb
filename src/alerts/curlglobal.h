#pragma once

// libcurl's process-wide set-up must run once, before any transfer and never on two threads at
// the same time; the senders call this on their creating thread before they start a worker.
namespace nimbal::alerts {

// True when libcurl is ready (the first call's result is kept).
[[nodiscard]] bool ensureCurlGlobalInit();

} // namespace nimbal::alerts

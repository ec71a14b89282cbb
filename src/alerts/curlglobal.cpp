/*
 * Runs libcurl's global set-up once per process through std::call_once and gives the kept result
 * to every caller.
 */
#include "alerts/curlglobal.h"

#include <curl/curl.h>

#include <mutex>

namespace nimbal::alerts {

bool ensureCurlGlobalInit()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

} // namespace nimbal::alerts

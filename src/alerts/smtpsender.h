#pragma once

#include "alerts/alertrequests.h"

#include <atomic>

// Sends one alert e-mail over SMTP with implicit TLS (smtps) through libcurl and waits for the
// end. Blocking: TMailThread runs it on a worker thread. Thread-safe once ensureCurlGlobalInit()
// has run; each call has its own connection.
namespace nimbal::alerts {

// Time limits of one send: making the connection, and the whole exchange.
inline constexpr long kMailConnectTimeoutMs = 20'000;
inline constexpr long kMailTotalTimeoutMs = 90'000;

// The outcome of sending `request`. The recipients are the usable ones of request.recipients;
// without any, nothing is connected and the error is "No valid recipients for email alert". A
// recipient the server refuses fails alone: the others still get the message, and the outcome
// is sent with an error text naming the refused ones ("Sent, but the server refused ..."), so it
// can be logged as well. The error text never holds the password.
//
// `cancel`, when given, is watched during the exchange: once it is set the send ends within about
// a second as a failure (the program is ending and has given up waiting for it).
[[nodiscard]] MailOutcome sendMailAlert(const MailRequest &request, const std::atomic<bool> *cancel = nullptr);

} // namespace nimbal::alerts

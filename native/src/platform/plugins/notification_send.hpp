#pragma once
// System notifications through the session bus's notification service (libnotify).
#include <string>

#include "platform/result.hpp"

namespace varnosil::platform::notification {

// A title or body as a server should receive it: markup characters escaped when the server
// reads markup, unchanged otherwise. Some servers read it in titles too, so both get it.
std::string text_for_server(const std::string& text, bool server_reads_markup);

// Shows one notification. Blocks on D-Bus calls: call off the main thread. Without a bus
// or a notification server, an error naming the failure.
Status send_notification(const std::string& app_name, const std::string& title, const std::string& body);

}  // namespace varnosil::platform::notification

/*
 * Sends one desktop notification through libnotify while holding a process-wide mutex.
 * send_notification starts the library on first use with the application name. It then asks the
 * server whether it reads body markup and escapes the title and body when it does. Finally it
 * shows the notification and turns a failure into an error Status.
 */
#include "notification_send.hpp"

#include <libnotify/notify.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace varnosil::platform::notification {

namespace {

// libnotify keeps one global connection and proxy.
std::mutex& notify_mutex() {
  // A function-local static is built once, on the first call, and that construction is
  // thread-safe.
  static std::mutex mu;
  return mu;
}

bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  // Escaping depends only on whether the server lists the body-markup capability.
  bool markup = false;
  for (GList* l = caps; l; l = l->next) {
    if (std::strcmp(static_cast<const char*>(l->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

std::string text_for_server(const std::string& text, bool reads_markup) {
  // With markup, "a<b & c" is sent as "a&lt;b &amp; c".
  if (!reads_markup) return text;
  std::unique_ptr<char, decltype(&g_free)> escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())),
                                                   &g_free);
  return escaped.get();
}

Status send_notification(const std::string& app_name, const std::string& title, const std::string& body) {
  std::lock_guard lock(notify_mutex());
  // notify_init runs only when the library is not yet initted, so later calls skip it.
  if (!notify_is_initted() && !notify_init(app_name.c_str())) {
    return fail(std::string("failed to send notification: the notification library did not start"));
  }
  const bool markup = server_reads_markup();
  const std::string summary = text_for_server(title, markup);
  const std::string text = text_for_server(body, markup);
  std::unique_ptr<NotifyNotification, decltype(&g_object_unref)> n(
      notify_notification_new(summary.c_str(), text.empty() ? nullptr : text.c_str(), nullptr), &g_object_unref);
  GError* err = nullptr;
  if (!notify_notification_show(n.get(), &err)) {
    std::string msg = err ? err->message : "no answer from the notification service";
    if (err) g_error_free(err);
    return fail("failed to send notification: " + msg);
  }
  return ok();
}

}  // namespace varnosil::platform::notification

// System notifications ("plugin:notification|..."): permission is always granted on this
// platform; notify and show send through the session's notification service. The page's
// Notification object is served by scripts/notification.js.
#include <exception>

#include "notification_send.hpp"
#include "platform/app.hpp"
#include "plugins.hpp"

namespace varnosil::platform {

namespace page_scripts {
extern const char notification[];
}

namespace plugins {

namespace {

// {options: {title, body}} as the script side sends it, or {title, body}.
void notify(App& app, Invocation& inv) {
  const Json& args = inv.args;
  const Json& o = args.contains("options") && args["options"].is_object() ? args["options"] : args;
  if (!o.contains("title") || !o["title"].is_string()) {
    inv.resolver.reject(invalid_argument(inv.cmd, "title", o.contains("title") ? "invalid type: expected a string"
                                                                               : "missing required key title"));
    return;
  }
  std::string body;
  if (o.contains("body") && !o["body"].is_null()) {
    if (!o["body"].is_string()) {
      inv.resolver.reject(invalid_argument(inv.cmd, "body", "invalid type: expected a string"));
      return;
    }
    body = o["body"].get<std::string>();
  }
  // D-Bus calls may take long when a server is slow: never on the main thread.
  answer_off_main(inv.resolver, [app_name = app.context().product_name, title = o["title"].get<std::string>(),
                                 body = std::move(body)] {
    return notification::send_notification(app_name, title, body);
  });
}

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  std::string page_script() const override { return page_scripts::notification; }

  bool invoke(App& app, Invocation& inv) override {
    const std::string& c = inv.cmd;
    if (c == "is_permission_granted") {
      inv.resolver.resolve(true);
    } else if (c == "request_permission" || c == "permission_state" || c == "check_permissions") {
      inv.resolver.resolve("granted");
    } else if (c == "notify" || c == "show") {
      notify(app, inv);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_notification() { return std::make_unique<NotificationPlugin>(); }

}  // namespace plugins

}  // namespace varnosil::platform

#pragma once
#include <string>
#include <string_view>

#include "invoke.hpp"

namespace varnosil::platform {

class App;
class Window;
struct RunEvent;

// A platform plugin: commands "plugin:<name>|<command>", an optional page script and hooks.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Injected into the application's own top frame at document start.
  virtual std::string page_script() const { return {}; }
  // Called after admission; false when the plugin has no such command.
  virtual bool invoke(App& /*app*/, Invocation& /*inv*/) { return false; }
  virtual void on_window_created(App& /*app*/, Window& /*window*/) {}
  virtual void on_run_event(App& /*app*/, const RunEvent& /*event*/) {}
};

}  // namespace varnosil::platform

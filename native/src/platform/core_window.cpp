// The window commands the page may call ("plugin:window|..."), the resized event and the
// drag-region script.
#include "core_window.hpp"

#include "gtk_runtime.hpp"

namespace varnosil::platform {

namespace page_scripts {
extern const char drag[];
}

namespace {

class CoreWindow final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  std::string page_script() const override { return page_scripts::drag; }

  bool invoke(App& app, Invocation& inv) override {
    // Every command needs the calling window; a label with no window is rejected and counted as
    // handled.
    Window* w = app.get_window(inv.window_label);
    if (!w) {
      inv.resolver.reject("window not found");
      return true;
    }
    const std::string& c = inv.cmd;
    if (c == "close") {
      w->close();
    } else if (c == "minimize") {
      w->minimize();
    } else if (c == "maximize") {
      // maximize and unmaximize check the current state first, so they toggle only when the state
      // would change, unlike toggle_maximize.
      if (!w->is_maximized()) w->toggle_maximize();
    } else if (c == "unmaximize") {
      if (w->is_maximized()) w->toggle_maximize();
    } else if (c == "toggle_maximize" || c == "internal_toggle_maximize") {
      w->toggle_maximize();
    } else if (c == "is_maximized") {
      inv.resolver.resolve(w->is_maximized());
      return true;
    } else if (c == "is_focused") {
      inv.resolver.resolve(w->is_focused());
      return true;
    } else if (c == "start_dragging") {
      // When start_dragging reports no held mouse button, the call is rejected instead of resolved
      // with null.
      if (!w->start_dragging()) {
        inv.resolver.reject("no pressed mouse button to drag with");
        return true;
      }
    } else {
      // An unknown command returns false without resolving, so the invocation is not answered
      // here.
      return false;
    }
    // Commands with no value of their own resolve with null.
    inv.resolver.resolve(nullptr);
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_core_window() { return std::make_unique<CoreWindow>(); }

}  // namespace varnosil::platform

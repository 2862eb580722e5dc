// Keeps every window's size, position and flags from one run to the next: restored when the
// window is created (before it is shown), saved when the application is asked to exit
// (before the windows are destroyed). The page has no commands here.
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/gtk_runtime.hpp"
#include "plugins.hpp"
#include "window_state_file.hpp"

namespace varnosil::platform::plugins {

namespace {

namespace ws = window_state;

std::vector<ws::Rect> monitor_rects(GtkWindow* window) {
  std::vector<ws::Rect> out;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    out.push_back({r.x, r.y, r.width, r.height});
  }
  return out;
}

class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }

  void on_window_created(App& app, Window& window) override {
    if (!window.impl() || !window.impl()->window) return;
    // Missing, unreadable or corrupt: the configured defaults.
    auto text = ws::read_state(ws::state_file(app.context().identifier));
    if (!text) return;
    auto saved = ws::parse(*text);
    auto it = saved.find(window.label());
    if (it == saved.end()) return;
    const WindowConfig& c = window.impl()->config;
    auto plan =
        ws::plan_restore(it->second, monitor_rects(window.impl()->window), static_cast<int>(std::lround(c.min_width)),
                         static_cast<int>(std::lround(c.min_height)));
    window.apply_geometry(plan.geometry, plan.position);
  }

  void on_run_event(App& app, const RunEvent& event) override {
    if (event.kind != RunEvent::Kind::ExitRequested) return;
    std::vector<std::pair<std::string, Geometry>> windows;
    for (const auto& c : app.context().windows) {
      Window* w = app.get_window(c.label);
      if (!w) continue;
      Geometry g = w->geometry();
      if (g.width <= 0 || g.height <= 0) continue;  // never laid out
      windows.emplace_back(c.label, g);
    }
    if (windows.empty()) return;
    auto st = ws::write_state(ws::state_file(app.context().identifier), ws::serialize(windows));
    if (!st) std::fprintf(stderr, "failed to save the window state: %s\n", st.error().c_str());
  }
};

}  // namespace

std::unique_ptr<Plugin> make_window_state() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace varnosil::platform::plugins

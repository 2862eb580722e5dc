#pragma once
// A native window of the application, addressed by its label. Operations run on the main
// thread; the handle stays valid for the life of the application.
#include <cstdint>
#include <optional>
#include <string>

namespace varnosil::platform {

struct Monitor {
  uint32_t width = 0, height = 0;  // physical pixels
  double scale_factor = 1.0;
  int32_t x = 0, y = 0;  // physical position of the monitor
};

struct Geometry {
  int x = 0, y = 0;                  // logical position
  int width = 0, height = 0;         // logical size (when not maximised)
  bool maximized = false, visible = true, decorated = false, fullscreen = false;
};

class Window {
 public:
  struct Impl;
  explicit Window(Impl* impl) : impl_(impl) {}

  const std::string& label() const;
  std::optional<Monitor> current_monitor() const;
  // Logical pixels; fractions are rounded to the nearest whole pixel.
  bool set_size(double width, double height);
  bool center();
  void close();
  void minimize();
  void toggle_maximize();
  bool is_maximized() const;
  bool is_focused() const;
  bool start_dragging();
  Geometry geometry() const;
  // Before the window is shown; without `position` it is placed as configured.
  void apply_geometry(const Geometry& g, bool position = true);
  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

}  // namespace varnosil::platform

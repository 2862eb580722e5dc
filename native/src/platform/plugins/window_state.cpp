#include "plugins.hpp"

namespace varnosil::platform::plugins {

namespace {

class WindowStatePlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window-state"; }
};

}  // namespace

std::unique_ptr<Plugin> make_window_state() { return std::make_unique<WindowStatePlugin>(); }

}  // namespace varnosil::platform::plugins

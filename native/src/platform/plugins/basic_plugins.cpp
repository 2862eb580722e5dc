// Plugins whose commands come later register by name now, so that the order holds.
#include "plugins.hpp"

namespace varnosil::platform::plugins {

namespace {

// A plugin with only a name: no commands, script or hooks, so every invocation returns false
// through the base class.
class NamedPlugin final : public Plugin {
 public:
  explicit NamedPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }

 private:
  // A view, not a copy; the names given below are string literals, which last for the whole
  // program.
  std::string_view name_;
};

}  // namespace

// Each factory makes a new plugin whose name is the <name> in "plugin:<name>|" keys.
std::unique_ptr<Plugin> make_updater() { return std::make_unique<NamedPlugin>("updater"); }
std::unique_ptr<Plugin> make_process() { return std::make_unique<NamedPlugin>("process"); }
std::unique_ptr<Plugin> make_opener() { return std::make_unique<NamedPlugin>("opener"); }
std::unique_ptr<Plugin> make_dialog() { return std::make_unique<NamedPlugin>("dialog"); }
std::unique_ptr<Plugin> make_notification() { return std::make_unique<NamedPlugin>("notification"); }
std::unique_ptr<Plugin> make_window_state() { return std::make_unique<NamedPlugin>("window-state"); }

}  // namespace varnosil::platform::plugins

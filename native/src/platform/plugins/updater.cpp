#include "plugins.hpp"

namespace varnosil::platform::plugins {

namespace {

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
};

}  // namespace

std::unique_ptr<Plugin> make_updater() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace varnosil::platform::plugins

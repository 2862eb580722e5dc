#include "plugins.hpp"

namespace varnosil::platform::plugins {

namespace {

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
};

}  // namespace

std::unique_ptr<Plugin> make_process() { return std::make_unique<ProcessPlugin>(); }

}  // namespace varnosil::platform::plugins

#include "plugins.hpp"

namespace varnosil::platform::plugins {

namespace {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
};

}  // namespace

std::unique_ptr<Plugin> make_opener() { return std::make_unique<OpenerPlugin>(); }

}  // namespace varnosil::platform::plugins

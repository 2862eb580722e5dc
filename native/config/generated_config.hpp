#pragma once
#include <span>

#include "platform/assets.hpp"
#include "platform/context.hpp"

namespace varnosil::config {

// The application context compiled into the executable.
platform::Context build_generated_config(std::span<const platform::AssetEntry> assets);

// Body of the start-up configuration thread.
platform::Context generated_config_thread(std::span<const platform::AssetEntry> assets);

// The content security policy of the document, before the build adds its script hashes.
extern const char kContentSecurityPolicy[];

}  // namespace varnosil::config

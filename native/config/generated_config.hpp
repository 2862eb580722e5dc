#pragma once
#include <span>

#include "platform/assets.hpp"
#include "platform/context.hpp"

namespace varnosil::config {

// The application context compiled into the executable.
platform::Context build_generated_config(const platform::EmbeddedAssets& assets);

// Body of the start-up configuration thread.
platform::Context generated_config_thread(const platform::EmbeddedAssets& assets);

// Checks of the values the builder parses; an invalid one stops the process.
bool valid_version(std::string_view v);
bool valid_dev_url(std::string_view url);

// The content security policy of the document, before the build adds its script hashes.
extern const char kContentSecurityPolicy[];

}  // namespace varnosil::config

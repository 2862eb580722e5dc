/*
 * Factories for the built-in plugins, each returning a new plugin that the caller owns.
 */
#pragma once
#include <memory>

#include "platform/plugin.hpp"

namespace varnosil::platform::plugins {

std::unique_ptr<Plugin> make_updater();
std::unique_ptr<Plugin> make_process();
std::unique_ptr<Plugin> make_opener();
std::unique_ptr<Plugin> make_dialog();
std::unique_ptr<Plugin> make_notification();
std::unique_ptr<Plugin> make_window_state();

}  // namespace varnosil::platform::plugins

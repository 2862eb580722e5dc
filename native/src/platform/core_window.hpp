#pragma once
#include <memory>

#include "plugin.hpp"

namespace varnosil::platform {

// Built into every application: the page's window operations.
std::unique_ptr<Plugin> make_core_window();

// Events the native side sends about the window.
inline constexpr const char* kResizedEvent = "window:resized";
inline constexpr const char* kDragDropEvent = "webview:drag-drop";

}  // namespace varnosil::platform

#pragma once
// The application context: everything fixed at build time that the runtime reads.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets.hpp"
#include "json.hpp"
#include "permission.hpp"

namespace varnosil::platform {

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the application's own origin
  std::string title;
  double width = 800, height = 600;
  double min_width = 0, min_height = 0;
  bool center = true;
  bool decorations = true;
  bool transparent = false;
  bool resizable = true;
  bool maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true;
  bool drag_drop_enabled = true;
  bool fullscreen = false, maximized = false, always_on_top = false;
  uint8_t background_rgba[4] = {255, 255, 255, 255};
};

struct Icon {
  std::span<const uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

struct BuildSettings {
  // Development builds only; kept as data, never loaded by a shipped or tested build.
  std::string dev_url;
  std::string frontend_dist;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::string minimum_macos_version;
};

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  Icon default_icon;
  std::vector<WindowConfig> windows;
  std::string csp;
  // Sources added to the policy of "/index.html" ('sha256-...' of its inline scripts).
  std::vector<std::string> index_script_hashes;
  std::span<const AssetEntry> assets;
  BuildSettings build;
  BundleSettings bundle;
  Authority authority;
  Json plugin_settings = Json::object();
};

}  // namespace varnosil::platform

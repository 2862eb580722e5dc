#include "generated_config.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/fatal.hpp"

namespace varnosil::config {

using platform::Authority;
using platform::Context;
using platform::Grant;
using platform::WindowConfig;

const char kContentSecurityPolicy[] =
    "default-src 'self'; img-src 'self' data: asset: https://asset.localhost; font-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self' ipc: http://ipc.localhost";

namespace {

// 32 x 32 RGBA: a rounded square in the brand's violet with a light chevron.
std::array<uint8_t, 32 * 32 * 4> make_icon() {
  std::array<uint8_t, 32 * 32 * 4> px{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = &px[static_cast<size_t>((y * 32 + x) * 4)];
      double dx = std::max(0.0, std::abs(x + 0.5 - 16) - 10), dy = std::max(0.0, std::abs(y + 0.5 - 16) - 10);
      double d = std::sqrt(dx * dx + dy * dy);
      if (d > 5.5) continue;
      double a = std::clamp(5.5 - d, 0.0, 1.0);
      p[0] = 0x6d;
      p[1] = 0x5b;
      p[2] = 0xf0;
      // The chevron ">" of a prompt.
      int cx = x - 9, cy = y - 16;
      bool chevron = (std::abs(cy) <= 7 && std::abs(cx - (7 - std::abs(cy))) <= 1);
      bool underscore = (y >= 22 && y <= 23 && x >= 17 && x <= 24);
      if (chevron || underscore) p[0] = p[1] = p[2] = 0xf4;
      p[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  }
  return px;
}

const std::array<uint8_t, 32 * 32 * 4>& default_icon() {
  static const auto icon = make_icon();
  return icon;
}

void grant(Authority& a, const char* source, std::initializer_list<const char*> commands,
           std::optional<int> scope = std::nullopt) {
  for (const char* c : commands) {
    Grant g;
    g.local = true;
    g.windows = {"Varnosil", "main"};
    g.scope = scope;
    a.grants[std::string("plugin:") + source + "|" + c].push_back(std::move(g));
  }
}

Authority make_authority() {
  Authority a;
  grant(a, "app",
        {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
         "version", "platform_version"});
  grant(a, "dialog", {"open", "save"});
  grant(a, "event", {"emit", "emit_to", "listen", "unlisten"});
  grant(a, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  grant(a, "menu",
        {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
         "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
         "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
         "text"});
  grant(a, "notification",
        {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
         "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
         "register_listener", "remove_active", "request_permission", "show"});
  grant(a, "opener", {"open_path"}, 2);
  grant(a, "opener", {"open_url"}, 1);
  grant(a, "opener", {"reveal_item_in_dir"}, 3);
  grant(a, "path",
        {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  grant(a, "process", {"restart"});
  grant(a, "resources", {"close"});
  grant(a, "tray",
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
         "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  grant(a, "updater", {"check", "download", "download_and_install", "install"});
  grant(a, "webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  grant(a, "window",
        {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
         "inner_position", "inner_size", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
         "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
         "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
         "scale_factor", "scene_identifier", "theme", "title", "internal_toggle_maximize", "close", "maximize",
         "minimize", "start_dragging", "toggle_maximize", "unmaximize"});
  a.scopes[1] = {{"url", "https://*"}, {"url", "http://*"}};
  a.scopes[2] = {{"path", "**"}};
  a.scopes[3] = {{"path", "**"}};
  for (const auto& [key, grants] : a.grants) {
    for (const auto& g : grants) {
      for (const auto& w : g.windows) {
        if (w.empty()) fatal("invalid window label pattern in " + key);
      }
    }
  }
  return a;
}

}  // namespace

Context build_generated_config(std::span<const platform::AssetEntry> assets) {
  Context c;
  c.product_name = "Varnosil";
  c.version = "0.53.0";
  c.identifier = "dev.varnosil.desktop";
  c.package_name = "varnosil-desktop";
  const auto& icon = default_icon();
  c.default_icon = {std::span<const uint8_t>(icon.data(), icon.size()), 32, 32};

  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Varnosil";
  w.width = 1024.0;
  w.height = 720.0;
  w.min_width = 480.0;
  w.min_height = 320.0;
  w.center = true;
  w.decorations = false;
  w.transparent = true;
  w.background_rgba[0] = w.background_rgba[1] = w.background_rgba[2] = w.background_rgba[3] = 0;
  w.resizable = w.maximizable = w.minimizable = w.closable = true;
  w.visible = w.focus = true;
  w.drag_drop_enabled = true;
  c.windows.push_back(w);

  c.csp = kContentSecurityPolicy;
  c.assets = assets;
  c.authority = make_authority();
  return c;
}

Context generated_config_thread(std::span<const platform::AssetEntry> assets) {
  return build_generated_config(assets);
}

}  // namespace varnosil::config

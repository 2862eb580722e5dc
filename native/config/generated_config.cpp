/*
 * Builds the application context compiled into the program: identity, the single main window,
 * build paths, bundle icons, the document's content security policy, the embedded assets, a
 * command authority and the updater settings. The version and the development-server address are
 * parsed by valid_version and valid_dev_url, and a bad value stops the process. make_authority
 * fills a map from "plugin:<source>|<command>" keys to grants and ties three command groups to
 * numbered scopes. generated_config_thread only forwards to build_generated_config so it can serve
 * as a thread body.
 */
#include "generated_config.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/fatal.hpp"

namespace varnosil::config {

using platform::Authority;
using platform::Context;
using platform::Grant;
using platform::WindowConfig;

// Scripts may come only from the document's own origin and inline styles are allowed. Connections
// may go only to the own origin, the ipc scheme and the local ipc host.
const char kContentSecurityPolicy[] =
    "default-src 'self'; img-src 'self' data: asset: https://asset.localhost; font-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self' ipc: http://ipc.localhost";

namespace {

// The 32 x 32 RGBA application icon, drawn by scripts/make-icons.py.
constexpr std::array<uint8_t, 32 * 32 * 4> kDefaultIcon = {
#include "default_icon.inc"
};


// Adds one grant per command, local and limited to the two window labels. A key seen again gets
// another grant appended rather than replaced. For example, grant(a, "opener", {"open_url"}, 1)
// files a grant with scope 1 under "plugin:opener|open_url".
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
  // These numbers are scope ids resolved through a.scopes below. Id 1 holds the http and https URL
  // patterns, and ids 2 and 3 each match any path.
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
  // Walks every grant, and an empty window label stops the process with the key named.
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

// Splits on each dot, checks every piece and then requires exactly three pieces. "1.2.3" passes;
// "1.02.3" fails on the leading zero, "1.2" on the count, and "1.2.3." on the empty piece after
// the last dot.
bool valid_version(std::string_view v) {
  // major.minor.patch, decimal, no leading zeros.
  int parts = 0;
  size_t i = 0;
  // The loop condition is i <= size so that a trailing dot leaves one more, empty, piece to
  // reject.
  while (i <= v.size()) {
    size_t j = v.find('.', i);
    if (j == std::string_view::npos) j = v.size();
    std::string_view n = v.substr(i, j - i);
    if (n.empty() || n.size() > 9 || (n.size() > 1 && n[0] == '0')) return false;
    for (char ch : n) {
      if (ch < '0' || ch > '9') return false;
    }
    ++parts;
    i = j + 1;
  }
  return parts == 3;
}

bool valid_dev_url(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (!url.starts_with(scheme)) return false;
  std::string_view rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view authority = rest.substr(0, slash);
  // The last colon is used so that "[::1]:8080" splits into the bracketed IPv6 host and its port.
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = authority.substr(0, colon), port = authority.substr(colon + 1);
  if (host != "localhost" && host != "127.0.0.1" && host != "[::1]") return false;
  // Five digits at most keep p within int before the range test; "99999" parses and is then
  // refused as above 65535.
  if (port.empty() || port.size() > 5) return false;
  int p = 0;
  for (char ch : port) {
    if (ch < '0' || ch > '9') return false;
    p = p * 10 + (ch - '0');
  }
  return p >= 1 && p <= 65535;
}

Context build_generated_config(const platform::EmbeddedAssets& assets) {
  Context c;
  c.product_name = "Varnosil";
  c.version = VARNOSIL_VERSION;
  c.identifier = "dev.varnosil.desktop";
  c.package_name = "varnosil-desktop";
  // A view over the static array, whose storage lasts for the whole program, described as 32 by 32
  // pixels.
  c.default_icon = {std::span<const uint8_t>(kDefaultIcon.data(), kDefaultIcon.size()), 32, 32};
  if (!valid_version(c.version)) fatal("invalid version in the configuration: " + c.version);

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

  c.build.dev_url = "http://localhost:1420/";
  c.build.frontend_dist = "../dist";
  if (!valid_dev_url(c.build.dev_url)) fatal("invalid development server address: " + c.build.dev_url);
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.bundle.minimum_macos_version = "10.13";

  c.csp = kContentSecurityPolicy;
  c.assets = assets.entries;
  c.index_script_hashes.assign(assets.index_script_hashes.begin(), assets.index_script_hashes.end());
  c.authority = make_authority();
  // The update feed, tried in this order, and the key that release archives are signed with.
  // The updater plugin checks both when it starts.
  c.plugin_settings["updater"] = {
      {"active", true},
      {"endpoints", Json::array({"https://updates.varnosil.dev/latest/latest.json",
                                 "https://code.varnosil.dev/varnosil/desktop/releases/latest/download/latest.json"})},
      {"pubkey",
       "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNkE2OEZFQTFDQTJENEUyNApS"
       "V1FrVGkzS29mNW9hdEZZVWRmWk05Z1NuNlI5SlhNR2Zvd3JHK3c5MHVocVYzdmdjQUlJK3huQwo="}};
  return c;
}

Context generated_config_thread(const platform::EmbeddedAssets& assets) {
  return build_generated_config(assets);
}

}  // namespace varnosil::config

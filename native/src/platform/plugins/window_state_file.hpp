#pragma once
// The window-state file: one JSON object keyed by window label, each entry the window's
// size and position when not maximised and its four flags:
//   {"main": {"width": 1024, "height": 720, "x": 128, "y": 24,
//             "maximized": false, "visible": true, "decorated": false, "fullscreen": false}}
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "platform/window.hpp"

namespace varnosil::platform::window_state {

inline constexpr const char* kFileName = ".window-state.json";
// Larger sizes are not restored; nor is a file larger than this.
inline constexpr int kMaxSize = 16384;
inline constexpr size_t kMaxFileBytes = 1 << 20;

struct Rect {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

// The valid entries of a state file; an entry with a missing key, a wrong type or a size
// out of range is left out, and a text that is not a JSON object gives none.
std::map<std::string, Geometry> parse(std::string_view text);
std::string serialize(const std::vector<std::pair<std::string, Geometry>>& windows);

// True when the window's rectangle overlaps at least one monitor.
bool on_some_monitor(const Geometry& g, std::span<const Rect> monitors);

struct Restore {
  Geometry geometry;
  bool position = false;  // false: keep the configured placement
};
// What to apply for a saved entry: the size no smaller than the minimum, the position only
// where some monitor shows the window.
Restore plan_restore(const Geometry& saved, std::span<const Rect> monitors, int min_width, int min_height);

// The folder named by the bundle identifier under the user's configuration folder.
std::filesystem::path state_file(std::string_view identifier);
// The file's text; an error when it is missing, unreadable or too large.
Result<std::string> read_state(const std::filesystem::path& file);
// Temporary file, flushed to disk, renamed over the old one.
Status write_state(const std::filesystem::path& file, std::string_view text);

}  // namespace varnosil::platform::window_state

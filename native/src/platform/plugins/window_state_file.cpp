/*
 * Reads, validates and writes the JSON file that holds saved window geometry, and decides how much
 * of a saved entry to apply. parse() keeps only entries whose eight fields all pass int_field() or
 * bool_field(), and serialize() writes the same eight keys so that a saved file parses back.
 * plan_restore() first raises the size to the configured minimum and then tests the enlarged
 * rectangle against the monitors with on_some_monitor(). read_state() and write_state() report
 * failures as error strings instead of throwing.
 */
#include "window_state_file.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/json.hpp"
#include "platform/unique_fd.hpp"

namespace varnosil::platform::window_state {

namespace {

// Accepts only JSON integers inside [lo, hi]; a float, a string or a missing key gives nullopt.
// For example, a width of 20000 against kMaxSize (16384) gives nullopt, which drops the whole
// entry in parse_entry().
std::optional<int> int_field(const Json& entry, const char* key, int64_t lo, int64_t hi) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  // Large unsigned values would wrap in the conversion below.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(hi)) return std::nullopt;
  auto v = it->get<int64_t>();
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<bool> bool_field(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<Geometry> parse_entry(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  // x and y may be any int, including negative values for monitors left of or above the origin;
  // only the size is bounded.
  constexpr int64_t kIntMin = std::numeric_limits<int>::min(), kIntMax = std::numeric_limits<int>::max();
  auto width = int_field(entry, "width", 1, kMaxSize);
  auto height = int_field(entry, "height", 1, kMaxSize);
  auto x = int_field(entry, "x", kIntMin, kIntMax);
  auto y = int_field(entry, "y", kIntMin, kIntMax);
  auto maximized = bool_field(entry, "maximized");
  auto visible = bool_field(entry, "visible");
  auto decorated = bool_field(entry, "decorated");
  auto fullscreen = bool_field(entry, "fullscreen");
  // All eight keys are required, so an entry with fewer fields restores nothing for that window
  // instead of mixing saved and default values.
  if (!width || !height || !x || !y || !maximized || !visible || !decorated || !fullscreen) return std::nullopt;
  Geometry g;
  g.width = *width;
  g.height = *height;
  g.x = *x;
  g.y = *y;
  g.maximized = *maximized;
  g.visible = *visible;
  g.decorated = *decorated;
  g.fullscreen = *fullscreen;
  return g;
}

}  // namespace

std::map<std::string, Geometry> parse(std::string_view text) {
  std::map<std::string, Geometry> out;
  // With exceptions disabled, malformed text yields a discarded value that is not an object, so
  // bad JSON gives an empty map instead of throwing.
  Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!doc.is_object()) return out;
  // A bad entry is skipped without affecting the other labels.
  for (const auto& [label, entry] : doc.items()) {
    if (auto g = parse_entry(entry)) out.emplace(label, *g);
  }
  return out;
}

std::string serialize(const std::vector<std::pair<std::string, Geometry>>& windows) {
  Json doc = Json::object();
  for (const auto& [label, g] : windows) {
    Json e = Json::object();
    e["width"] = g.width;
    e["height"] = g.height;
    e["x"] = g.x;
    e["y"] = g.y;
    e["maximized"] = g.maximized;
    e["visible"] = g.visible;
    e["decorated"] = g.decorated;
    e["fullscreen"] = g.fullscreen;
    // A repeated label overwrites the earlier entry, so the last one wins.
    doc[label] = std::move(e);
  }
  // The replace handler writes invalid UTF-8 in a label as U+FFFD instead of throwing during dump.
  return doc.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

bool on_some_monitor(const Geometry& g, std::span<const Rect> monitors) {
  return std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
    // The intersection is computed in 64 bits so that x + width cannot overflow int, e.g. x =
    // 2147483000 with width 1000. Edges that only touch do not count: a window at x = 1920 beside
    // a monitor spanning 0 to 1920 gives left = right = 1920, so there is no overlap.
    int64_t left = std::max<int64_t>(g.x, m.x), top = std::max<int64_t>(g.y, m.y);
    int64_t right = std::min<int64_t>(int64_t{g.x} + g.width, m.x + m.width);
    int64_t bottom = std::min<int64_t>(int64_t{g.y} + g.height, m.y + m.height);
    return left < right && top < bottom;
  });
}

Restore plan_restore(const Geometry& saved, std::span<const Rect> monitors, int min_width, int min_height) {
  Restore r{saved, false};
  // Example: a saved size of 200x100 with a minimum of 400x300 gives 400x300, and the monitor test
  // below uses this enlarged size, not the saved one.
  r.geometry.width = std::max(saved.width, min_width);
  r.geometry.height = std::max(saved.height, min_height);
  r.position = on_some_monitor(r.geometry, monitors);
  return r;
}

std::filesystem::path state_file(std::string_view identifier) {
  // $XDG_CONFIG_HOME, else ~/.config.
  return std::filesystem::path(g_get_user_config_dir()) / std::string(identifier) / kFileName;
}

Result<std::string> read_state(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(last_sys_error_text());
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return fail(last_sys_error_text());
  // The check runs on the open descriptor, so a directory, device or FIFO at the path is rejected
  // before any read, and an oversized file is never read.
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
    return fail(std::string("not a state file"));
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_sys_error_text());
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // The limit is enforced again while reading, since the file can grow after fstat.
    if (text.size() > kMaxFileBytes) return fail(std::string("not a state file"));
  }
  return text;
}

Status write_state(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  // The per-identifier folder may not exist yet; a folder that already exists is not an error.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());
  GError* err = nullptr;
  // A temporary file beside the target, fsync'ed, then renamed over it.
  if (!g_file_set_contents_full(
          file.c_str(), text.data(), static_cast<gssize>(text.size()),
          static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
          &err)) {
    // err may be left null, so a fixed message is used in its place.
    std::string msg = err ? err->message : "write failed";
    if (err) g_error_free(err);
    return fail(msg);
  }
  return ok();
}

}  // namespace varnosil::platform::window_state

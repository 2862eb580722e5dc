#pragma once
// Path helpers shared by the workspace commands.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace varnosil::workspace_paths {

// `folder` and `name` with exactly one separator between them.
inline std::string join(std::string_view folder, std::string_view name) {
  size_t last = folder.find_last_not_of('/');
  std::string out(last == std::string_view::npos ? std::string_view{} : folder.substr(0, last + 1));
  out += '/';
  out += name;
  return out;
}

// The folder holding `path`: "" for a bare name, "/" for an entry of the root.
inline std::string parent(std::string_view path) {
  size_t last = path.find_last_not_of('/');
  if (last == std::string_view::npos) return {};
  size_t slash = path.find_last_of('/', last);
  if (slash == std::string_view::npos) return {};
  size_t end = path.find_last_not_of('/', slash);
  return end == std::string_view::npos ? std::string("/") : std::string(path.substr(0, end + 1));
}

// Whether `path` names a folder, links followed.
inline bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace varnosil::workspace_paths

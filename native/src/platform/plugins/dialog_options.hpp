#pragma once
// The options of the open and save panels as the page sends them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace varnosil::platform::dialog {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> default_path;
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
};

// Reads `args.options` when it is an object, else `args` itself. An absent or null key
// keeps its default; a key of the wrong type is an error naming it.
Result<DialogOptions> parse_options(std::string_view cmd, const Json& args);

// A file-name pattern for one extension, matching it in any letter case: "png" gives
// "*.[pP][nN][gG]". A leading "*." or "." is dropped; "*" or an empty extension matches every file.
std::string extension_pattern(std::string_view extension);

}  // namespace varnosil::platform::dialog

/*
 * Turns the page's panel options into DialogOptions and file extensions into GTK glob patterns.
 * parse_options checks each known key in turn, stops at the first wrong type with an error naming
 * that key, and ignores keys it does not know. extension_pattern writes each letter as a bracket
 * holding both cases, so a match does not depend on letter case.
 */
#include "dialog_options.hpp"

#include <cctype>

#include "platform/invoke.hpp"

namespace varnosil::platform::dialog {

namespace {

// A key set to null counts as absent, so {"title": null} keeps the default.
bool present(const Json& o, const char* key) { return o.contains(key) && !o[key].is_null(); }

}  // namespace

Result<DialogOptions> parse_options(std::string_view cmd, const Json& args) {
  // With {"options": 5}, options is not an object, so the checks read args itself.
  const Json& o = args.contains("options") && args["options"].is_object() ? args["options"] : args;
  DialogOptions out;
  auto wrong = [&](const char* key, const char* expected) {
    return fail(invalid_argument(cmd, key, std::string("invalid type: expected ") + expected));
  };
  for (auto [key, field] : {std::pair{"multiple", &out.multiple}, std::pair{"directory", &out.directory}}) {
    if (!present(o, key)) continue;
    if (!o[key].is_boolean()) return wrong(key, "a boolean");
    *field = o[key].get<bool>();
  }
  for (auto [key, field] : {std::pair{"defaultPath", &out.default_path}, std::pair{"title", &out.title}}) {
    if (!present(o, key)) continue;
    if (!o[key].is_string()) return wrong(key, "a string");
    *field = o[key].get<std::string>();
  }
  if (present(o, "filters")) {
    if (!o["filters"].is_array()) return wrong("filters", "a list of {name, extensions}");
    // Each filter needs a string name and an extensions list; one filter of the wrong shape fails
    // the whole call.
    for (const auto& f : o["filters"]) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
          !f["extensions"].is_array()) {
        return wrong("filters", "a list of {name, extensions}");
      }
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) return wrong("filters", "extensions as strings");
        filter.extensions.push_back(e.get<std::string>());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

std::string extension_pattern(std::string_view extension) {
  if (extension.starts_with("*.")) {
    extension.remove_prefix(2);
  } else if (extension.starts_with(".")) {
    extension.remove_prefix(1);
  }
  // Once the prefix is dropped, "*.*", "." and "" all become "*".
  if (extension.empty() || extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Taken literally.
      out += '[';
      // For example, "a*b" gives "*.[aA][*][bB]".
      out += c;
      out += ']';
    } else {
      // Digits and other characters pass through unchanged: "mp3" gives "*.[mM][pP]3".
      out += c;
    }
  }
  return out;
}

}  // namespace varnosil::platform::dialog

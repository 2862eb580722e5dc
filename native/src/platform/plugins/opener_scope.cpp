/*
 * Decides whether an address or a path matches one of a scope's entries. url_in_scope lower-cases
 * the scheme of both the address and each "url" pattern, then hands them to glob_match.
 * path_in_scope matches "path" entries with path_glob. Entries with other keys are skipped, and an
 * empty scope admits nothing.
 */
#include "opener_scope.hpp"

#include <cctype>

namespace varnosil::platform::opener {

namespace {

bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The address with its scheme in lower case; the rest as written.
std::optional<std::string> with_lower_scheme(std::string_view url) {
  auto scheme = url_scheme(url);
  if (!scheme) return std::nullopt;
  return *scheme + std::string(url.substr(scheme->size()));
}

bool path_glob(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  // Checked before "*" so that "**" acts as one wildcard that may cross "/"; each split of the
  // text is tried, from matching nothing to matching all of it.
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    for (size_t i = 0; i <= text.size(); ++i) {
      if (path_glob(rest, text.substr(i))) return true;
    }
    return false;
  }
  if (pattern[0] == '*') {
    std::string_view rest = pattern.substr(1);
    for (size_t i = 0; i <= text.size(); ++i) {
      if (path_glob(rest, text.substr(i))) return true;
      if (i < text.size() && text[i] == '/') return false;
    }
    return false;
  }
  return !text.empty() && pattern[0] == text[0] && path_glob(pattern.substr(1), text.substr(1));
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  if (url.empty() || !is_alpha(url[0])) return std::nullopt;
  for (size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') {
      std::string s(url.substr(0, i));
      for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return s;
    }
    if (!is_alnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

bool url_in_scope(const std::vector<ScopeEntry>& scope, std::string_view url) {
  auto text = with_lower_scheme(url);
  if (!text) return false;
  for (const auto& e : scope) {
    if (e.key != "url") continue;
    auto pattern = with_lower_scheme(e.pattern);
    // A pattern with no valid scheme goes to glob_match unchanged.
    if (glob_match(pattern ? *pattern : e.pattern, *text)) return true;
  }
  return false;
}

bool path_in_scope(const std::vector<ScopeEntry>& scope, std::string_view path) {
  for (const auto& e : scope) {
    if (e.key == "path" && path_glob(e.pattern, path)) return true;
  }
  return false;
}

}  // namespace varnosil::platform::opener

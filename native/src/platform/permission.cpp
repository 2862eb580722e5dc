/*
 * Admits or refuses command keys. Keys without "plugin:" are the application's own. A plugin key
 * is admitted by its first grant whose local rule the caller meets and one of whose window
 * patterns matches the label, with that grant's scope.
 */
#include "permission.hpp"

namespace varnosil::platform {

bool glob_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Backtrack: the last star swallows one more text character, and matching resumes just after
      // the star.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

AdmissionResult admit(const Authority& authority, std::string_view key, const Caller& caller) {
  if (!key.starts_with("plugin:")) return {Admission::App, std::nullopt};
  auto it = authority.grants.find(key);
  if (it == authority.grants.end()) return {};
  for (const auto& g : it->second) {
    if (g.local && !caller.local) continue;
    for (const auto& w : g.windows) {
      if (glob_match(w, caller.window_label)) return {Admission::Granted, g.scope};
    }
  }
  return {};
}

}  // namespace varnosil::platform

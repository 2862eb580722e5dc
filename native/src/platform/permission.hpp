#pragma once
// The runtime authority: which framework and plugin commands a page may invoke.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnosil::platform {

// Pattern over window labels: "*" matches any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

struct Grant {
  bool local = true;  // the application's own pages only
  std::vector<std::string> windows;
  std::optional<int> scope;
};

struct ScopeEntry {
  std::string key;  // "url" or "path"
  std::string pattern;
};

struct Authority {
  // "plugin:<source>|<command>" -> grants
  std::map<std::string, std::vector<Grant>, std::less<>> grants;
  std::map<int, std::vector<ScopeEntry>> scopes;
};

struct Caller {
  std::string window_label;
  bool local = false;  // the page is the application's own
};

enum class Admission { App, Granted, Refused };

struct AdmissionResult {
  Admission kind = Admission::Refused;
  std::optional<int> scope;  // of the admitting grant
};

// A key without the "plugin:" prefix is one of the application's own commands.
AdmissionResult admit(const Authority& authority, std::string_view key, const Caller& caller);

}  // namespace varnosil::platform

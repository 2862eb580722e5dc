// Opens web addresses and files with the system's handlers ("plugin:opener|...") and takes
// new-window link clicks from the page (scripts/opener.js).
#include <exception>
#include <functional>

#include "opener_system.hpp"
#include "platform/app.hpp"
#include "plugins.hpp"

namespace varnosil::platform {

namespace page_scripts {
extern const char opener[];
}

namespace plugins {

namespace {

// A string argument without NUL characters; rejects the invocation otherwise.
std::optional<std::string> string_arg(const Invocation& inv, const char* key) {
  // An absent key and a null value are both reported as missing.
  auto it = inv.args.find(key);
  if (it == inv.args.end() || it->is_null()) {
    inv.resolver.reject(invalid_argument(inv.cmd, key, std::string("missing required key ") + key));
    return std::nullopt;
  }
  if (!it->is_string()) {
    inv.resolver.reject(invalid_argument(inv.cmd, key, "invalid type: expected a string"));
    return std::nullopt;
  }
  auto s = it->get<std::string>();
  // Strings with an embedded NUL are rejected. After any nullopt from here the invocation is
  // already answered, and the caller only returns.
  if (s.find('\0') != std::string::npos) {
    inv.resolver.reject(invalid_argument(inv.cmd, key, "contains a NUL character"));
    return std::nullopt;
  }
  return s;
}

// reveal_item_in_dir takes `path`, or `paths` (a list).
std::optional<std::vector<std::string>> reveal_args(const Invocation& inv) {
  // A present paths key takes precedence; path is read only when paths is absent or null.
  auto list = inv.args.find("paths");
  if (list == inv.args.end() || list->is_null()) {
    auto one = string_arg(inv, "path");
    if (!one) return std::nullopt;
    return std::vector<std::string>{*one};
  }
  std::vector<std::string> out;
  if (list->is_array()) {
    for (const auto& v : *list) {
      // Stops at the first bad entry; the size test below then finds out shorter than the list and
      // rejects.
      if (!v.is_string() || v.get<std::string>().find('\0') != std::string::npos) break;
      out.push_back(v.get<std::string>());
    }
  }
  // One test covers a non-list, a bad entry and an empty list, all with the same message.
  if (!list->is_array() || out.size() != list->size() || out.empty()) {
    inv.resolver.reject(invalid_argument(inv.cmd, "paths", "invalid type: expected a non-empty list of strings"));
    return std::nullopt;
  }
  return out;
}

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return page_scripts::opener; }

  bool invoke(App& app, Invocation& inv) override {
    const std::string& c = inv.cmd;
    // Other commands are left unanswered here and returned as false.
    if (c != "open_url" && c != "open_path" && c != "reveal_item_in_dir") return false;
    std::vector<ScopeEntry> scope;
    // The grant's scope entries are copied into a local list that the worker lambdas capture by
    // value. With no scope, or an id missing from the authority, the list stays empty.
    if (inv.scope) {
      const auto& scopes = app.context().authority.scopes;
      if (auto it = scopes.find(*inv.scope); it != scopes.end()) scope = it->second;
    }
    if (c == "open_url") {
      auto url = string_arg(inv, "url");
      // When the argument was bad, string_arg has already rejected, and no thread is started.
      if (url) answer_off_main(inv.resolver, [scope, u = *url] { return opener::open_url(scope, u); });
    } else if (c == "open_path") {
      auto path = string_arg(inv, "path");
      if (path) {
        answer_off_main(inv.resolver, [scope, p = *path]() -> Status {
          // The Result's value is dropped; the page receives null on success, or a rejection with
          // its error.
          auto r = opener::open_path(scope, p);
          if (!r) return fail(r.error());
          return ok();
        });
      }
    } else {
      auto paths = reveal_args(inv);
      if (paths) answer_off_main(inv.resolver, [scope, ps = *paths] { return opener::reveal_items(scope, ps); });
    }
    // True for every command handled here, also when its arguments were rejected.
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_opener() { return std::make_unique<OpenerPlugin>(); }

}  // namespace plugins

}  // namespace varnosil::platform

#pragma once
// One invocation from the page and the one-shot answer to it. The answer may be given
// later and from any thread; it reaches the page on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app_handle.hpp"
#include "json.hpp"
#include "result.hpp"

namespace varnosil::platform {

class Resolver {
 public:
  using Sink = std::function<void(bool ok, Json value)>;
  explicit Resolver(Sink sink);
  // Only the first answer counts.
  void resolve(Json value) const;
  void reject(std::string error) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string cmd;
  Json args;
  std::string window_label;
  std::optional<int> scope;  // of the grant that admitted a plugin command
  AppHandle app;
  Resolver resolver;
};

// Runs `work` on a detached thread of its own and answers with its outcome (null, or its
// error); for plugin work that may block (D-Bus calls, launching handlers).
void answer_off_main(Resolver resolver, std::function<Status()> work);

// Framework errors, worded once.
std::string command_not_found(std::string_view cmd);
std::string invalid_argument(std::string_view cmd, std::string_view key, std::string_view reason);
std::string not_allowed(std::string_view cmd);

}  // namespace varnosil::platform

#pragma once
// One invocation from the page and the one-shot answer to it. The answer may be given
// later and from any thread; it reaches the page on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  // Marks the invocation answered without an answer through the sink, for one given another
  // way; false when it was already answered.
  bool claim() const;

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

// An invocation posted as a request body: one line of JSON text {"key", "cmd", "args",
// "sizes"}, then the bytes of each buffer end to end, sizes[i] bytes for buffer i. Each
// buffer's place in the arguments holds {"body": i}; the message comes back with every
// such place holding the bytes (a binary value), or nothing when the body is malformed.
std::optional<Json> unpack_invocation_body(std::string_view body);

// Framework errors, worded once.
std::string command_not_found(std::string_view cmd);
std::string invalid_argument(std::string_view cmd, std::string_view key, std::string_view reason);
std::string not_allowed(std::string_view cmd);

}  // namespace varnosil::platform

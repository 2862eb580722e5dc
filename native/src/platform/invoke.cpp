#include "invoke.hpp"

#include <atomic>
#include <thread>

namespace varnosil::platform {

struct Resolver::State {
  Sink sink;
  std::atomic<bool> done{false};
  ~State() {
    // An invocation nobody answered still settles its Promise.
    if (!done.exchange(true) && sink) sink(false, Json("invocation dropped without an answer"));
  }
};

Resolver::Resolver(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Resolver::resolve(Json value) const {
  if (!state_->done.exchange(true)) state_->sink(true, std::move(value));
}

void Resolver::reject(std::string error) const {
  if (!state_->done.exchange(true)) state_->sink(false, Json(std::move(error)));
}

bool Resolver::answered() const { return state_->done.load(); }

void answer_off_main(Resolver resolver, std::function<Status()> work) {
  std::thread([resolver = std::move(resolver), work = std::move(work)] {
    try {
      Status s = work();
      if (s) {
        resolver.resolve(nullptr);
      } else {
        resolver.reject(s.error());
      }
    } catch (const std::exception& e) {
      resolver.reject(e.what());
    }
  }).detach();
}

std::string command_not_found(std::string_view cmd) { return "command " + std::string(cmd) + " not found"; }

std::string invalid_argument(std::string_view cmd, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(cmd) + "`: " + std::string(reason);
}

std::string not_allowed(std::string_view cmd) { return std::string(cmd) + " not allowed"; }

}  // namespace varnosil::platform

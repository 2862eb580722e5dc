#pragma once
// The application: built once from the context, run on the main thread until it exits.
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "app_handle.hpp"
#include "context.hpp"
#include "fatal.hpp"
#include "invoke.hpp"
#include "plugin.hpp"
#include "result.hpp"
#include "window.hpp"

namespace varnosil::platform {

struct RunEvent {
  enum class Kind { Ready, ExitRequested, Exit };
  Kind kind;
  int exit_code = 0;
  // For ExitRequested: set to keep the application running.
  bool* prevent = nullptr;
};

// How queued events reach the page: all that is queued in one script call per pass of the
// main loop, or one call per event (kept for comparison in benchmarks).
enum class EventDelivery { Batched, PerEvent };

class App;
using InvokeHandler = std::function<bool(App&, Invocation&)>;
using SetupHook = std::function<Status(App&)>;
using RunCallback = std::function<void(App&, const RunEvent&)>;

struct Runtime;

class App {
 public:
  explicit App(std::unique_ptr<Runtime> rt);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  template <class T>
  T& state() {
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) fatal("state not managed");
    return *std::static_pointer_cast<T>(it->second);
  }
  AppHandle handle() const;
  Window* get_window(std::string_view label);
  const Context& context() const;
  // The exit path: the run-event callback sees the request and may prevent it.
  void request_exit(int code);
  // Runs the event loop; the process exits with the loop's exit code.
  [[noreturn]] void run(RunCallback callback);

  Runtime& runtime() { return *rt_; }

 private:
  friend class Builder;
  std::unique_ptr<Runtime> rt_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  template <class T>
  Builder& manage(T value) {
    states_[std::type_index(typeid(T))] = std::make_shared<T>(std::move(value));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler h) {
    invoke_ = std::move(h);
    return *this;
  }
  Builder& setup(SetupHook h) {
    setup_ = std::move(h);
    return *this;
  }
  Builder& event_delivery(EventDelivery d) {
    delivery_ = d;
    return *this;
  }
  Result<std::unique_ptr<App>> build(Context ctx);

 private:
  EventDelivery delivery_ = EventDelivery::Batched;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  InvokeHandler invoke_;
  SetupHook setup_;
};

// The executable recorded at start, and the resource folder beside it.
const std::filesystem::path& executable_path();
std::optional<std::filesystem::path> resource_dir_for(const std::filesystem::path& exe);

}  // namespace varnosil::platform

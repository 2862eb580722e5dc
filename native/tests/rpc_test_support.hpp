#pragma once
// Helpers for the agent-bridge tests: a backend that records events, the fake agent on
// VARNOSIL_CLI, and small process and file probes.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_handle.hpp"
#include "platform/json.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace varnosil::testing {

// A write to a dead agent's pipe must fail with EPIPE, as in the application.
inline const bool kSigpipeIgnored = (::signal(SIGPIPE, SIG_IGN), true);

inline constexpr auto kEventTimeout = std::chrono::seconds(15);

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingBackend : public platform::AppHandle::Backend {
 public:
  // Called inside emit, on the emitting thread, before the event is recorded.
  using Hook = std::function<void(const RecordedEvent&)>;

  static std::shared_ptr<RecordingBackend> make() { return std::make_shared<RecordingBackend>(); }

  bool emit(std::string_view event, const Json& payload) override {
    RecordedEvent ev{std::string(event), payload};
    Hook hook;
    {
      std::lock_guard<std::mutex> g(mutex_);
      hook = hook_;
    }
    if (hook) hook(ev);
    {
      std::lock_guard<std::mutex> g(mutex_);
      events_.push_back(std::move(ev));
    }
    cv_.notify_all();
    return true;
  }
  std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
  void request_exit(int) override {}

  void set_hook(Hook hook) {
    std::lock_guard<std::mutex> g(mutex_);
    hook_ = std::move(hook);
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }

  std::vector<RecordedEvent> named(std::string_view name) const {
    std::vector<RecordedEvent> out;
    for (auto& e : events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

  // Waits until `pred` holds for the recorded list; false on timeout.
  bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& pred,
                  std::chrono::milliseconds timeout = kEventTimeout) const {
    std::unique_lock<std::mutex> lk(mutex_);
    return cv_.wait_for(lk, timeout, [&] { return pred(events_); });
  }

  // Waits for the first event matching; returns it.
  std::optional<RecordedEvent> wait_for(const std::function<bool(const RecordedEvent&)>& match,
                                        std::chrono::milliseconds timeout = kEventTimeout) const {
    std::optional<RecordedEvent> found;
    wait_until(
        [&](const std::vector<RecordedEvent>& evs) {
          for (auto& e : evs) {
            if (match(e)) {
              found = e;
              return true;
            }
          }
          return false;
        },
        timeout);
    return found;
  }

  // Waits until `n` events of that name have been recorded.
  bool wait_for_count(std::string_view name, std::size_t n,
                      std::chrono::milliseconds timeout = kEventTimeout) const {
    return wait_until(
        [&](const std::vector<RecordedEvent>& evs) {
          std::size_t c = 0;
          for (auto& e : evs) c += e.name == name;
          return c >= n;
        },
        timeout);
  }

  std::optional<RecordedEvent> wait_for_line(std::string_view name, std::string_view data,
                                             std::chrono::milliseconds timeout = kEventTimeout) const {
    return wait_for([&](const RecordedEvent& e) { return e.name == name && e.payload.value("data", "") == data; },
                    timeout);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  Hook hook_;
};

inline std::string fake_agent_path() { return std::string(VARNOSIL_SOURCE_DIR) + "/tests/fake-agent.mjs"; }

// Points VARNOSIL_CLI at the fake agent running `scenario` (written to a file in `dir`).
class FakeAgent {
 public:
  FakeAgent(const TempDir& dir, Json scenario, std::string name = "scenario.json")
      : file_(dir.write(name, scenario.dump())),
        env_("VARNOSIL_CLI", "node " + fake_agent_path() + " " + file_.string() + " desktop") {}

 private:
  std::filesystem::path file_;
  ScopedEnv env_;
};

// The JSON lines of a fake agent's record file.
inline std::vector<Json> read_record(const std::filesystem::path& file) {
  std::vector<Json> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(Json::parse(line));
  }
  return out;
}

// Polls until the record file holds an entry with `key`; returns it.
inline std::optional<Json> wait_for_record(const std::filesystem::path& file, const std::string& key,
                                           std::chrono::milliseconds timeout = kEventTimeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    for (auto& j : read_record(file)) {
      if (j.contains(key)) return j;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits for a file to appear (written by a child we do not wait for).
inline bool wait_for_file(const std::filesystem::path& p, std::chrono::milliseconds timeout = kEventTimeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(p)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A process that exists and is not a zombie (an orphan may wait a while to be reaped).
inline bool process_alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close_paren = text.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= text.size()) return false;
  return text[close_paren + 2] != 'Z';
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace varnosil::testing

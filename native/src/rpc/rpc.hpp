#pragma once
// The agent child process: finding it, starting it once, relaying its output lines as
// events ("rpc:event", "rpc:stderr", "rpc:exit"), and stopping it with a grace period.
//
// Locks: the state's lock and a child handle's lock are never held at the same time.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_handle.hpp"
#include "platform/result.hpp"
#include "platform/unique_fd.hpp"

namespace varnosil::rpc {

enum class ChildState {
  Running,  // no exit status known yet
  Exited,   // reaped; the raw wait status is kept
  Taken,    // spent: reaped or about to be reaped by its taker; nobody waits on it again
};

// The operating-system process of one agent, behind its own lock. Shared by the agent's
// record, its exit waiter and a stop in progress.
class ChildHandle {
 public:
  struct Process {
    pid_t pid = -1;
    ChildState state = ChildState::Running;
    std::optional<int> raw_status;  // known once the process has been reaped
    // A stop has begun: from then on only the stop waits on the process.
    bool stopping = false;
    // Pipe ends still held by the handle; rpc_spawn takes them all out before sharing it.
    UniqueFd in, out, err;

    // Marks the handle spent and closes every descriptor it still holds.
    void take();
  };

  explicit ChildHandle(Process p) : proc_(std::move(p)) {}
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;

  // Runs f(Process&) while holding the handle's lock.
  template <class F>
  decltype(auto) locked(F&& f) {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::forward<F>(f)(proc_);
  }

 private:
  std::mutex mutex_;
  Process proc_;
};

// The agent's standard input, written on a thread of its own: a sender only queues its
// line, so an agent that stops reading holds up nobody. Lines go out whole and in order.
class StdinWriter {
 public:
  // While more than this waits to be written, further lines are refused.
  static constexpr std::size_t kQueueBound = 64 * 1024 * 1024;

  // Takes the pipe's write end and starts the writer thread.
  explicit StdinWriter(UniqueFd fd);
  // Closes the pipe at once; what is still queued is dropped.
  ~StdinWriter();
  StdinWriter(const StdinWriter&) = delete;
  StdinWriter& operator=(const StdinWriter&) = delete;

  // Queues the line and a line feed. Returns 0, or the errno that refused it: the error
  // of a failed write (EPIPE once the agent's input is closed; every later line gets it
  // too) or EAGAIN while the queue holds more than kQueueBound.
  int send(std::string_view line);
  // No more lines: the queue is still written out, then the pipe is closed.
  void finish();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The record of the running agent.
struct RpcProcess {
  std::shared_ptr<ChildHandle> child;
  // The agent's standard input; destroying it closes the pipe.
  std::unique_ptr<StdinWriter> stdin_writer;
  uint32_t pid = 0;
};

// Shared, reference-counted handle to one lock over the optional record of the running
// agent. Copies share the same state. Empty while no agent runs.
class RpcState {
 public:
  RpcState() : inner_(std::make_shared<Inner>()) {}

  // Runs f(std::optional<RpcProcess>&) while holding the state's (non-recursive) lock.
  template <class F>
  decltype(auto) locked(F&& f) const {
    std::lock_guard<std::mutex> guard(inner_->mutex);
    return std::forward<F>(f)(inner_->record);
  }

  bool running() const {
    return locked([](const std::optional<RpcProcess>& r) { return r.has_value(); });
  }

 private:
  struct Inner {
    std::mutex mutex;
    std::optional<RpcProcess> record;
  };
  std::shared_ptr<Inner> inner_;
};

// Starts the agent unless one runs (then succeeds at once). Errors: the resolution's text,
// "spawn: " and the system's error text, "no stdin", "no stdout", "no stderr".
Status rpc_spawn(const platform::AppHandle& app, const RpcState& state);

// Takes the record out, closes the agent's input (after the lines already queued), waits
// up to 3 s for it to end, else kills the agent's children; then kills its process group
// and reaps it, so nothing left in the group outlives it. Blocks until the agent has
// ended. Does nothing without an agent.
void stop_rpc_child(const RpcState& state);

// What to start: program (a path, or a bare name looked up on PATH), arguments and the
// working directory (absent: the application's own).
struct AgentCommand {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
};

// Everything the resolution reads, so that it can run on made-up inputs. Environment
// values are raw bytes.
struct ResolveEnv {
  std::optional<std::string> varnosil_cli;  // VARNOSIL_CLI
  std::optional<std::string> path;          // PATH
  std::optional<std::string> home;          // HOME
  std::optional<std::filesystem::path> resource_dir;
  std::optional<std::filesystem::path> cwd;  // nullopt: the current directory is unreadable
  // Receives the one diagnostic line (with its line feed).
  std::function<void(std::string_view)> diagnostic;

  // The process's environment, current directory and standard error, and the
  // application's resource folder.
  static ResolveEnv from_process(const platform::AppHandle& app);
};

// Decides which program to start as the agent: VARNOSIL_CLI, else the resource folder's
// interpreter and script, else a development checkout with an interpreter from PATH.
Result<AgentCommand> resolve_agent_command(const ResolveEnv& env);

}  // namespace varnosil::rpc

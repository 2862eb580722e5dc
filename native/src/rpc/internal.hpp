#pragma once
// Pieces of the agent bridge shared between its source files.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_handle.hpp"
#include "platform/unique_fd.hpp"
#include "rpc/rpc.hpp"

namespace varnosil::rpc {

// Starts a detached thread. A thread that cannot start ends the process.
void start_detached(const char* what, std::function<void()> body);

// Reader threads: relay each line of the pipe as "rpc:event" / "rpc:stderr".
void pipe_rpc_stdout(platform::AppHandle app, UniqueFd fd);
void pipe_rpc_stderr(platform::AppHandle app, UniqueFd fd);

// Reads lines (bytes up to and including LF, of any length) and hands each one, without
// its LF and one CR before it, to `on_line`. Stops at the end of the stream, at a read
// error or at a line that is not valid UTF-8; nothing is handed on for that line.
void read_lines(int fd, const std::function<void(std::string)>& on_line);

// Exit-waiter thread: polls the agent every 500 ms; when it ends, empties the state (if it
// still holds this agent's record) and sends "rpc:exit".
void wait_rpc_child(platform::AppHandle app, std::shared_ptr<ChildHandle> child, RpcState state);

bool emit_rpc_line(const platform::AppHandle& app, std::string_view event, std::string line);
bool emit_rpc_exit(const platform::AppHandle& app, std::optional<int> code);

}  // namespace varnosil::rpc

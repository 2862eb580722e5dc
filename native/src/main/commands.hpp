#pragma once
// Bodies of the small native commands: lines to the agent, stopping it, the editor, file
// writes. Each runs synchronously and returns nothing or an error string.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "rpc/rpc.hpp"

namespace varnosil {

// Queues the line and a line feed for the agent's input and returns at once. Errors: "rpc
// not spawned", "write: " and the system's error text (a broken pipe once the agent's
// input is closed; "Resource temporarily unavailable" while 64 MiB wait to be written).
Status rpc_send(const rpc::RpcState& state, std::string_view line);

// Stops the agent if one runs; returns once it has ended.
void rpc_kill(const rpc::RpcState& state);

// Starts the editor (the trimmed command, not split into words) on the path, with "-g"
// and "path:line" when a line is given. Does not wait for it. Errors: "editor command is
// empty", "spawn <command>: " and the system's error text.
Status open_in_editor(std::string_view command, const std::string& path, std::optional<uint32_t> line);

// Creates or truncates the file and writes the content. Error: "write failed: " and the
// system's error text.
Status write_text_file(const std::string& path, std::string_view content);

}  // namespace varnosil

#pragma once
#include <string>

#include "platform/app.hpp"
#include "rpc/rpc.hpp"

namespace varnosil {

// Serves every invocation of the application's own commands.
bool invoke_handler(platform::App& app, platform::Invocation& inv);

// The command table itself: false for a name that is no command, otherwise the command
// runs to its end and answers through the resolver.
bool dispatch(const std::string& cmd, const Json& args, const platform::AppHandle& app, const rpc::RpcState& state,
              const platform::Resolver& resolver);

// The six platform plugins, in order.
void register_plugins(platform::Builder& builder);

}  // namespace varnosil

/*
 * Turns each named command invocation into a call on the native commands and answers it through
 * the resolver. Args reads and type-checks the JSON arguments and builds the error text passed to
 * platform::invalid_argument, using kind_of to describe a wrong value. In dispatch, VARNOSIL_ARG
 * rejects on the first bad argument and ends the command. The answer overloads turn a Status or
 * Result into a resolve or a reject.
 */
#include "dispatcher.hpp"

#include <array>
#include <limits>

#include "commands.hpp"
#include "workspace.hpp"

namespace varnosil {

namespace {

// Describes a value in type errors: true gives "boolean `true`", 3 gives "integer `3`", and a
// string keeps its JSON quotes.
std::string kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Reads a command's arguments; every failure names the key and the command.
class Args {
 public:
  // Holds references only, so the command name and arguments must outlive the Args object;
  // dispatch keeps both for its whole run.
  Args(const std::string& cmd, const Json& args) : cmd_(cmd), args_(args) {}

  Result<std::string> string(const char* key) const {
    const Json* v = find(key);
    if (!v) return missing(key);
    if (!v->is_string()) return wrong(key, *v, "a string");
    return v->get<std::string>();
  }

  Result<uint32_t> u32(const char* key) const {
    const Json* v = find(key);
    if (!v) return missing(key);
    return to_u32(key, *v);
  }

  Result<std::optional<uint32_t>> optional_u32(const char* key) const {
    const Json* v = find(key);
    // An absent key and an explicit null both read as no value; any other value must be a u32.
    if (!v || v->is_null()) return std::optional<uint32_t>{};
    auto n = to_u32(key, *v);
    if (!n) return fail(n.error());
    return std::optional<uint32_t>{*n};
  }

  Result<std::optional<std::string>> optional_string(const char* key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return std::optional<std::string>{};
    if (!v->is_string()) return wrong(key, *v, "a string");
    return std::optional<std::string>{v->get<std::string>()};
  }

  // A byte array: a list of integers 0 to 255, or the bytes themselves as the channel
  // brings the page's buffers (a list of integers costs about four bytes of JSON per byte).
  Result<std::vector<uint8_t>> bytes(const char* key) const {
    const Json* v = find(key);
    if (!v) return missing(key);
    // A binary value is copied whole. In a list, each element must be an integer from 0 to 255, so
    // [1, 256] fails on 256 with "expected u8".
    if (v->is_binary()) return std::vector<uint8_t>(v->get_binary());
    if (!v->is_array()) return wrong(key, *v, "a sequence");
    std::vector<uint8_t> out;
    out.reserve(v->size());
    for (const auto& b : *v) {
      if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255) return wrong(key, b, "u8");
      out.push_back(static_cast<uint8_t>(b.get<int64_t>()));
    }
    return out;
  }

 private:
  const Json* find(const char* key) const {
    // Arguments that are not an object make every key look missing.
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }
  Unexpected<std::string> missing(const char* key) const {
    return fail(platform::invalid_argument(cmd_, key, "command " + cmd_ + " missing required key " + key));
  }
  Unexpected<std::string> wrong(const char* key, const Json& v, const char* expected) const {
    return fail(platform::invalid_argument(cmd_, key, "invalid type: " + kind_of(v) + ", expected " + expected));
  }
  // Accepts a non-negative integer up to 4294967295 from either JSON integer kind. -1 or
  // 4294967296 gives "invalid value: integer `-1`, expected u32", while 1.5 gives "invalid type:
  // floating point `1.5`, expected u32".
  Result<uint32_t> to_u32(const char* key, const Json& v) const {
    if (v.is_number_unsigned() && v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
      return static_cast<uint32_t>(v.get<uint64_t>());
    }
    if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= std::numeric_limits<uint32_t>::max()) {
      return static_cast<uint32_t>(v.get<int64_t>());
    }
    if (v.is_number_integer() || v.is_number_unsigned()) {
      return fail(platform::invalid_argument(cmd_, key, "invalid value: integer `" + v.dump() + "`, expected u32"));
    }
    return wrong(key, v, "u32");
  }

  const std::string& cmd_;
  const Json& args_;
};

// Answers with a command's outcome: null or the value, or its error string.
void answer(const platform::Resolver& r, const Status& s) {
  if (s) {
    r.resolve(nullptr);
  } else {
    r.reject(s.error());
  }
}

template <class T>
void answer(const platform::Resolver& r, const Result<T>& v) {
  if (v) {
    r.resolve(Json(*v));
  } else {
    r.reject(v.error());
  }
}

}  // namespace

bool dispatch(const std::string& cmd, const Json& json, const platform::AppHandle& app, const rpc::RpcState& state,
              const platform::Resolver& resolver) {
  Args args(cmd, json);
  // Answers an argument error and stops the command.
#define VARNOSIL_ARG(var, expr)       \
  auto var = (expr);                  \
  if (!var) {                         \
    resolver.reject(var.error());     \
    return true;                      \
  }

  // Each branch reads its arguments in order, so when several are bad only the first is reported.
  if (cmd == "rpc_spawn") {
    answer(resolver, rpc::rpc_spawn(app, state));
  } else if (cmd == "rpc_send") {
    VARNOSIL_ARG(line, args.string("line"));
    answer(resolver, rpc_send(state, *line));
  } else if (cmd == "rpc_kill") {
    // rpc_kill returns nothing, so this command always resolves with null.
    rpc_kill(state);
    resolver.resolve(nullptr);
  } else if (cmd == "git_status") {
    VARNOSIL_ARG(root, args.string("root"));
    answer(resolver, git_status(*root));
  } else if (cmd == "open_in_editor") {
    VARNOSIL_ARG(command, args.string("command"));
    VARNOSIL_ARG(path, args.string("path"));
    VARNOSIL_ARG(line, args.optional_u32("line"));
    answer(resolver, open_in_editor(*command, *path, *line));
  } else if (cmd == "write_text_file") {
    VARNOSIL_ARG(path, args.string("path"));
    VARNOSIL_ARG(content, args.string("content"));
    answer(resolver, write_text_file(*path, *content));
  } else if (cmd == "list_workspace_tree") {
    VARNOSIL_ARG(root, args.string("root"));
    VARNOSIL_ARG(depth, args.u32("maxDepth"));
    answer(resolver, list_workspace_tree(*root, *depth));
  } else if (cmd == "save_clipboard_image") {
    VARNOSIL_ARG(bytes, args.bytes("bytes"));
    VARNOSIL_ARG(ext, args.optional_string("extension"));
    answer(resolver, save_clipboard_image(*bytes, *ext));
  } else {
    // An unknown name is left unanswered and reported as false.
    return false;
  }
#undef VARNOSIL_ARG
  return true;
}

// The agent state is taken from the app, where app_main registers it before building.
bool invoke_handler(platform::App& app, platform::Invocation& inv) {
  return dispatch(inv.cmd, inv.args, inv.app, app.state<rpc::RpcState>(), inv.resolver);
}

}  // namespace varnosil

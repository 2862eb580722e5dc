// Which program runs the agent, with which arguments, in which working directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/utf8.hpp"
#include "rpc/rpc.hpp"

namespace varnosil::rpc {

namespace fs = std::filesystem;

namespace {

// Interpreter file name looked for both in the resource folder and in each PATH entry.
constexpr const char* kInterpreter = "node";
constexpr const char* kScript = "dist/cli/index.js";
constexpr const char* kAgentArgument = "desktop";
// At exactly 1'000'000 bytes the bundled interpreter is still refused, since from_resource_dir
// rejects sizes less than or equal to this bound.
constexpr off_t kMinBundledInterpreterSize = 1'000'000;  // must be larger than this
// Unlike the bundled bound, exactly 50'000 bytes passes: search_path skips only sizes strictly
// below it.
constexpr off_t kMinInterpreterSize = 50'000;             // smaller is a stub
constexpr const char* kShimMarker = "windowsapps";
// Tried in this order against the current directory, and the first entry that exists wins; from a
// current directory two levels below the checkout's root, the first one matches.
constexpr const char* kDevScripts[] = {"../../dist/cli/index.js", "../dist/cli/index.js", "dist/cli/index.js"};

// An unset variable gives nullopt, while one set to the empty string gives an empty string, so
// callers can tell the two apart.
std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Exists, links followed, as any kind of entry.
bool entry_exists(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// A relative path is taken relative to `cwd`.
fs::path anchored(const fs::path& p, const std::optional<fs::path>& cwd) {
  // With no known cwd a relative path is returned unchanged, so it stays relative to whatever
  // directory later uses it.
  return p.is_absolute() || !cwd ? p : *cwd / p;
}

// Yields a command only when both files are present and the interpreter is over the bundled size
// bound; any miss gives nullopt, so the caller falls through to the development checkout. The
// working directory is left empty here and is filled in by resolve_agent_command.
std::optional<AgentCommand> from_resource_dir(const fs::path& dir) {
  const fs::path node = dir / kInterpreter;
  const fs::path script = dir / kScript;
  struct stat st;
  // A failed stat, as for a missing file, and an undersized file are treated alike.
  if (::stat(node.c_str(), &st) != 0 || st.st_size <= kMinBundledInterpreterSize) return std::nullopt;
  if (!entry_exists(script)) return std::nullopt;
  return AgentCommand{path_to_utf8(node), {path_to_utf8(script), kAgentArgument}, std::nullopt};
}

// The PATH entry with a first component of exactly "~" replaced by HOME.
fs::path expand_home(const std::string& entry, const std::optional<std::string>& home) {
  // Only "~" alone or a "~/" prefix counts, so "~user/bin" or "a~/b" stay literal; rfind from
  // position 0 tests the prefix only.
  const bool tilde = entry == "~" || entry.rfind("~/", 0) == 0;
  // Without a usable HOME (unset, empty or not valid UTF-8) the entry is kept as written, tilde
  // included.
  if (!tilde || !home || home->empty() || !utf8_is_valid(*home)) return fs::path(entry);
  std::string rest = entry.substr(1);
  // Leading slashes after the tilde are dropped so that the join does not see an absolute path and
  // discard HOME: "~//bin" with HOME "/h" becomes "/h/bin", and "~" alone becomes "/h/".
  rest.erase(0, rest.find_first_not_of('/'));
  return fs::path(*home) / rest;
}

struct Found {
  fs::path program;  // anchored to the current directory
};

// Outcome of one PATH scan: the first acceptable interpreter, if any, and a note for each
// executable rejected as too small or as a shim, kept for the error message.
struct Search {
  std::optional<Found> found;
  std::vector<std::string> skipped;
};

// Scans PATH entries left to right and stops at the first regular, executable, large enough,
// non-shim interpreter; entries without an executable regular file are passed over silently.
Search search_path(const ResolveEnv& env) {
  Search result;
  // An unset PATH yields nothing found and nothing skipped.
  if (!env.path) return result;
  std::vector<std::string> entries;
  // Splits on every colon with empty pieces kept: "a::b" gives "a", "", "b", and an empty entry
  // becomes a bare "node" that is then anchored to the current directory.
  for (std::size_t start = 0;;) {
    std::size_t colon = env.path->find(':', start);
    entries.push_back(env.path->substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  for (const std::string& entry : entries) {
    const fs::path candidate = expand_home(entry, env.home) / kInterpreter;
    // The spawn runs in another working directory: relative candidates are made absolute
    // so that the file tested is the file started.
    const fs::path file = anchored(candidate, env.cwd);
    struct stat st;
    // Missing files, directories and files this process may not execute are skipped without a
    // note.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(file.c_str(), X_OK) != 0) continue;

    struct stat again;
    // If this second stat fails the size counts as 0, which puts the file below the stub bound.
    const long long size = ::stat(file.c_str(), &again) == 0 ? static_cast<long long>(again.st_size) : 0;
    // The note shows the entry as found in PATH after tilde expansion, not the anchored path.
    const std::string text = path_to_utf8(candidate);
    // Lower-casing ASCII is enough: no other letter lower-cases into this ASCII marker.
    std::string lower = text;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The marker matches in any letter case and anywhere in the path, for instance in a folder
    // name.
    const bool shim = lower.find(kShimMarker) != std::string::npos;
    if (size < kMinInterpreterSize || shim) {
      // A note reads like "/usr/bin/node (1234 bytes)"; a shim gets the extra tag even when it is
      // large enough.
      result.skipped.push_back(text + " (" + std::to_string(size) + " bytes" + (shim ? ", MS Store shim" : "") + ")");
      continue;
    }
    // The anchored file is kept, so the program started is the file that passed the checks.
    result.found = Found{file};
    break;
  }
  return result;
}

// Joins the notes with "; " and ends them with a period; an empty list leaves out the Skipped
// part, giving only the not-found sentence and the install hint.
std::string not_found_message(const std::vector<std::string>& skipped) {
  std::string msg = "node not found in PATH or only stub binaries present.";
  if (!skipped.empty()) {
    msg += " Skipped: ";
    for (std::size_t i = 0; i < skipped.size(); ++i) {
      if (i) msg += "; ";
      msg += skipped[i];
    }
    msg += ".";
  }
  msg += "\nInstall Node 22 from nodejs.org and reopen Varnosil.";
  return msg;
}

// Needs a known current directory, else the error is just "cwd". The script is looked for first
// and PATH is searched only once it exists, so a missing build is reported ahead of a missing
// interpreter.
Result<AgentCommand> from_dev_checkout(const ResolveEnv& env) {
  if (!env.cwd) return fail(std::string("cwd"));
  std::optional<fs::path> script;
  for (const char* rel : kDevScripts) {
    fs::path p = *env.cwd / rel;  // joined as is: ".." is not normalised
    if (entry_exists(p)) {
      script = std::move(p);
      break;
    }
  }
  if (!script) return fail(std::string("dist/cli/index.js not found — run `npm run build` at repo root"));
  Search search = search_path(env);
  if (!search.found) return fail(not_found_message(search.skipped));
  const std::string program = path_to_utf8(search.found->program);
  // The one diagnostic line is sent only on this path, not for VARNOSIL_CLI or the resource
  // folder.
  if (env.diagnostic) env.diagnostic("[varnosil] resolved node: " + program + "\n");
  return AgentCommand{program, {path_to_utf8(*script), kAgentArgument}, std::nullopt};
}

// The nearest folder, from the current directory up, holding both package.json and
// src/cli; else the current directory itself.
std::optional<fs::path> working_directory(const std::optional<fs::path>& cwd) {
  // An unknown current directory gives no working directory, which the spawn takes as the
  // application's own.
  if (!cwd) return std::nullopt;
  for (fs::path dir = *cwd;; dir = dir.parent_path()) {
    if (entry_exists(dir / "package.json") && entry_exists(dir / "src/cli")) return dir;
    // The parent of the root is the root itself, so without this stop the loop would never end.
    if (!dir.has_relative_path()) break;  // the root
  }
  return *cwd;
}

}  // namespace

// Reads the live process state once; a failed current_path leaves cwd empty instead of throwing.
ResolveEnv ResolveEnv::from_process(const platform::AppHandle& app) {
  ResolveEnv env;
  env.varnosil_cli = get_env("VARNOSIL_CLI");
  env.path = get_env("PATH");
  env.home = get_env("HOME");
  env.resource_dir = app.resource_dir();
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) env.cwd = std::move(cwd);
  // Writes straight to descriptor 2, retrying after EINTR and continuing after partial writes; it
  // gives up on any other error or on a write of zero bytes.
  env.diagnostic = [](std::string_view line) {
    std::size_t off = 0;
    while (off < line.size()) {
      ssize_t n = ::write(STDERR_FILENO, line.data() + off, line.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
  };
  return env;
}

Result<AgentCommand> resolve_agent_command(const ResolveEnv& env) {
  std::optional<AgentCommand> command;
  // A VARNOSIL_CLI that is not valid UTF-8 is ignored as if unset, and resolution moves on to the
  // resource folder.
  if (env.varnosil_cli && utf8_is_valid(*env.varnosil_cli)) {
    // Split on Unicode white space with no quoting: "/opt/agent --flag x" gives program
    // "/opt/agent" and arguments "--flag" and "x", so no argument can contain a space.
    std::vector<std::string> words = split_unicode_white_space(*env.varnosil_cli);
    // Set but blank, made only of white space, is an error rather than a fall-through.
    if (words.empty()) return fail(std::string("VARNOSIL_CLI is empty"));
    command = AgentCommand{words.front(), {words.begin() + 1, words.end()}, std::nullopt};
  }
  if (!command && env.resource_dir) command = from_resource_dir(*env.resource_dir);
  if (!command) {
    auto dev = from_dev_checkout(env);
    // Development checkout errors are returned as they are, so their text reaches rpc_spawn's
    // caller.
    if (!dev) return dev;
    command = std::move(*dev);
  }
  // Every source gets the same working directory, replacing the nullopt each one left.
  command->cwd = working_directory(env.cwd);
  return std::move(*command);
}

}  // namespace varnosil::rpc

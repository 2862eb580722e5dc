// Which program, arguments and working directory the agent gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rpc/rpc.hpp"
#include "rpc_test_support.hpp"

namespace vt = varnosil::testing;
namespace fs = std::filesystem;
using varnosil::rpc::AgentCommand;
using varnosil::rpc::resolve_agent_command;
using varnosil::rpc::ResolveEnv;

namespace {

// Expected error texts for a missing script, the advice appended to interpreter failures, and a
// failed interpreter search.
const std::string kScriptMissing = "dist/cli/index.js not found — run `npm run build` at repo root";
const std::string kInstallLine = "\nInstall Node 22 from nodejs.org and reopen Varnosil.";
const std::string kNotFound = "node not found in PATH or only stub binaries present.";

// Each test gets a temporary tree whose working directory is top/apps/desktop, two levels below
// top, so the development script paths through ../../ and ../ stay inside it; diagnostics are
// collected into a string.
class Resolve : public ::testing::Test {
 protected:
  Resolve() {
    cwd_ = tmp_ / "top" / "apps" / "desktop";
    fs::create_directories(cwd_);
    env_.cwd = cwd_;
    env_.diagnostic = [this](std::string_view s) { diagnostics_ += s; };
  }

  // A file of `size` bytes (sparse), executable or not.
  fs::path file(const fs::path& p, std::uintmax_t size, bool exec = true) {
    fs::create_directories(p.parent_path());
    { std::ofstream(p, std::ios::binary); }
    // Extending with resize_file leaves the file sparse, so even an 80,000,000-byte interpreter
    // costs no disk space.
    fs::resize_file(p, size);
    fs::permissions(p, exec ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return p;
  }
  // The 60,000-byte default is above 50,000 bytes, the smallest size the search test shows to be
  // accepted.
  fs::path node(const fs::path& dir, std::uintmax_t size = 60'000) { return file(dir / "node", size); }
  void dev_script() { file(cwd_ / "dist/cli/index.js", 10, false); }

  std::string s(const fs::path& p) const { return p.string(); }

  vt::TempDir tmp_;
  fs::path cwd_;
  ResolveEnv env_;
  std::string diagnostics_;
};

}  // namespace

// The override is split at any white space, Unicode spaces such as U+3000, U+00A0, U+2028 and
// U+0085 included. The first word is the program, the rest are arguments, and the working
// directory stays the current one. White space alone is an error, and no diagnostic is written.
TEST_F(Resolve, OverrideIsSplitAtWhiteSpaceAndUsedAsIs) {
  struct Case {
    std::string value;
    std::string program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"node  /s.js\tdesktop\n", "node", {"/s.js", "desktop"}},
      {"node /s.js", "node", {"/s.js"}},
      {"\u3000a\u00a0b\u2028c\u0085d ", "a", {"b", "c", "d"}},
      {"/opt/agent", "/opt/agent", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    env_.varnosil_cli = c.value;
    auto r = resolve_agent_command(env_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->program, c.program);
    EXPECT_EQ(r->args, c.args);
    EXPECT_EQ(r->cwd, cwd_);
  }
  for (const char* blank : {"", "   ", "\t\n\u2003"}) {
    env_.varnosil_cli = blank;
    auto r = resolve_agent_command(env_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "VARNOSIL_CLI is empty");
  }
  EXPECT_EQ(diagnostics_, "");
}

// A value that is not UTF-8 counts as unset, so the search for the script runs and fails.
TEST_F(Resolve, OverrideThatIsNotUtf8IsIgnored) {
  env_.varnosil_cli = "\xff node";
  auto r = resolve_agent_command(env_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kScriptMissing);
}

// The bundled interpreter must be strictly larger than 1,000,000 bytes: exactly 1,000,000 is
// passed over and 1,000,001 is used. Neither file needs the run bit. The script path comes first
// in the arguments, then desktop, and removing the script brings the error back.
TEST_F(Resolve, ResourceFolderNeedsAnInterpreterLargerThanAMillionBytesAndTheScript) {
  const fs::path res = tmp_ / "res";
  file(res / "dist/cli/index.js", 10, false);
  env_.resource_dir = res;
  file(res / "node", 1'000'000, false);
  auto r = resolve_agent_command(env_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kScriptMissing);

  file(res / "node", 1'000'001, false);
  r = resolve_agent_command(env_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->program, s(res / "node"));
  EXPECT_EQ(r->args, (std::vector<std::string>{s(res / "dist/cli/index.js"), "desktop"}));
  EXPECT_EQ(r->cwd, cwd_);
  EXPECT_EQ(diagnostics_, "");

  fs::remove(res / "dist/cli/index.js");
  r = resolve_agent_command(env_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kScriptMissing);
}

TEST_F(Resolve, PathsBecomeTextWithReplacementCharacters) {
  // Each of the two invalid bytes becomes one U+FFFD in the returned program text.
  const fs::path res = tmp_ / "r\xff\xfe";
  file(res / "dist/cli/index.js", 10, false);
  file(res / "node", 1'000'001, false);
  env_.resource_dir = res;
  auto r = resolve_agent_command(env_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->program, s(tmp_.path()) + "/r\uFFFD\uFFFD/node");
}

// The order is ../../, then ../, then the current folder: deleting the found script each round
// exposes the next, and with none left the script error returns.
TEST_F(Resolve, DevelopmentScriptsAreTriedInOrder) {
  const fs::path bin = tmp_ / "bin";
  node(bin);
  env_.path = s(bin);
  const char* rels[] = {"../../dist/cli/index.js", "../dist/cli/index.js", "dist/cli/index.js"};
  for (const char* rel : rels) file(cwd_ / rel, 10, false);
  for (const char* rel : rels) {
    SCOPED_TRACE(rel);
    auto r = resolve_agent_command(env_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->program, s(bin / "node"));
    EXPECT_EQ(r->args, (std::vector<std::string>{s(cwd_) + "/" + rel, "desktop"}));
    fs::remove(cwd_ / rel);
  }
  auto r = resolve_agent_command(env_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kScriptMissing);
}

// With no override, no resource folder and no script, the script error is reported before any
// interpreter search.
TEST_F(Resolve, MissingScriptWinsOverMissingInterpreter) {
  auto r = resolve_agent_command(env_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kScriptMissing);
}

// PATH is scanned in order. At 49,999 bytes node counts as a stub and is skipped; at 50,000 it is
// accepted and reported once as a diagnostic. A folder name the resolver takes for a shim, even in
// this mixed case, is refused whatever the size. The failure message lists each skipped file with
// its size and reason.
TEST_F(Resolve, InterpreterSearchSkipsStubsAndReportsThem) {
  dev_script();
  const fs::path p1 = tmp_ / "p1", p2 = tmp_ / "p2";
  node(p1, 49'999);
  node(p2, 50'000);
  env_.path = s(p1) + ":" + s(p2);
  auto r = resolve_agent_command(env_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->program, s(p2 / "node"));
  EXPECT_EQ(diagnostics_, "[varnosil] resolved node: " + s(p2 / "node") + "\n");

  const fs::path shim_dir = tmp_ / "Users" / "WinDowsAPPS";
  node(shim_dir, 80'000'000);
  env_.path = s(p1) + ":" + s(shim_dir);
  r = resolve_agent_command(env_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kNotFound + " Skipped: " + s(p1 / "node") + " (49999 bytes); " + s(shim_dir / "node") +
                           " (80000000 bytes, MS Store shim)." + kInstallLine);
}

// Several cases all give the bare not-found error, with nothing listed as skipped and no
// diagnostic: an unset PATH, an empty one (which searches only the current folder, holding no node
// here), a node without the run bit, a folder named node and a missing folder.
TEST_F(Resolve, InterpreterSearchFailures) {
  dev_script();
  const fs::path plain = tmp_ / "plain", dir_node = tmp_ / "dirnode";
  file(plain / "node", 60'000, false);  // not executable
  fs::create_directories(dir_node / "node");
  struct Case {
    std::optional<std::string> path;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, kNotFound + kInstallLine},
      {"", kNotFound + kInstallLine},
      {s(plain) + ":" + s(dir_node) + ":/nonexistent", kNotFound + kInstallLine},
  };
  for (const auto& c : cases) {
    env_.path = c.path;
    auto r = resolve_agent_command(env_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(diagnostics_, "");
}

// An empty entry, whether leading, trailing, doubled or the whole value, stands for the current
// folder, where node is found.
TEST_F(Resolve, EmptyPathEntriesSearchTheCurrentDirectory) {
  dev_script();
  node(cwd_);
  for (const char* path : {":/nonexistent", "/nonexistent:", "/nonexistent::/none", ""}) {
    SCOPED_TRACE(path);
    env_.path = path;
    auto r = resolve_agent_command(env_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->program, s(cwd_ / "node"));
  }
}

// ~/bin expands with HOME. An empty or unset HOME leaves ~ as a literal folder under the current
// one, and ~other/bin finds nothing.
TEST_F(Resolve, TildeEntryUsesHomeWhenItIsUsable) {
  dev_script();
  const fs::path home = tmp_ / "home";
  node(home / "bin");
  env_.path = "~/bin";
  env_.home = s(home);
  auto r = resolve_agent_command(env_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->program, s(home / "bin" / "node"));

  // Without a usable HOME the entry is a path relative to the current directory.
  node(cwd_ / "~" / "bin");
  for (std::optional<std::string> h : {std::optional<std::string>(""), std::optional<std::string>()}) {
    env_.home = h;
    r = resolve_agent_command(env_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->program, s(cwd_) + "/~/bin/node");
  }
  env_.home = s(home);
  env_.path = "~other/bin";
  r = resolve_agent_command(env_);
  EXPECT_FALSE(r);
}

// The working directory is the nearest folder, from the current one upward, holding both
// package.json and src/cli. package.json alone is not enough, a plain file at src/cli counts, and
// a match in the current folder beats one higher up. With no match the current folder is kept, as
// the root case shows; that case is skipped when the root itself has both markers.
TEST_F(Resolve, WorkingDirectoryIsTheNearestFolderWithTheMarkers) {
  env_.varnosil_cli = "node agent.js";
  const fs::path top = tmp_ / "top";
  file(top / "package.json", 2, false);
  auto r = resolve_agent_command(env_);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cwd, cwd_);  // package.json alone is not enough

  file(top / "src" / "cli", 0, false);  // any kind of entry counts
  r = resolve_agent_command(env_);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cwd, top);

  fs::create_directories(cwd_ / "src" / "cli");
  file(cwd_ / "package.json", 2, false);
  r = resolve_agent_command(env_);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cwd, cwd_);

  if (!fs::exists("/package.json") || !fs::exists("/src/cli")) {
    env_.cwd = fs::path("/");
    r = resolve_agent_command(env_);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cwd, fs::path("/"));
  }
}

// Without a readable current folder, an override still resolves, with no working directory;
// without an override, resolution fails with the bare text cwd.
TEST_F(Resolve, UnreadableCurrentDirectory) {
  env_.cwd = std::nullopt;
  env_.varnosil_cli = "node agent.js";
  auto r = resolve_agent_command(env_);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->cwd.has_value());

  env_.varnosil_cli = std::nullopt;
  r = resolve_agent_command(env_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cwd");
}

// from_process takes VARNOSIL_CLI verbatim without splitting and reports an unset HOME as absent.
// It uses the real current directory, finds no resource folder for a default AppHandle and
// installs a diagnostic sink.
TEST(ResolveFromProcess, ReadsTheEnvironmentAndCurrentDirectory) {
  vt::ScopedEnv cli("VARNOSIL_CLI", "x  y");
  vt::ScopedEnv home("HOME", std::nullopt);
  auto env = ResolveEnv::from_process(varnosil::platform::AppHandle());
  EXPECT_EQ(env.varnosil_cli, "x  y");
  EXPECT_FALSE(env.home.has_value());
  EXPECT_EQ(env.cwd, fs::current_path());
  EXPECT_FALSE(env.resource_dir.has_value());
  EXPECT_TRUE(static_cast<bool>(env.diagnostic));
}

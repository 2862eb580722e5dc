/*
 * Tests turning git's NUL-separated porcelain status into path and kind pairs, both through
 * parse_git_status on literal text and through git_status, which runs git in a folder and returns
 * a JSON array of objects with path and kind. Real git commands build a repository holding each
 * kind of change. Other cases put a script named git first on PATH to check its arguments, its
 * input, its error output and failing or killed runs, or leave git off PATH entirely. ScopedEnv
 * undoes each environment change at the end of its scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/workspace.hpp"
#include "platform/process.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

using namespace varnosil;
using namespace std::string_literals;
namespace fs = std::filesystem;

using varnosil::testing::ScopedEnv;

namespace {

// Runs git in repo and fails the test on a spawn error or a nonzero exit; the caller keeps running
// afterwards, since ASSERT returns only from this helper.
void git(const fs::path& repo, std::vector<std::string> args) {
  SpawnOptions o;
  o.program = "git";
  o.args = std::move(args);
  o.cwd = repo;
  auto st = run_and_wait(o);
  ASSERT_TRUE(st) << sys_error_text(st.error());
  ASSERT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << "git " << o.args.front() << " failed";
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Both overloads flatten a result into the same pair list, so one expected table can check
// parse_git_status and git_status alike.
Entries entries_of(const std::vector<GitFileStatus>& list) {
  Entries out;
  for (const auto& s : list) out.emplace_back(s.path, s.kind);
  return out;
}

// at() throws if an element lacks path or kind, so a malformed element fails the test rather than
// being skipped.
Entries entries_of(const Json& list) {
  Entries out;
  for (const auto& s : list) out.emplace_back(s.at("path").get<std::string>(), s.at("kind").get<std::string>());
  return out;
}

}  // namespace

// The first case shows the rule for two-path records: "R  new.ts" is followed by the field old.ts,
// which is taken as the former path, so only new.ts is reported, as renamed.
TEST(WorkspaceGitStatus, ParsesPorcelainFieldsAndSkipsFormerPaths) {
  struct Case {
    std::string porcelain;
    Entries expected;
  };
  const std::vector<Case> cases = {
      {"?? new.txt\0 M src/a.ts\0AM b.ts\0MD c.ts\0R  new.ts\0old.ts\0"s,
       {{"new.txt", "untracked"}, {"src/a.ts", "modified"}, {"b.ts", "added"}, {"c.ts", "deleted"}, {"new.ts", "renamed"}}},
      // Unmerged and unchanged states.
      {"   blank.txt\0UU both.txt\0DU gone.txt\0AA twice.txt\0"s, {{"gone.txt", "deleted"}, {"twice.txt", "added"}}},
      // A rename whose new path was deleted: its former path is not a record either.
      {"RD moved.txt\0Mold.txt\0?? u\0"s, {{"moved.txt", "deleted"}, {"u", "untracked"}}},
      // Copies carry the source path too, whether or not the copy itself is listed.
      {"C  copy.mk\0Makefile\0CM copy2.mk\0Makefile\0"s, {{"copy2.mk", "modified"}}},
      // Short fields are skipped; a last field without its NUL still counts.
      {"?? \0M\0\0 M last.txt"s, {{"last.txt", "modified"}}},
      {""s, {}},
      // Bytes that are not UTF-8 come through as U+FFFD.
      {"?? caf\xE9.txt\0"s, {{"caf\xEF\xBF\xBD.txt", "untracked"}}},
  };
  // The porcelain text holds NULs, so the failure message shows it as raw bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(entries_of(parse_git_status(c.porcelain)), c.expected) << "porcelain: " << c.porcelain;
  }
}

TEST(WorkspaceGitStatus, ReportsEveryKindOfChangeInARealRepository) {
  varnosil::testing::TempDir repo;
  const auto& r = repo.path();
  git(r, {"init", "-q"});
  git(r, {"config", "user.name", "Test User"});
  git(r, {"config", "user.email", "test@example.com"});
  git(r, {"config", "commit.gpgsign", "false"});
  git(r, {"config", "core.autocrlf", "false"});
  std::string makefile;
  for (int i = 0; i < 30; ++i) makefile += "target" + std::to_string(i) + ":\n\techo building\n";
  repo.write("Makefile", makefile);
  repo.write("a.txt", "a\n");
  repo.write("old.txt", "a file that will be renamed\nwith a few lines\nof content\n");
  repo.write("keep.txt", "a file renamed and then deleted\nwith a few lines\nof content\n");
  repo.write("gone.txt", "gone\n");
  git(r, {"add", "."});
  git(r, {"commit", "-q", "-m", "initial"});

  // With copy detection on, the staged Makefile.copy shows as a copy record, and it gets no entry
  // in the expected list, just as an unchanged copy is dropped in the parse cases.
  git(r, {"config", "status.renames", "copies"});
  fs::copy_file(r / "Makefile", r / "Makefile.copy");
  repo.write("Makefile", makefile + "extra:\n");
  git(r, {"add", "Makefile", "Makefile.copy"});
  git(r, {"mv", "old.txt", "new.txt"});
  // Renaming in the index and then deleting from disk gives an RD record, reported as kept.txt
  // deleted, with keep.txt consumed as the former path.
  git(r, {"mv", "keep.txt", "kept.txt"});
  fs::remove(r / "kept.txt");
  fs::remove(r / "gone.txt");
  repo.write("a.txt", "a\nchanged\n");
  repo.write("added.txt", "added\n");
  git(r, {"add", "added.txt"});
  // The file name holds a byte that is not UTF-8, and it is expected back with U+FFFD in its
  // place.
  repo.write("caf\xE9 new.txt", "untracked\n");

  auto result = git_status(r.string());
  ASSERT_TRUE(result) << result.error();
  const Entries expected = {
      {"Makefile", "modified"}, {"a.txt", "modified"},   {"added.txt", "added"},
      {"gone.txt", "deleted"},  {"kept.txt", "deleted"}, {"new.txt", "renamed"},
      {"caf\xEF\xBF\xBD new.txt", "untracked"},
  };
  EXPECT_EQ(entries_of(*result), expected) << result->dump();
  // Checks the serialized key order as well: path comes before kind.
  EXPECT_EQ(result->at(0).dump(), R"({"path":"Makefile","kind":"modified"})");

  // The same tree with nothing changed.
  git(r, {"add", "-A"});
  git(r, {"commit", "-q", "-m", "second"});
  // A trailing slash on the root is accepted.
  auto clean = git_status(r.string() + "/");
  ASSERT_TRUE(clean) << clean.error();
  EXPECT_EQ(*clean, Json::array());
}

TEST(WorkspaceGitStatus, FolderOutsideAWorkingTreeGivesEmptyList) {
  varnosil::testing::TempDir dir;
  // Keep git from finding a repository above the test folder.
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", dir.path().parent_path().string());
  auto result = git_status(dir.path().string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json::array());
}

TEST(WorkspaceGitStatus, PathThatIsNoFolderIsAnError) {
  varnosil::testing::TempDir dir;
  const auto file = dir.write("file.txt", "x").string();
  for (const std::string& root : {file, dir.path().string() + "/missing", std::string()}) {
    auto result = git_status(root);
    ASSERT_FALSE(result) << root;
    // The message repeats the root exactly as given, even when it is empty.
    EXPECT_EQ(result.error(), "not a directory: " + root);
  }
}

TEST(WorkspaceGitStatus, StandInGitGetsExactArgumentsAndCannotBlockOnItsErrorOutput) {
  struct Case {
    const char* name;
    std::string script;
    Entries expected;
  };
  // The stand-in writes a megabyte to its error output before answering, and reports whether
  // it got exactly the three arguments and the null device as input.
  const std::string chatty =
      "#!/bin/sh\n"
      "s=0123456789abcdef; i=0\n"
      "while [ $i -lt 6 ]; do s=$s$s$s$s; i=$((i+1)); done\n"  // 64 KiB
      "i=0; while [ $i -lt 16 ]; do printf '%s' \"$s\" >&2; i=$((i+1)); done\n"
      "if [ $# -eq 3 ] && [ \"$1\" = status ] && [ \"$2\" = --porcelain ] && [ \"$3\" = -z ]; then\n"
      "  printf '?? args-ok\\0'\n"
      "fi\n"
      "if [ /dev/stdin -ef /dev/null ]; then printf '?? stdin-null\\0'; fi\n"
      "printf '?? %s\\0' \"${PWD##*/}\"\n";
  // The script prints entries in every case, but the failing and killed runs expect an empty list,
  // so output from a run that does not exit with 0 is thrown away. The expected "repo" entry comes
  // from the script's working folder, showing that git runs in the given root.
  const std::vector<Case> cases = {
      {"answers", chatty + "exit 0\n", {{"args-ok", "untracked"}, {"stdin-null", "untracked"}, {"repo", "untracked"}}},
      {"fails", chatty + "exit 1\n", {}},
      {"killed", "#!/bin/sh\nprintf '?? x\\0'\nkill -9 $$\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    varnosil::testing::TempDir bin;
    const auto stand_in = bin.write("git", c.script);
    // Sets mode 0700, which makes the script executable.
    fs::permissions(stand_in, fs::perms::owner_all);
    fs::create_directory(bin / "repo");
    const char* old_path = std::getenv("PATH");
    // The test folder goes before the old PATH, so this script is found ahead of any installed
    // git.
    ScopedEnv path("PATH", bin.path().string() + ":" + (old_path ? old_path : ""));

    // Run detached so that a hang fails the test instead of stopping the run.
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto answer = promise->get_future();
    // The promise is shared, so a thread still running after the 60-second timeout writes into a
    // live object.
    std::thread([promise, root = (bin / "repo").string()] { promise->set_value(git_status(root)); }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "git_status hung";
    auto result = answer.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(entries_of(*result), c.expected) << result->dump();
  }
}

// With PATH holding only an empty folder, git cannot be found, and that gives an empty list rather
// than an error.
TEST(WorkspaceGitStatus, MissingGitGivesEmptyList) {
  varnosil::testing::TempDir empty_bin;
  ScopedEnv path("PATH", empty_bin.path().string());
  auto result = git_status(empty_bin.path().string());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json::array());
}

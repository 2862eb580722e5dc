/*
 * Tests list_workspace_tree, which returns a JSON array of entries, each with path, depth, kind
 * and name, for the tree under a root folder. The helpers turn each entry into one line of depth,
 * kind and path relative to the root. Along the way they check that each path starts with the root
 * and ends with the name, so the tests can compare plain string lists. The cases cover ordering,
 * the depth limit, the 800-entry limit, skipped names, links and special files, and which roots
 * are accepted.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main/workspace.hpp"
#include "temp_dir.hpp"

using namespace varnosil;
namespace fs = std::filesystem;

namespace {

// "depth kind path" per entry, the path relative to `root`; checks that name is the last part.
std::vector<std::string> listing(const Json& list, std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::vector<std::string> out;
  for (const auto& e : list) {
    const auto path = e.at("path").get<std::string>();
    const auto name = e.at("name").get<std::string>();
    // Each path must start with the root and exactly one separator, which also shows that a
    // trailing slash on the root is not doubled.
    EXPECT_EQ(path.rfind(root + "/", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    // The path loses the root and its separator, e.g. root /r and path /r/a/x.txt give a/x.txt.
    out.push_back(std::to_string(e.at("depth").get<uint32_t>()) + " " + e.at("kind").get<std::string>() + " " +
                  path.substr(root.size() + 1));
  }
  return out;
}

// On failure the test is marked failed and an empty list is returned, so the comparison that
// follows fails too instead of reading an error value.
std::vector<std::string> list_of(const fs::path& root, uint32_t max_depth) {
  auto result = list_workspace_tree(root.string(), max_depth);
  EXPECT_TRUE(result) << result.error();
  return result ? listing(*result, root.string()) : std::vector<std::string>{};
}

}  // namespace

TEST(WorkspaceTree, ListsFoldersFirstInRawByteOrderAndPreOrder) {
  varnosil::testing::TempDir root;
  root.write("b/z.txt", "");
  root.write("a/x.txt", "");
  root.write("a/inner/y.txt", "");
  fs::create_directory(root / "B");
  root.write("Z.txt", "");
  root.write("a.txt", "");
  // Raw bytes F0... sort before FE, although the text of FE (U+FFFD, EF BF BD) is smaller.
  root.write("\xFE", "");
  root.write("\xF0\x9F\x98\x80", "");

  // In each folder, subfolders come before files and each group is sorted by raw bytes, so B
  // precedes a and Z.txt precedes a.txt, with each folder's content right after it; the FE entry
  // sorts last but is reported with a replacement character for the invalid byte.
  const std::vector<std::string> expected = {
      "0 dir B",         "0 dir a",    "1 dir a/inner",   "2 file a/inner/y.txt",
      "1 file a/x.txt",  "0 dir b",    "1 file b/z.txt",  "0 file Z.txt",
      "0 file a.txt",    "0 file \xF0\x9F\x98\x80",         "0 file \xEF\xBF\xBD",
  };
  EXPECT_EQ(list_of(root.path(), 4), expected);

  auto result = list_workspace_tree(root.path().string(), 4);
  ASSERT_TRUE(result);
  // Keys appear in the dumped JSON in the order path, depth, kind, name.
  EXPECT_EQ(result->at(0).dump(), R"({"path":")" + root.path().string() + R"(/B","depth":0,"kind":"dir","name":"B"})");

  // A trailing separator on the root does not double the separator in the paths.
  EXPECT_EQ(list_of(root.path().string() + "/", 4), expected);
  EXPECT_EQ(list_of(root.path().string() + "//", 4), expected);
}

TEST(WorkspaceTree, DepthIsLimitedByMaxDepthAndNeverExceedsFour) {
  varnosil::testing::TempDir root;
  root.write("d0/d1/d2/d3/d4/d5/deep.txt", "");
  root.write("top.txt", "");
  struct Case {
    uint32_t max_depth;
    std::vector<std::string> expected;
  };
  // Depth counts from 0 at the root's children; entries at depth 4 are listed but not opened, so
  // d5 and deep.txt never appear, and any max_depth above 4, up to the largest uint32, acts as 4.
  const std::vector<Case> cases = {
      {0, {"0 dir d0", "0 file top.txt"}},
      {2, {"0 dir d0", "1 dir d0/d1", "2 dir d0/d1/d2", "0 file top.txt"}},
      {10,
       {"0 dir d0", "1 dir d0/d1", "2 dir d0/d1/d2", "3 dir d0/d1/d2/d3", "4 dir d0/d1/d2/d3/d4", "0 file top.txt"}},
      {4294967295u,
       {"0 dir d0", "1 dir d0/d1", "2 dir d0/d1/d2", "3 dir d0/d1/d2/d3", "4 dir d0/d1/d2/d3/d4", "0 file top.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(list_of(root.path(), c.max_depth), c.expected) << "maxDepth " << c.max_depth;
}

TEST(WorkspaceTree, StopsTheWholeWalkAtEightHundredEntries) {
  varnosil::testing::TempDir root;
  // Numbering from 1000 keeps the names the same length, so byte order matches numeric order.
  for (int i = 0; i < 850; ++i) root.write("a/f" + std::to_string(1000 + i), "");
  root.write("b/later.txt", "");
  root.write("z.txt", "");

  auto got = list_of(root.path(), 4);
  // Folders count toward the limit: the a folder plus 799 of its files makes 800.
  ASSERT_EQ(got.size(), 800u);
  EXPECT_EQ(got.front(), "0 dir a");
  // Only the first 799 files of a; neither b nor z.txt.
  EXPECT_EQ(got.back(), "1 file a/f1798");
  for (const auto& e : got) EXPECT_NE(e.find(" a"), std::string::npos) << e;
}

TEST(WorkspaceTree, LeavesOutHiddenAndBuildOutputNames) {
  varnosil::testing::TempDir root;
  // Hidden names at any depth and these build-output names are dropped, even a plain file called
  // build; the match is exact and case-sensitive, so Build and outer stay.
  for (const char* skipped : {".git/config", ".env", "node_modules/x/index.js", "target/debug/app", "out/o", "dist/d.js"})
    root.write(skipped, "");
  root.write("build", "a file named build");
  root.write("Build/kept.txt", "");
  root.write("outer/kept.txt", "");
  root.write("src/.hidden", "");
  root.write("src/main.ts", "");

  const std::vector<std::string> expected = {"0 dir Build", "1 file Build/kept.txt", "0 dir outer", "1 file outer/kept.txt",
                                             "0 dir src",   "1 file src/main.ts"};
  EXPECT_EQ(list_of(root.path(), 4), expected);
}

TEST(WorkspaceTree, NeverListsNorFollowsLinksOrSpecialFiles) {
  varnosil::testing::TempDir outside;
  outside.write("secret/inside.txt", "");
  varnosil::testing::TempDir root;
  root.write("real/file.txt", "");
  fs::create_directory_symlink(outside / "secret", root / "alink");
  // A link back to its own folder, which would loop if followed.
  fs::create_directory_symlink(".", root / "real/loop");
  fs::create_symlink(root / "real/file.txt", root / "file-link");
  fs::create_symlink(root / "missing", root / "dangling");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

  // Only the real folder and its file remain: folder links, file links, a dangling link and a FIFO
  // are all left out.
  EXPECT_EQ(list_of(root.path(), 4), (std::vector<std::string>{"0 dir real", "1 file real/file.txt"}));
}

TEST(WorkspaceTree, RootMayBeALinkToAFolderButMustBeAFolder) {
  varnosil::testing::TempDir dir;
  dir.write("ws/a.txt", "");
  fs::create_directory_symlink(dir / "ws", dir / "ws-link");
  // A root that is itself a link to a folder is followed.
  EXPECT_EQ(list_of(dir / "ws-link", 4), (std::vector<std::string>{"0 file a.txt"}));

  const auto file = dir.write("file.txt", "x").string();
  // A file, a missing path and the empty string are each rejected, quoting the root as given.
  for (const std::string& root : {file, dir.path().string() + "/missing", std::string()}) {
    auto result = list_workspace_tree(root, 4);
    ASSERT_FALSE(result) << root;
    EXPECT_EQ(result.error(), "not a directory: " + root);
  }

  varnosil::testing::TempDir empty;
  auto result = list_workspace_tree(empty.path().string(), 4);
  ASSERT_TRUE(result);
  // An empty folder gives an empty array, not an error.
  EXPECT_EQ(result->dump(), "[]");
}

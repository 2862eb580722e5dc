/*
 * Tests how pasted clipboard images are stored in, and purged from, a folder named
 * varnosil-pasted-images under the temporary folder. Each fixture test points TMPDIR at a
 * temporary directory of its own. Calls that take a clock get a fixed one, so the expected file
 * name, built from the paste time in whole milliseconds since the epoch, can be written out
 * exactly. The save tests cover extension cleanup, folder creation with mode 0700, and refusal
 * when the folder or file name is a link, a plain file or another user's. The purge tests cover
 * the one-day cutoff and what purging leaves alone.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "main/workspace.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

using namespace varnosil;
namespace fs = std::filesystem;
using std::chrono::system_clock;
using namespace std::chrono_literals;

using varnosil::testing::ScopedEnv;

namespace {

// Returns a clock that always reports the given offset from the epoch, so file names and purge
// cutoffs do not depend on when the test runs.
WallClock fixed_clock(system_clock::duration since_epoch) {
  return [since_epoch] { return system_clock::time_point(since_epoch); };
}

// Reads the whole file as raw bytes; binary mode keeps bytes such as 0x89 and 0x00 intact.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sets both access and modification time to the given offset from the epoch, to the nanosecond;
// with follow false the link itself is stamped rather than its target, and a failing utimensat
// fails the calling test.
void set_mtime(const fs::path& p, system_clock::duration since_epoch, bool follow = true) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // Splits the offset into seconds and nanoseconds, e.g. 1'700'000'000.5 s gives {1700000000,
  // 500000000}.
  timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, follow ? 0 : AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Pasted images stored under a temporary folder of the test's own, through TMPDIR.
class WorkspacePastedImages : public ::testing::Test {
 protected:
  varnosil::testing::TempDir tmp;
  // Declared after tmp, so the directory exists before TMPDIR is pointed at it.
  ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
  // Where save_clipboard_image is expected to put files under that TMPDIR.
  fs::path folder = tmp / "varnosil-pasted-images";
};

// A paste time with a millisecond part, giving names like varnosil-pasted-1700000000123.png.
constexpr auto kPasteTime = 1'700'000'000'123ms;

}  // namespace

TEST_F(WorkspacePastedImages, StoresBytesUnderANameWithTheTimeAndAChosenExtension) {
  struct Case {
    std::optional<std::string> extension;
    std::string stored_as;
  };
  // Expected cleanup drops surrounding whitespace and leading dots and lowers letters, keeping the
  // rest only if it is a single run of ASCII letters and digits no longer than eight characters;
  // anything else, including an empty or absent extension, becomes png, so abcdefg8 is kept but
  // abcdefghi is not.
  const std::vector<Case> cases = {
      {".PNG", "png"},     {" .JpEg ", "jpeg"},  {"tar.gz", "png"},           {"svg+xml", "png"},
      {"", "png"},         {"   ", "png"},       {"abcdefghi", "png"},        {std::nullopt, "png"},
      {"webp", "webp"},    {"..GIF", "gif"},     {"abcdefg8", "abcdefg8"},    {"jp g", "png"},
      {"\xC2\xA0heic\xE3\x80\x80", "heic"},      {"\xC3\xA9", "png"},         {"\t.\n", "png"},
  };
  auto ms = kPasteTime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension.value_or("(none)"));
    // Each case is one millisecond later, so every file gets its own name, and the last content
    // byte follows the time so the contents differ too.
    ms += 1ms;
    const std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x00, static_cast<uint8_t>(ms.count() & 0xff)};
    auto saved = save_clipboard_image(bytes, c.extension, fixed_clock(ms));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, (folder / ("varnosil-pasted-" + std::to_string(ms.count()) + "." + c.stored_as)).string());
    EXPECT_EQ(read_file(*saved), std::string(bytes.begin(), bytes.end()));
  }
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(WorkspacePastedImages, NameUsesWholeMillisecondsAndASecondPasteReplacesTheFirst) {
  // 999999 ns later is still in the same millisecond, so the name stays at ...123 and is
  // truncated, not rounded.
  const auto t = std::chrono::duration_cast<system_clock::duration>(kPasteTime + 999'999ns);
  const std::vector<uint8_t> longer(10, 'x'), shorter = {'a', 'b', 'c'};
  ASSERT_TRUE(save_clipboard_image(longer, "png", fixed_clock(t)));
  // Same clock, same name: reading back abc rather than abc plus leftover x bytes shows the file
  // is replaced and truncated.
  auto saved = save_clipboard_image(shorter, "png", fixed_clock(t));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (folder / "varnosil-pasted-1700000000123.png").string());
  EXPECT_EQ(read_file(*saved), "abc");

  // No bytes and no extension still produce an empty png file.
  auto empty = save_clipboard_image({}, std::nullopt, fixed_clock(kPasteTime + 1ms));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(fs::is_regular_file(*empty));
  EXPECT_EQ(fs::file_size(*empty), 0u);
}

TEST_F(WorkspacePastedImages, CreatesMissingParentFolders) {
  // TMPDIR with a trailing slash and missing x and y folders: the parents are created and no
  // double separator appears.
  ScopedEnv nested("TMPDIR", (tmp / "x/y/").string());
  auto saved = save_clipboard_image(std::vector<uint8_t>{1}, "png", fixed_clock(kPasteTime));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (tmp / "x/y/varnosil-pasted-images/varnosil-pasted-1700000000123.png").string());
  EXPECT_EQ(read_file(*saved), "\x01");
}

TEST_F(WorkspacePastedImages, RefusesAFolderThatIsALinkAFileOrSomeoneElses) {
  varnosil::testing::TempDir elsewhere;
  const std::vector<uint8_t> bytes = {1, 2, 3};
  const auto clock = fixed_clock(kPasteTime);

  {
    // TMPDIR names a plain file, so the folder cannot be created beneath it.
    ScopedEnv file_as_tmp("TMPDIR", tmp.write("plain-file", "x").string());
    auto saved = save_clipboard_image(bytes, "png", clock);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "mkdir failed: Not a directory (os error 20)");
  }

  // The folder name is a link to another directory; saving must refuse it and leave that directory
  // empty.
  fs::create_directory_symlink(elsewhere.path(), folder);
  auto through_link = save_clipboard_image(bytes, "png", clock);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error(), "mkdir failed: Not a directory (os error 20)");
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  fs::remove(folder);

  tmp.write("varnosil-pasted-images", "a file");
  auto over_file = save_clipboard_image(bytes, "png", clock);
  ASSERT_FALSE(over_file);
  EXPECT_EQ(over_file.error(), "mkdir failed: Not a directory (os error 20)");
  fs::remove(folder);

  // Changing a folder's owner needs root, so only this last case is skipped otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  fs::create_directory(folder);
  // Hands the folder to another user; saving must refuse it and write nothing inside.
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  auto foreign = save_clipboard_image(bytes, "png", clock);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), "mkdir failed: Operation not permitted (os error 1)");
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(WorkspacePastedImages, NeverWritesThroughALinkPlantedAtTheFileName) {
  fs::create_directory(folder);
  const auto target = tmp.write("victim.txt", "untouched");
  // A link with exactly the name the fixed clock produces; the write must fail instead of
  // following it, leaving the target's text unchanged.
  fs::create_symlink(target, folder / "varnosil-pasted-1700000000123.png");
  auto saved = save_clipboard_image(std::vector<uint8_t>{'x'}, "png", fixed_clock(kPasteTime));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "write failed: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(target), "untouched");
}

TEST_F(WorkspacePastedImages, ClockBeforeTheEpochIsAnErrorAndWritesNothing) {
  // One nanosecond and one day before the epoch must both fail with a clock error that carries
  // some detail.
  for (auto before : {system_clock::duration(-1ns), system_clock::duration(-86'400s)}) {
    auto saved = save_clipboard_image(std::vector<uint8_t>{1}, "png", fixed_clock(before));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("clock error: ", 0), 0u) << saved.error();
    EXPECT_GT(saved.error().size(), std::string("clock error: ").size());
  }
  // The folder may have been created, but no file may be written in it.
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

TEST(WorkspaceTempFolder, PrefersTmpdirThenTheRuntimeFolderThenSlashTmp) {
  struct Case {
    std::optional<std::string> tmpdir, runtime;
    std::string expected;
  };
  // An empty variable counts as unset, and TMPDIR wins over XDG_RUNTIME_DIR.
  const std::vector<Case> cases = {
      {"/t/a", "/run/user/1", "/t/a"},
      {"", "/run/user/1", "/run/user/1"},
      {std::nullopt, "/run/user/1", "/run/user/1"},
      {std::nullopt, "", "/tmp"},
      {std::nullopt, std::nullopt, "/tmp"},
  };
  for (const auto& c : cases) {
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(system_temp_folder(), c.expected);
  }
  ScopedEnv tmpdir("TMPDIR", "/t/b/");
  EXPECT_EQ(pasted_images_folder(), "/t/b/varnosil-pasted-images");
}

TEST_F(WorkspacePastedImages, PurgeDeletesOnlyRegularFilesOlderThanADay) {
  fs::create_directory(folder);
  // A half-second part tests the cutoff comparison below whole seconds.
  const auto now = system_clock::duration(1'700'000'000s + 500'000'000ns);
  const auto cutoff = now - 86'400s;
  varnosil::testing::TempDir outside;
  const auto outside_file = outside.write("kept.txt", "x");
  set_mtime(outside_file, cutoff - 3600s);

  struct File {
    const char* name;
    system_clock::duration mtime;
    bool deleted;
  };
  // A file exactly at the cutoff is kept and one a nanosecond older is deleted, so only strictly
  // older files go; the name does not matter, as unrelated-name shows.
  const std::vector<File> files = {
      {"varnosil-pasted-1.png", cutoff, false},
      {"varnosil-pasted-2.png", cutoff - 1ns, true},
      {"varnosil-pasted-3.jpeg", cutoff - 30 * 86'400s, true},
      {"varnosil-pasted-4.png", now - 60s, false},
      {"unrelated-name", cutoff - 1s, true},
  };
  for (const auto& f : files) {
    std::ofstream(folder / f.name) << "img";
    set_mtime(folder / f.name, f.mtime);
  }
  // An old link stamped with its own time, and an old file in a subfolder: the link, its target
  // outside the folder and the subfolder's content must all survive.
  fs::create_symlink(outside_file, folder / "old-link");
  set_mtime(folder / "old-link", cutoff - 3600s, false);
  tmp.write("varnosil-pasted-images/sub/old.png", "img");
  set_mtime(folder / "sub/old.png", cutoff - 3600s);
  set_mtime(folder / "sub", cutoff - 3600s);

  purge_pasted_images_in(folder.string(), fixed_clock(now));

  for (const auto& f : files) EXPECT_EQ(fs::exists(folder / f.name), !f.deleted) << f.name;
  EXPECT_TRUE(fs::is_symlink(folder / "old-link"));
  EXPECT_TRUE(fs::exists(outside_file));
  EXPECT_TRUE(fs::exists(folder / "sub/old.png"));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(WorkspacePastedImages, PurgeLeavesAFolderReachedThroughALinkAlone) {
  varnosil::testing::TempDir elsewhere;
  const auto victim = elsewhere.write("old-document.txt", "keep me");
  set_mtime(victim, 86'400s);
  // The folder itself is a link; purging must not reach the old file in the linked directory.
  fs::create_directory_symlink(elsewhere.path(), folder);
  purge_pasted_images_in(folder.string(), fixed_clock(1'700'000'000s));
  EXPECT_TRUE(fs::exists(victim));

  // A missing folder or a clock too early for a cutoff is no failure either.
  purge_pasted_images_in((tmp / "missing").string(), fixed_clock(1'700'000'000s));
  fs::remove(folder);
  fs::create_directory(folder);
  const auto old = tmp.write("varnosil-pasted-images/varnosil-pasted-1.png", "img");
  set_mtime(old, 1s);
  // The earliest representable time has no cutoff a day before it, so nothing is deleted, even a
  // file from 1 s after the epoch.
  purge_pasted_images_in(folder.string(), [] { return system_clock::time_point::min(); });
  EXPECT_TRUE(fs::exists(old));
}

TEST_F(WorkspacePastedImages, PurgeWithoutArgumentsUsesTheTemporaryFolderAndTheSystemClock) {
  // Uses the real clock and the fixture's TMPDIR; the fresh file must survive the purge, while one
  // stamped two days back is removed.
  auto saved = save_clipboard_image(std::vector<uint8_t>{1}, "png");
  ASSERT_TRUE(saved) << saved.error();
  const auto old = tmp.write("varnosil-pasted-images/varnosil-pasted-1.png", "img");
  set_mtime(old, (system_clock::now() - 2 * 86'400s).time_since_epoch());
  purge_pasted_images();
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(*saved));
}

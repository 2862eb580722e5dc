/*
 * Calls dispatch directly with a recording backend and collects what its resolver receives. This
 * checks command-name matching, argument validation, optional arguments, and the results and
 * errors that command bodies hand back. The call helper reports separately whether dispatch
 * claimed the command and whether the resolver ran, so an unknown name can be told apart from a
 * rejected argument. Tests that write files do so inside a TempDir, and save_clipboard_image is
 * pointed at it through TMPDIR.
 */
#include "main/dispatcher.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "rpc_test_support.hpp"
#include "temp_dir.hpp"

using namespace varnosil;
using varnosil::testing::RecordingBackend;
using varnosil::testing::TempDir;

namespace {

// handled holds dispatch's return value; answered, ok and value are filled only if the resolver
// runs.
struct Answer {
  bool handled = false;
  bool answered = false;
  bool ok = false;
  Json value;
};

Answer call(const std::string& cmd, const Json& args, const rpc::RpcState& state = rpc::RpcState{}) {
  Answer a;
  // The resolver captures a by reference, so it must run before call returns; answered tells the
  // tests whether it did.
  platform::Resolver r([&a](bool ok, Json v) {
    a.answered = true;
    a.ok = ok;
    a.value = std::move(v);
  });
  // A default RpcState has no spawned process, which is why rpc_send answers "rpc not spawned"
  // below.
  a.handled = dispatch(cmd, args, platform::AppHandle(RecordingBackend::make()), state, r);
  return a;
}

}  // namespace

TEST(Dispatcher, NamesMatchExactlyAndCaseSensitively) {
  // Upper case, mixed case, a trailing space, an unknown name and the empty name all miss, so
  // dispatch returns false.
  for (const char* name : {"RPC_SEND", "rpc_Send", "rpc_send ", "nope", ""}) {
    Answer a = call(name, Json::object());
    EXPECT_FALSE(a.handled) << name;
  }
}

TEST(Dispatcher, ArgumentErrorsNameTheKeyAndTheCommandAndRunNothing) {
  TempDir dir;
  auto target = dir / "never-written.txt";
  struct Case {
    const char* cmd;
    Json args;
    const char* key;
  };
  // Each case breaks one argument: missing, of the wrong type, negative, fractional, above the
  // 32-bit range, outside a byte, null, or an object where a byte list belongs.
  const Case cases[] = {
      {"rpc_send", Json::object(), "line"},
      {"rpc_send", {{"line", 5}}, "line"},
      {"open_in_editor", {{"command", "true"}, {"path", "a"}, {"line", -1}}, "line"},
      {"open_in_editor", {{"command", "true"}, {"path", "a"}, {"line", 1.5}}, "line"},
      {"open_in_editor", {{"command", "true"}, {"path", "a"}, {"line", 4294967296ULL}}, "line"},
      {"open_in_editor", {{"command", "true"}, {"path", "a"}, {"line", "7"}}, "line"},
      {"open_in_editor", {{"path", "a"}}, "command"},
      {"write_text_file", {{"path", target.string()}}, "content"},
      {"write_text_file", {{"content", "x"}}, "path"},
      {"list_workspace_tree", {{"root", "/"}}, "maxDepth"},
      {"git_status", {{"root", nullptr}}, "root"},
      {"save_clipboard_image", {{"bytes", {1, 256}}}, "bytes"},
      {"save_clipboard_image", {{"bytes", {1, -1}}}, "bytes"},
      {"save_clipboard_image", {{"bytes", {1.5}}}, "bytes"},
      {"save_clipboard_image", {{"bytes", {"7"}}}, "bytes"},
      {"save_clipboard_image", {{"bytes", nullptr}}, "bytes"},
      {"save_clipboard_image", {{"bytes", Json::array()}, {"extension", 3}}, "extension"},
      {"save_clipboard_image", {{"bytes", {{"base64", "AA=="}}}}, "bytes"},
  };
  for (const auto& c : cases) {
    Answer a = call(c.cmd, c.args);
    ASSERT_TRUE(a.handled) << c.cmd;
    ASSERT_TRUE(a.answered && !a.ok) << c.cmd << " " << c.args.dump();
    std::string err = a.value.get<std::string>();
    EXPECT_NE(err.find(std::string("`") + c.key + "`"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("`") + c.cmd + "`"), std::string::npos) << err;
  }
  // The write_text_file cases are refused before anything is written, so the target file must not
  // exist.
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Dispatcher, OptionalArgumentsMayBeAbsentOrNullAndExtraKeysAreIgnored) {
  TempDir dir;
  // The script writes the arguments it receives into a file beside itself, named from $0 with
  // .args appended.
  auto editor = dir.write("editor.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  Json absent = {{"command", editor.string()}, {"path", "/w/a.ts"}, {"unused", true}};
  Json null_line = absent;
  null_line["line"] = nullptr;
  for (const Json& args : {absent, null_line}) {
    Answer a = call("open_in_editor", args);
    EXPECT_TRUE(a.answered && a.ok) << a.value.dump();
    EXPECT_TRUE(a.value.is_null());
  }
  // 4294967295 is accepted here while 4294967296 is refused in the case list above, so line covers
  // the full unsigned 32-bit range.
  Answer a = call("open_in_editor", {{"command", editor.string()}, {"path", "/w/a.ts"}, {"line", 4294967295ULL}});
  EXPECT_TRUE(a.ok) << a.value.dump();
}

TEST(Dispatcher, ResultsAndErrorsOfTheBodiesComeBackAsTheyAre) {
  TempDir dir;
  Answer sent = call("rpc_send", {{"line", "x"}});
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.value, "rpc not spawned");

  Answer killed = call("rpc_kill", Json::object());
  EXPECT_TRUE(killed.ok);
  EXPECT_TRUE(killed.value.is_null());

  auto file = dir / "out.md";
  Answer written = call("write_text_file", {{"path", file.string()}, {"content", "héllo"}});
  EXPECT_TRUE(written.ok);
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "héllo");

  // With maxDepth 0, only the root's direct entries are listed; here that is the single file
  // written above, at depth 0.
  Answer tree = call("list_workspace_tree", {{"root", dir.path().string()}, {"maxDepth", 0}});
  ASSERT_TRUE(tree.ok) << tree.value.dump();
  ASSERT_TRUE(tree.value.is_array());
  ASSERT_EQ(tree.value.size(), 1u);
  EXPECT_EQ(tree.value[0].dump(),
            R"({"path":")" + file.string() + R"(","depth":0,"kind":"file","name":"out.md"})");

  Answer notDir = call("git_status", {{"root", file.string()}});
  EXPECT_FALSE(notDir.ok);
  EXPECT_EQ(notDir.value, "not a directory: " + file.string());

  // TMPDIR points at dir here, so the saved image is created inside the temporary directory.
  varnosil::testing::ScopedEnv tmp("TMPDIR", dir.path().string());
  Answer saved = call("save_clipboard_image", {{"bytes", {137, 80, 78, 71}}});
  ASSERT_TRUE(saved.ok) << saved.value.dump();
  ASSERT_TRUE(saved.value.is_string());
  EXPECT_TRUE(std::filesystem::exists(saved.value.get<std::string>()));
  EXPECT_EQ(std::filesystem::file_size(saved.value.get<std::string>()), 4u);
}

TEST(Dispatcher, ByteArraysComeAsListsOrAsBytesAndSaveTheSameBytes) {
  TempDir dir;
  varnosil::testing::ScopedEnv tmp("TMPDIR", dir.path().string());
  const std::vector<uint8_t> bytes = {137, 80, 78, 71, 0, 255, 10};
  const struct {
    Json arg;
    std::vector<uint8_t> want;
  } cases[] = {
      {Json(bytes), bytes},
      {Json::binary(bytes), bytes},
      {Json::binary({}), {}},
      {Json::binary({0}), {0}},
  };
  // A plain list of numbers and a binary value must produce the same file bytes, including an
  // empty buffer and a single zero byte.
  for (const auto& c : cases) {
    Answer saved = call("save_clipboard_image", {{"bytes", c.arg}, {"extension", "png"}});
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    std::ifstream in(saved.value.get<std::string>(), std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, c.want) << c.arg.dump();
  }
}

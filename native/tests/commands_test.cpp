// The small command bodies: lines to the agent, stopping it, the editor and file writes.
#include "main/commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <string>
#include <vector>

#include "rpc/rpc.hpp"
#include "rpc_test_support.hpp"

namespace vt = varnosil::testing;
namespace fs = std::filesystem;
using varnosil::Json;
using varnosil::open_in_editor;
using varnosil::rpc_kill;
using varnosil::rpc_send;
using varnosil::write_text_file;
using varnosil::platform::AppHandle;
using varnosil::rpc::rpc_spawn;
using varnosil::rpc::RpcState;

namespace {

// Writes a shell script readable, writable and executable by the owner only; the tests start it
// directly as an agent or an editor.
fs::path write_script(const vt::TempDir& dir, const std::string& name, const std::string& body) {
  auto p = dir.write(name, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

}  // namespace

// --- rpc_send ---

TEST(RpcSend, WithoutAnAgentIsRefused) {
  // A fresh state holds no record, so the send is refused without any process being involved.
  RpcState state;
  auto st = rpc_send(state, "{}");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "rpc not spawned");
}

TEST(RpcSend, WritesEachLineWithALineFeed) {
  vt::TempDir dir;
  const auto rec = dir / "rec";
  // The fake agent waits until three lines have arrived, answers ping with two lines, and records
  // each line it reads, so the test can compare what arrived with what was sent.
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"waitForLines", 3}}, {{"stdout", "got three\n"}}})},
                                {"record", rec.string()},
                                {"replies", Json::array({{{"whenCmd", "ping"}, {"send", {"pong", "pong 2"}}}})}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  // Non-ASCII characters, a line separator and escaped quotes check that the bytes pass unchanged;
  // the empty line checks that an empty send still delivers its line feed.
  const std::string unicode = "{\"cmd\":\"x\",\"t\":\"\u00e9 \u2028 \\\"q\\\"\"}";
  ASSERT_TRUE(rpc_send(state, ""));
  ASSERT_TRUE(rpc_send(state, unicode));
  ASSERT_TRUE(rpc_send(state, R"({"cmd":"ping"})"));
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "got three"));
  // The reply to the third line comes after the agent has read all three, so the record is
  // complete before it is read.
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "pong 2"));
  std::vector<std::string> lines;
  for (auto& j : vt::read_record(rec)) {
    if (j.contains("line")) lines.push_back(j["line"].get<std::string>());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"", unicode, R"({"cmd":"ping"})"}));
  // Stops the agent so no process outlives the test.
  varnosil::rpc::stop_rpc_child(state);
}

TEST(RpcSend, ToAnAgentThatClosedItsInputFailsUntilTheExitClearsTheState) {
  vt::TempDir dir;
  // The agent closes its input at once and lives on for a while.
  auto script = write_script(dir, "agent.sh", "exec 0<&-\necho closed\nsleep 0.5\nexit 0\n");
  // With VARNOSIL_CLI set to the script's path, resolution starts the script itself.
  vt::ScopedEnv cli("VARNOSIL_CLI", script.string());
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "closed"));
  auto st = rpc_send(state, "hello");
  ASSERT_FALSE(st);
  // The closed reading end shows as EPIPE, errno 32, in the system's error text.
  EXPECT_EQ(st.error(), "write: Broken pipe (os error 32)");
  // A refused send leaves the record in place: the agent is still alive for half a second.
  EXPECT_TRUE(state.running());
  // Only the exit waiter's rpc:exit clears the record; after it the send fails as with no agent at
  // all.
  ASSERT_TRUE(backend->wait_for_count("rpc:exit", 1));
  st = rpc_send(state, "hello");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "rpc not spawned");
}

namespace {

// Runs `f` on a thread of its own; false when it has not returned within the time.
template <class F>
bool returns(F&& f, std::chrono::seconds within = std::chrono::seconds(30)) {
  // std::launch::async runs f on a new thread; the returned future's destructor still waits for f
  // to finish, so this only reports the timeout and does not abandon f.
  auto done = std::async(std::launch::async, std::forward<F>(f));
  return done.wait_for(within) == std::future_status::ready;
}

// Collects the "line" entries of the record in the order the agent wrote them, ignoring other
// entries such as "start".
std::vector<std::string> received_lines(const fs::path& rec) {
  std::vector<std::string> lines;
  for (auto& j : vt::read_record(rec)) {
    if (j.contains("line")) lines.push_back(j["line"].get<std::string>());
  }
  return lines;
}

}  // namespace

TEST(RpcSend, AnAgentThatIsNotReadingHoldsUpNoSendAndGetsEveryLineWholeAndInOrderLater) {
  vt::TempDir dir;
  const auto rec = dir / "rec";
  const auto go = dir / "go";
  // Ten lines: 6 + 300001 + 6 bytes for the first three, plus seven of 100005, giving 1,000,048
  // bytes with their line feeds.
  std::vector<std::string> sent = {"first", std::string(300000, 'a'), "third"};
  for (char c : std::string("bcdefgh")) sent.push_back(std::string(100000, c) + " end");
  // The agent stops reading, waits for the go file, then resumes and reports once it has read
  // every line.
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"pauseInput", true}},
                                                        {{"waitForFile", go.string()}},
                                                        {{"resumeInput", true}},
                                                        {{"waitForLines", sent.size()}},
                                                        {{"stdout", "all read\n"}}})},
                                {"record", rec.string()}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  ASSERT_TRUE(vt::wait_for_record(rec, "start"));
  // More than the pipe holds, while the agent reads nothing.
  ASSERT_TRUE(returns([&] {
    // Every send must be accepted at once: the lines only wait in the writer's queue, far below
    // its 64 MiB bound.
    for (const auto& line : sent) ASSERT_TRUE(rpc_send(state, line));
  }));
  // Nothing has been read yet, since the agent paused its input.
  EXPECT_TRUE(received_lines(rec).empty());

  // Creating the go file releases the agent.
  dir.write("go", "");
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "all read"));
  // The same lines arrive, each whole and in the order sent.
  EXPECT_EQ(received_lines(rec), sent);
  rpc_kill(state);
}

TEST(RpcSend, WhileMoreThanTheBoundWaitsALineIsRefusedWholeAndTheStopStillEndsTheAgent) {
  vt::TempDir dir;
  const auto rec = dir / "rec";
  // The agent pauses its input and then sleeps for a long time, so it never reads and does not end
  // by itself during the test.
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"pauseInput", true}}, {{"sleep", 600000}}})},
                                {"record", rec.string()}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  auto started = vt::wait_for_record(rec, "start");
  ASSERT_TRUE(started);
  // Each line is 1 MiB plus its line feed, 1,048,577 bytes; after 64 sends the queue holds
  // 67,108,928 bytes, 64 more than the bound, so the 65th is refused. The range 64 to 66 allows
  // for bytes the writer has already passed on.
  const std::string mib(1 << 20, 'x');
  std::size_t accepted = 0;
  varnosil::Status refused = varnosil::ok();
  ASSERT_TRUE(returns([&] {
    // Capped at 100 so a send that is never refused cannot loop forever.
    while (accepted < 100) {
      refused = rpc_send(state, mib);
      if (!refused) break;
      ++accepted;
    }
  }));
  ASSERT_FALSE(refused);
  // EAGAIN, errno 11, in the system's error text.
  EXPECT_EQ(refused.error(), "write: Resource temporarily unavailable (os error 11)");
  EXPECT_GE(accepted, 64u);
  EXPECT_LE(accepted, 66u);
  // The agent never reads its end of input: the stop kills it after the grace period.
  ASSERT_TRUE(returns([&] { rpc_kill(state); }));
  EXPECT_FALSE(state.running());
  // The agent's pid, from its own start record, must no longer be a live process.
  EXPECT_FALSE(vt::process_alive((*started)["start"].get<pid_t>()));
}

// --- rpc_kill ---

TEST(RpcKill, WithoutAnAgentReturnsAtOnce) {
  RpcState state;
  auto t0 = std::chrono::steady_clock::now();
  // With no record the stop returns at once; one second is a loose bound.
  rpc_kill(state);
  EXPECT_LT(vt::seconds_since(t0), 1.0);
}

TEST(RpcKill, AnAgentThatEndsOnEndOfInputIsReleasedQuicklyAndSilently) {
  vt::TempDir dir;
  // The agent only prints ready, so what ends it is the stop closing its input.
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"stdout", "ready\n"}}})}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  const auto spawned_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "ready"));
  const double kill_started = vt::seconds_since(spawned_at);
  auto t0 = std::chrono::steady_clock::now();
  rpc_kill(state);
  // Well under the 3 s grace: the agent ends on its own after its input closes.
  EXPECT_LT(vt::seconds_since(t0), 2.0);
  EXPECT_FALSE(state.running());
  const double kill_ended = vt::seconds_since(spawned_at);
  // Leaves time for any rpc:exit the exit waiter would send.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // The exit waiter polls at start and every 500 ms after; a stop that ends before its
  // second poll is always first to see the end, and then no rpc:exit follows.
  if (kill_started < 0.35 && kill_ended < 0.45) {
    // Checked only when the timing is known to be early enough; otherwise the exit waiter may have
    // seen the end first, and an rpc:exit is allowed.
    EXPECT_TRUE(backend->named("rpc:exit").empty());
  }
}

TEST(RpcKill, AnAgentThatEndsOnTimeTakesWhatItStartedInItsGroupWithIt) {
  vt::TempDir dir;
  const auto rec = dir / "rec";
  // A spawnChild step starts a child in the agent's process group; the record gives its pid as
  // childPid.
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"spawnChild", true}}, {{"stdout", "ready\n"}}})},
                                {"record", rec.string()}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "ready"));
  auto child = vt::wait_for_record(rec, "childPid");
  ASSERT_TRUE(child);
  const pid_t child_pid = (*child)["childPid"].get<pid_t>();
  ASSERT_TRUE(vt::process_alive(child_pid));
  // The agent ends on end of input, so the group is killed while the agent is not yet reaped and
  // the child goes with it.
  rpc_kill(state);
  // SIGKILL may take a moment to land; polled every 20 ms for up to 5 s.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (vt::process_alive(child_pid) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(vt::process_alive(child_pid));
}

TEST(RpcKill, AnAgentThatIgnoresEndOfInputIsKilledWithItsChildrenAfterTheGrace) {
  vt::TempDir dir;
  const auto rec = dir / "rec";
  vt::FakeAgent agent(
      dir, Json{{"steps", Json::array({{{"spawnChild", true}}, {{"spawnChild", "detached"}}, {{"stdout", "ready\n"}}})},
                {"onEof", "linger"},
                {"record", rec.string()}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "ready"));
  std::vector<pid_t> pids;
  for (auto& j : vt::read_record(rec)) {
    if (j.contains("start")) pids.push_back(j["start"].get<pid_t>());
    if (j.contains("childPid")) pids.push_back(j["childPid"].get<pid_t>());
  }
  ASSERT_EQ(pids.size(), 3u);  // the agent, a child in its group, a child in a session of its own

  auto t0 = std::chrono::steady_clock::now();
  rpc_kill(state);
  const double took = vt::seconds_since(t0);
  // At least about the 3 s grace, with 0.5 s of slack for timers, and at most 10 s.
  EXPECT_GE(took, 2.5);
  EXPECT_LE(took, 10.0);
  EXPECT_FALSE(state.running());
  for (pid_t pid : pids) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (vt::process_alive(pid) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(vt::process_alive(pid)) << "pid " << pid;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // The stop marks the handle as stopping and reaps the agent itself, so the exit waiter sends no
  // rpc:exit.
  EXPECT_TRUE(backend->named("rpc:exit").empty());
}

TEST(RpcKill, AnEditorStartedMeanwhileDoesNotHoldTheAgentsInputOpen) {
  vt::TempDir dir;
  const auto pid_file = dir / "editor.pid";
  // The editor writes its pid through a temporary file and a rename so the test never reads a
  // half-written file, then becomes a long sleep.
  auto editor = write_script(dir, "editor.sh", "echo $$ > " + pid_file.string() + ".tmp\nmv " + pid_file.string() +
                                                   ".tmp " + pid_file.string() + "\nexec sleep 30\n");
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"stdout", "ready\n"}}})}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "ready"));
  // If the editor held a copy of the agent's input pipe, closing it would not give the agent end
  // of input, and the stop would run the full 3 s grace; the 2 s bound checks that it did not.
  ASSERT_TRUE(open_in_editor(editor.string(), "file.ts", std::nullopt));
  ASSERT_TRUE(vt::wait_for_file(pid_file));

  auto t0 = std::chrono::steady_clock::now();
  rpc_kill(state);
  EXPECT_LT(vt::seconds_since(t0), 2.0);
  ::kill(std::stoi(vt::read_file(pid_file)), SIGKILL);
}

// --- open_in_editor ---

TEST(OpenInEditor, StartsTheTrimmedCommandWithPathAndLine) {
  vt::TempDir dir;
  const auto out = dir / "args";
  // The recorder writes each argument on a line of its own, then the targets of its descriptors 0,
  // 1 and 2, read from /proc.
  auto recorder = write_script(
      dir, "rec-editor",
      "f0=$(readlink /proc/$$/fd/0); f1=$(readlink /proc/$$/fd/1); f2=$(readlink /proc/$$/fd/2)\n"
      "{ printf '%s\\n' \"$@\"; printf '%s\\n' \"$f0\" \"$f1\" \"$f2\"; } > " +
          out.string() + ".tmp\nmv " + out.string() + ".tmp " + out.string() + "\n");
  // The editor's three standard streams are expected to be /dev/null.
  const std::string null3 = "/dev/null\n/dev/null\n/dev/null\n";
  struct Case {
    std::string command;
    std::string path;
    std::optional<uint32_t> line;
    std::string args;
  };
  const std::string r = recorder.string();
  // Surrounding ASCII and Unicode white space is trimmed from the command; a line number adds "-g"
  // and "path:line", including 0 and the largest uint32; a path starting with "-" gets "./"
  // prepended so it cannot read as an option; a space inside the path stays within one argument.
  const Case cases[] = {
      {" " + r + " ", "/w/a.ts", 7, "-g\n/w/a.ts:7\n"},
      {"\t\u3000" + r + "\u00a0\n", "/w/a.ts", std::nullopt, "/w/a.ts\n"},
      {r, "src/app.ts", 0, "-g\nsrc/app.ts:0\n"},
      {r, "src/app.ts", 4294967295u, "-g\nsrc/app.ts:4294967295\n"},
      {r, "-x.ts", 7, "-g\n./-x.ts:7\n"},
      {r, "--help", std::nullopt, "./--help\n"},
      {r, "a b.ts", std::nullopt, "a b.ts\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Removed first, so the wait sees this case's output and not the previous one.
    fs::remove(out);
    auto st = open_in_editor(c.command, c.path, c.line);
    ASSERT_TRUE(st) << st.error();
    ASSERT_TRUE(vt::wait_for_file(out));
    EXPECT_EQ(vt::read_file(out), c.args + null3);
  }
}

TEST(OpenInEditor, ReportsEmptyAndUnstartableCommands) {
  // Commands made of ASCII or Unicode white space all count as empty.
  for (const char* blank : {"", "   ", " \t\u2003\n\u3000"}) {
    auto st = open_in_editor(blank, "/w/a.ts", 1);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "editor command is empty");
  }
  auto st = open_in_editor(" code --wait ", "/w/a.ts", 1);
  ASSERT_FALSE(st);
  // The error names the trimmed command and carries the system's ENOENT text, error 2.
  EXPECT_EQ(st.error(), "spawn code --wait: No such file or directory (os error 2)");
}

// --- write_text_file ---

TEST(WriteTextFile, CreatesOrTruncatesTheFile) {
  vt::TempDir dir;
  const auto file = dir / "out.md";
  const std::string text = "# Export\n\u00e9\u2028 \U0001F600\n";
  // The mask is fixed so the resulting mode does not depend on the runner's umask, and is restored
  // right after the write.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(write_text_file(file.string(), text));
  ::umask(old_mask);
  EXPECT_EQ(vt::read_file(file), text);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // A shorter write leaves none of the old bytes behind, which shows the file is truncated.
  ASSERT_TRUE(write_text_file(file.string(), "short"));
  EXPECT_EQ(vt::read_file(file), "short");
  // Empty text still leaves an existing file of zero length.
  ASSERT_TRUE(write_text_file(file.string(), ""));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(WriteTextFile, ReportsTheSystemError) {
  vt::TempDir dir;
  struct Case {
    std::string path;
    std::string error;
  };
  // A missing parent folder, a directory as the target and the empty path each give the system's
  // error text after "write failed: ".
  const Case cases[] = {
      {(dir / "missing" / "out.md").string(), "write failed: No such file or directory (os error 2)"},
      {dir.path().string(), "write failed: Is a directory (os error 21)"},
      {"", "write failed: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto st = write_text_file(c.path, "x");
    ASSERT_FALSE(st) << c.path;
    EXPECT_EQ(st.error(), c.error);
  }
  // The failed write did not create the missing parent folder.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

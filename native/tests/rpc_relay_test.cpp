// Lines of the agent's output streams become events, exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/rpc.hpp"
#include "rpc_test_support.hpp"

namespace vt = varnosil::testing;
using varnosil::Json;
using varnosil::platform::AppHandle;
using varnosil::rpc::RpcState;

namespace {

// Pulls the data string from each payload; at() throws if a payload lacks it.
std::vector<std::string> data_of(const std::vector<vt::RecordedEvent>& evs) {
  std::vector<std::string> out;
  for (auto& e : evs) out.push_back(e.payload.at("data").get<std::string>());
  return out;
}

// Runs the scenario's agent to its end and returns the recorded events.
std::shared_ptr<vt::RecordingBackend> run_to_exit(const vt::TempDir& dir, Json scenario) {
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  vt::FakeAgent agent(dir, std::move(scenario));
  auto st = varnosil::rpc::rpc_spawn(AppHandle(backend), state);
  // Failures are reported as EXPECTs, so the backend is still returned for the caller's own
  // checks.
  EXPECT_TRUE(st) << st.error();
  EXPECT_TRUE(backend->wait_for_count("rpc:exit", 1));
  return backend;
}

}  // namespace

TEST(RpcRelay, LineEndingsSplitWritesAndLongLines) {
  vt::TempDir dir;
  // Quotes, backslashes, a closing script tag, template syntax and non-ASCII characters, including
  // U+2028, must all pass through unchanged.
  const std::string special = R"(he said "hi" \ \\n </script> ${x} )" "\u2028 \u00e9 \U0001F600";
  const std::size_t big = 5 * 1024 * 1024;
  Json steps = Json::array({
      {{"stdout", "a\r\n"}},
      {{"stdout", "b\r\r\n"}},
      {{"stdout", "\n"}},
      {{"stdout", "cr\rinside\n"}},
      {{"stdout", "split "}},
      {{"sleep", 50}},
      {{"stdout", "across "}},
      {{"sleep", 50}},
      {{"stdout", "writes\nnext\n"}},
      {{"stdout", "x"}, {"repeat", 9000}},
      {{"stdout", "\n"}},
      {{"stdout", "y"}, {"repeat", big}},
      {{"stdout", "\n"}},
      {{"stdout", special + "\n"}},
      {{"stderr", "warn\r\n"}},
      {{"stderr", "last error"}},
      {{"stdout", "tail"}},
      {{"exit", 0}},
  });
  auto backend = run_to_exit(dir, Json{{"steps", steps}});
  // The last lines may arrive after rpc:exit.
  ASSERT_TRUE(backend->wait_for_line("rpc:event", "tail"));
  ASSERT_TRUE(backend->wait_for_line("rpc:stderr", "last error"));

  auto lines = data_of(backend->named("rpc:event"));
  // Traced from the steps: CRLF loses both bytes (a), and only the last CR before LF goes (b\r). A
  // bare LF gives an empty line, and a CR inside a line stays. Writes 50 ms apart join into one
  // line, and the 9000-byte and 5 MiB lines arrive whole. The unterminated tail is still sent at
  // the end.
  std::vector<std::string> expected = {"a",           "b\r",         "", "cr\rinside", "split across writes", "next",
                                       std::string(9000, 'x'), std::string(big, 'y'), special, "tail"};
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Compares with == and prints only the size, so a mismatch does not dump 5 MiB into the log.
    EXPECT_TRUE(lines[i] == expected[i]) << "line " << i << " has " << lines[i].size() << " bytes";
  }
  // stderr follows the same rules: warn loses its CRLF, and the unterminated last error still
  // arrives.
  EXPECT_EQ(data_of(backend->named("rpc:stderr")), (std::vector<std::string>{"warn", "last error"}));

  // Payloads are objects with the single key "data"; the text survives serialisation.
  auto ev = backend->wait_for_line("rpc:event", special);
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->payload.size(), 1u);
  EXPECT_EQ(Json::parse(ev->payload.dump()).at("data").get<std::string>(), special);
}

// After invalid UTF-8, stdout relaying stops, so "after" is never sent, while the stderr lines and
// exit code 5 still come through.
TEST(RpcRelay, InvalidUtf8EndsOnlyTheStdoutRelay) {
  vt::TempDir dir;
  Json steps = Json::array({
      {{"stdout", "ok\n"}},
      {{"stdoutHex", "c0af0a"}},  // an overlong "/"
      {{"stdout", "after\n"}},
      {{"stderr", "e1\n"}},
      {{"sleep", 100}},
      {{"stderr", "e2\n"}},
      {{"exit", 5}},
  });
  auto backend = run_to_exit(dir, Json{{"steps", steps}});
  ASSERT_TRUE(backend->wait_for_line("rpc:stderr", "e2"));
  // Gives any late stdout event time to arrive before asserting that none did.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(data_of(backend->named("rpc:event")), std::vector<std::string>{"ok"});
  EXPECT_EQ(data_of(backend->named("rpc:stderr")), (std::vector<std::string>{"e1", "e2"}));
  auto exits = backend->named("rpc:exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].payload.dump(), R"({"code":5})");
}

// Starting the agent once, reporting its end, and the state around it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "rpc/rpc.hpp"
#include "rpc_test_support.hpp"

namespace vt = varnosil::testing;
using varnosil::Json;
using varnosil::platform::AppHandle;
using varnosil::rpc::rpc_spawn;
using varnosil::rpc::RpcState;
using varnosil::rpc::stop_rpc_child;

// Each scenario ends the fake agent differently; rpc:exit carries the exit code, or null when a
// signal ended it, and by then the state is already empty.
TEST(RpcLifecycle, ExitPayloadCarriesStatusOrNullForASignal) {
  struct Case {
    Json last_step;
    std::string payload;
  };
  const Case cases[] = {
      {{{"exit", 3}}, R"({"code":3})"},
      {{{"exit", 0}}, R"({"code":0})"},
      {{{"signal", "SIGTERM"}}, R"({"code":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    vt::TempDir dir;
    vt::FakeAgent agent(dir, Json{{"steps", Json::array({c.last_step})}});
    auto backend = vt::RecordingBackend::make();
    RpcState state;
    ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
    ASSERT_TRUE(backend->wait_for_count("rpc:exit", 1));
    EXPECT_EQ(backend->named("rpc:exit")[0].payload.dump(), c.payload);
    EXPECT_FALSE(state.running());
  }
}

TEST(RpcLifecycle, StateIsEmptyWhenExitIsSentSoASpawnFromTheHandlerStartsANewAgent) {
  vt::TempDir dir;
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"exit", 3}}})}, {"record", (dir / "rec").string()}});
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  std::weak_ptr<vt::RecordingBackend> weak = backend;
  std::atomic<int> exits{0};
  std::atomic<bool> running_at_exit{true};
  std::atomic<bool> respawn_ok{false};
  // Runs for every recorded event. The exits counter lets only the first rpc:exit respawn, so the
  // second agent's exit just brings the count to 2. The backend is captured weakly, so the hook
  // holds no owning reference to the backend it is installed on.
  backend->set_hook([&, weak](const vt::RecordedEvent& e) {
    if (e.name != "rpc:exit" || exits++ != 0) return;
    running_at_exit = state.running();
    respawn_ok = static_cast<bool>(rpc_spawn(AppHandle(weak.lock()), state));
  });
  ASSERT_TRUE(rpc_spawn(AppHandle(backend), state));
  ASSERT_TRUE(backend->wait_for_count("rpc:exit", 2));
  EXPECT_FALSE(running_at_exit);
  EXPECT_TRUE(respawn_ok);
  int starts = 0;
  // Each started agent writes an entry with a start key to the record, so two entries mean the
  // respawn really started a process.
  for (auto& j : vt::read_record(dir / "rec")) starts += j.contains("start");
  EXPECT_EQ(starts, 2);
}

TEST(RpcLifecycle, ConcurrentAndRepeatedSpawnsStartOneAgent) {
  vt::TempDir dir;
  const auto rec = dir / "rec";
  vt::FakeAgent agent(dir, Json{{"steps", Json::array({{{"stdout", "ready\n"}}})}, {"record", rec.string()}});
  auto backend = vt::RecordingBackend::make();
  const AppHandle app(backend);
  RpcState state;

  std::atomic<bool> go{false};
  std::atomic<int> oks{0};
  // Both threads spin until go is set, so their rpc_spawn calls overlap as closely as possible.
  auto racer = [&] {
    while (!go) std::this_thread::yield();
    oks += static_cast<bool>(rpc_spawn(app, state));
  };
  std::thread t1(racer), t2(racer);
  go = true;
  t1.join();
  t2.join();
  // Both calls succeed, yet the record below shows a single start.
  EXPECT_EQ(oks, 2);
  const uint32_t pid = state.locked([](auto& r) { return r ? r->pid : 0u; });
  ASSERT_NE(pid, 0u);

  ASSERT_TRUE(backend->wait_for_line("rpc:event", "ready"));
  // A call while the agent runs leaves it alone.
  EXPECT_TRUE(rpc_spawn(app, state));
  EXPECT_EQ(state.locked([](auto& r) { return r ? r->pid : 0u; }), pid);
  // Leaves time for a second agent, had one started, to print its own ready line.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(backend->named("rpc:event").size(), 1u);
  int starts = 0;
  for (auto& j : vt::read_record(rec)) starts += j.contains("start");
  EXPECT_EQ(starts, 1);
  stop_rpc_child(state);
}

// A blank override and an unspawnable program each fail with their own message, and neither leaves
// an agent in the state.
TEST(RpcLifecycle, SpawnFailuresLeaveTheStateEmpty) {
  auto backend = vt::RecordingBackend::make();
  RpcState state;
  {
    vt::ScopedEnv cli("VARNOSIL_CLI", " \t ");
    auto st = rpc_spawn(AppHandle(backend), state);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "VARNOSIL_CLI is empty");
  }
  {
    vt::ScopedEnv cli("VARNOSIL_CLI", "/nonexistent/agent desktop");
    auto st = rpc_spawn(AppHandle(backend), state);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "spawn: No such file or directory (os error 2)");
  }
  EXPECT_FALSE(state.running());
}

/*
 * Tests markup escaping of notification text and, against real processes, what send_notification
 * puts on the session bus. Each service test runs in a fresh copy of the binary and starts a
 * private dbus-daemon whose address it exports. One test watches Notify calls through dbus-monitor
 * while a notification daemon is running. The other checks that sends fail promptly with no bus
 * and with no server. Child owns each helper process and kills and reaps it when it goes out of
 * scope, so helpers stop in reverse order of creation.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/plugins/notification_send.hpp"
#include "fresh_process.hpp"

using namespace varnosil::platform::notification;
using Clock = std::chrono::steady_clock;

namespace {

// A child process ended (SIGTERM) with its owner; its standard output may be read.
class Child {
 public:
  // Its output, and that of anything it starts, never reaches the test's own pipes: a
  // straggler holding them would keep the fresh-process runner waiting.
  explicit Child(std::vector<std::string> args, bool read_output = false) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD leaves reaping to the destructor's waitpid; if spawning fails, pid_ stays
    // 0 and the destructor kills nothing.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                          G_SPAWN_STDERR_TO_DEV_NULL |
                                                          (read_output ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL)), nullptr,
                                  nullptr, &pid_, nullptr, read_output ? &out_ : nullptr, nullptr, &error)) {
      ADD_FAILURE() << args[0] << ": " << error->message;
      g_error_free(error);
    }
  }
  ~Child() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      // SIGTERM followed by a blocking waitpid means the destructor returns only once the child
      // has exited.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads until `done` holds for all that was read, or the time runs out.
  std::string read_until(const std::function<bool(const std::string&)>& done, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (!done(output_) && Clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      // The 100 ms poll lets the deadline and done be checked even when nothing arrives; a read of
      // 0 means the child closed its output.
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<size_t>(n));
    }
    return output_;
  }

 private:
  GPid pid_ = 0;
  int out_ = -1;
  std::string output_;
};

// A session bus of the test's own; DBUS_SESSION_BUS_ADDRESS points at it while it lives.
class PrivateBus {
 public:
  // daemon_ is started with its output readable, because dbus-daemon prints the bus address as its
  // first line.
  PrivateBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address"}, true) {
    std::string out = daemon_.read_until([](const std::string& s) { return s.find('\n') != std::string::npos; },
                                         std::chrono::seconds(20));
    address_ = out.substr(0, out.find('\n'));
    // The address is set in the environment before any GLib session connection is made, which is
    // why these tests run in a fresh process.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  }
  ~PrivateBus() {
    // GLib ends the process when its shared session connection closes, unless told not to.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
  }
  const std::string& address() const { return address_; }

  bool wait_for_name(const char* name) const {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    bool owned = false;
    // Asks NameHasOwner every 50 ms for up to 20 seconds; a failed call leaves owned false and the
    // loop tries again.
    for (auto end = Clock::now() + std::chrono::seconds(20); !owned && Clock::now() < end;) {
      GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r) {
        g_variant_get(r, "(b)", &owned);
        g_variant_unref(r);
      }
      if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    g_object_unref(bus);
    return owned;
  }

 private:
  Child daemon_;
  std::string address_;
};

// The string arguments of the first Notify call that dbus-monitor printed.
std::vector<std::string> notify_strings(const std::string& monitor) {
  std::vector<std::string> out;
  auto at = monitor.find("member=Notify");
  if (at == std::string::npos) return out;
  // dbus-monitor prints each string argument on its own line as string "..."; the greedy group
  // keeps any quotes inside the value.
  static const std::regex str(R"re(^\s*string "(.*)"$)re");
  std::istringstream lines(monitor.substr(at));
  std::string line;
  std::getline(lines, line);
  // Strings are collected from the line after member=Notify up to the first array, which is the
  // actions list. Before it, Notify carries the app name, icon, summary and body as strings.
  while (std::getline(lines, line) && line.find("array [") == std::string::npos) {
    std::smatch m;
    if (std::regex_match(line, m, str)) out.push_back(m[1]);
  }
  return out;
}

}  // namespace

TEST(NotificationText, EscapedOnlyForServersThatReadMarkup) {
  const std::string body = "<b>rm</b> -rf * && echo 'done' \"now\"";
  EXPECT_EQ(text_for_server(body, false), body);
  // With markup, <, >, &, ' and " become entity references; without markup the text passes
  // unchanged.
  EXPECT_EQ(text_for_server(body, true), "&lt;b&gt;rm&lt;/b&gt; -rf * &amp;&amp; echo &apos;done&apos; &quot;now&quot;");
  EXPECT_EQ(text_for_server("", true), "");
}

TEST(NotificationService, TheServerGetsTheTitleAndTheBodyAsPlainText) {
  // The skip comes before in_fresh_process, so no child copy is started without a display.
  if (!g_getenv("DISPLAY")) GTEST_SKIP() << "the notification server needs a display";
  if (!varnosil::testing::in_fresh_process()) return;
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  Child monitor({"dbus-monitor", "--address", bus.address(),
                 "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"},
                true);
  Child server({"/usr/lib/notification-daemon/notification-daemon", "--replace"});
  ASSERT_TRUE(bus.wait_for_name("org.freedesktop.Notifications"));
  // Title and body both contain markup characters, which must arrive escaped as the summary and
  // body, at strings[2] and strings[3].
  auto s = send_notification("Varnosil", "Waiting <i>now</i> & then", "Command: <b>rm</b> -rf * & more");
  ASSERT_TRUE(s) << s.error();
  std::string seen = monitor.read_until([](const std::string& o) { return notify_strings(o).size() >= 4; },
                                        std::chrono::seconds(20));
  auto strings = notify_strings(seen);
  ASSERT_GE(strings.size(), 4u) << seen;
  EXPECT_EQ(strings[0], "Varnosil");  // application name; then icon, summary, body
  EXPECT_EQ(strings[2], "Waiting &lt;i&gt;now&lt;/i&gt; &amp; then");
  EXPECT_EQ(strings[3], "Command: &lt;b&gt;rm&lt;/b&gt; -rf * &amp; more");
}

TEST(NotificationService, WithoutABusOrAServerTheSendFailsPromptly) {
  if (!varnosil::testing::in_fresh_process()) return;
  auto timed_send = [] {
    auto start = Clock::now();
    auto s = send_notification("Varnosil", "title", "body");
    return std::pair{s, Clock::now() - start};
  };
  // An address with no socket behind it makes the first send fail at connecting, within the 20
  // second bound.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnosil-no-bus", TRUE);
  auto [no_bus, t1] = timed_send();
  ASSERT_FALSE(no_bus);
  EXPECT_TRUE(no_bus.error().starts_with("failed to send notification: ")) << no_bus.error();
  EXPECT_LT(t1, std::chrono::seconds(20));

  // Once a bus exists but nothing owns the notification name, the error must mention
  // org.freedesktop.Notifications.
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  auto [no_server, t2] = timed_send();
  ASSERT_FALSE(no_server);
  EXPECT_NE(no_server.error().find("org.freedesktop.Notifications"), std::string::npos) << no_server.error();
  EXPECT_LT(t2, std::chrono::seconds(20));
}

/*
 * Exercises the opener's scope checks and its launching of web addresses, files, folders and
 * programs through GIO, watched from outside the process. RecordingHandler points the XDG data and
 * config folders at a temporary tree. There, a desktop entry is the default for web and mail
 * schemes, plain text and folders, and its script appends each argument to a record file that the
 * tests poll. PrivateBus starts a dbus-daemon and FakeFileManager claims the file manager name on
 * it, so a reveal shows up as a ShowItems call and, once the file manager is gone, as a folder
 * launch. The tests use scope 1 for addresses, 2 for paths and 3 for revealing. Tests that change
 * the environment return at once unless in_fresh_process() is true.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "generated_config.hpp"
#include "platform/plugins/opener_scope.hpp"
#include "platform/plugins/opener_system.hpp"
#include "temp_dir.hpp"
#include "fresh_process.hpp"

using namespace varnosil::platform;
using varnosil::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The Context is built on the first call and kept in a function-local static, so every test reads
// the same scope tables without rebuilding them.
const std::vector<ScopeEntry>& scope(int n) {
  static const Context ctx = varnosil::config::build_generated_config({});
  return ctx.authority.scopes.at(n);
}

// Polls every 50 ms until done() holds or 20 seconds pass, about 400 checks; the final call after
// the deadline still counts a condition that became true during the last sleep.
bool eventually(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Converts an absolute path to the file URI form GIO produces, so expectations match what a
// handler or the file manager receives; the GLib-allocated buffer is copied into the string and
// then freed.
std::string uri_of(const fs::path& p) {
  char* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string s = u;
  g_free(u);
  return s;
}

// A desktop entry that appends its argument to a file, made the default handler for web
// and mail addresses, plain text and folders.
class RecordingHandler {
 public:
  RecordingHandler() {
    // printf '%s\n' "$1" writes the first argument literally, one per line, so spaces, query
    // strings and backslashes reach the record unchanged.
    fs::path script = dir_.write("bin/record", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    std::string types;
    std::string defaults = "[Default Applications]\n";
    // Each type goes both into the entry's semicolon-separated MimeType list and into a
    // mimeapps.list line naming the entry, so GIO finds the entry and picks it as the default.
    for (const char* t : {"x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto", "text/plain",
                          "inode/directory"}) {
      types += std::string(t) + ";";
      defaults += std::string(t) + "=varnosil-test-recorder.desktop\n";
    }
    // Exec passes %u, a single address or path, which becomes the script's $1.
    dir_.write("data/applications/varnosil-test-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" + script.string() +
                   " %u\nMimeType=" + types + "\n");
    dir_.write("config/mimeapps.list", defaults);
    // These settings stay for the rest of the process; nothing restores them when the handler is
    // destroyed.
    g_setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), TRUE);
    // The system's folders stay for the MIME database.
    g_setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", TRUE);
    // Without a desktop name, no desktop-specific mimeapps list is consulted ahead of the one
    // written above.
    g_unsetenv("XDG_CURRENT_DESKTOP");
    // No session bus unless a test starts one.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), TRUE);
  }

  const TempDir& dir() const { return dir_; }

  // Rereads the whole record on each call; before the handler has run the file does not exist and
  // the result is empty.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(record_);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  // Matches whole lines only, so an address that is a prefix of a recorded one does not count.
  bool has(const std::string& line) const {
    auto l = lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }

  // GIO hands a local file to the handler as a path or as a file address.
  bool has_file(const fs::path& p) const { return has(p.string()) || has(uri_of(p)); }

  // The handler runs as a process of its own: wait (generously) for its line.
  bool wait_for(const std::string& line) const {
    return eventually([&] { return has(line); });
  }
  bool wait_for_file(const fs::path& p) const {
    return eventually([&] { return has_file(p); });
  }

 private:
  TempDir dir_;
  // Declared after dir_, so it is initialised from an existing temporary folder before the
  // constructor body writes it into the script.
  fs::path record_ = dir_ / "record.txt";
};

}  // namespace

TEST(OpenerScope, OnlyWebAddressesAreAdmittedWhateverTheSchemesCase) {
  const std::pair<const char*, bool> cases[] = {
      {"https://x/p?q=1", true},
      {"HTTPS://X", true},
      {"http://x", true},
      {"hTtP://x/a/b#frag", true},
      {"mailto:a@b", false},
      {"tel:+123", false},
      {"javascript:alert(1)", false},
      {"JAVASCRIPT://%0aalert(1)", false},
      {"file:///etc/passwd", false},
      {"https:x", false},
      {" https://x", false},
      {"ftp://x", false},
      {"", false},
  };
  for (const auto& [url, admitted] : cases) EXPECT_EQ(opener::url_in_scope(scope(1), url), admitted) << url;
}

TEST(OpenerScope, PathPatternsAdmitAnyPathWithDoubleStarAndOneFolderWithStar) {
  for (int n : {2, 3}) {
    for (const char* p : {"/etc/passwd", "/home/u/My Files/a b.txt", "relative/x", "/"}) {
      EXPECT_TRUE(opener::path_in_scope(scope(n), p)) << n << " " << p;
    }
  }
  const std::vector<ScopeEntry> home{{"path", "/home/*"}};
  EXPECT_TRUE(opener::path_in_scope(home, "/home/a"));
  EXPECT_FALSE(opener::path_in_scope(home, "/home/a/b"));
  EXPECT_FALSE(opener::path_in_scope(home, "/etc/home/a"));
  // An entry whose kind is url never admits a path, even with the ** pattern.
  EXPECT_FALSE(opener::path_in_scope({{"url", "**"}}, "/x"));
}

// Refused addresses fail with "not allowed to open url " followed by the address and launch
// nothing; admitted ones reach the handler unchanged, query string and upper case included.
TEST(OpenerHandler, WebAddressesReachTheHandlerAndOtherSchemesAreRefused) {
  if (!varnosil::testing::in_fresh_process()) return;
  RecordingHandler h;
  for (const char* url : {"mailto:a@b", "javascript:alert(1)", "file:///etc/passwd"}) {
    auto s = opener::open_url(scope(1), url);
    ASSERT_FALSE(s) << url;
    EXPECT_EQ(s.error(), std::string("not allowed to open url ") + url);
  }
  for (const char* url : {"https://example.test/p/q?x=1&y=%20z", "HTTPS://EXAMPLE.TEST/UPPER"}) {
    auto s = opener::open_url(scope(1), url);
    ASSERT_TRUE(s) << s.error();
    EXPECT_TRUE(h.wait_for(url)) << url;
  }
  EXPECT_FALSE(h.has("mailto:a@b"));
  // Exactly the two admitted addresses were recorded, so none of the three refused ones reached
  // the handler.
  EXPECT_EQ(h.lines().size(), 2u);
}

// Ordinary files and folders are opened with their handler. Anything is_program() flags only has
// its folder opened and yields Revealed; here no bus is reachable, so the handler receives the
// parent folder.
TEST(OpenerHandler, FilesAndFoldersOpenButProgramsAreOnlyRevealed) {
  if (!varnosil::testing::in_fresh_process()) return;
  RecordingHandler h;
  const TempDir& d = h.dir();
  fs::path marker = d / "ran";
  fs::path notes = d.write("files/plain/notes.txt", "hello\n");
  fs::path script = d.write("files/exec/run.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  fs::path entry = d.write("files/desktop/tool.desktop",
                           "[Desktop Entry]\nType=Application\nName=Tool\nExec=touch " + marker.string() + "\n");
  fs::path jar = d.write("files/jar/app.jar", std::string("PK\x03\x04", 4));
  // An executable without its run bit, named like nothing in particular.
  fs::create_directories(d / "files/elf");
  fs::copy_file("/bin/true", d / "files/elf/tool");
  // With only read and write bits left and no extension, the file is still reported as a program
  // by is_program() below.
  fs::permissions(d / "files/elf/tool", fs::perms::owner_read | fs::perms::owner_write);
  // A link with an innocent name to a desktop entry.
  fs::create_directories(d / "files/link");
  fs::create_symlink(entry, d / "files/link/readme.txt");

  auto opened = opener::open_path(scope(2), notes);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, opener::PathOpening::Opened);
  EXPECT_TRUE(h.wait_for_file(notes));
  // The trailing slash is dropped before launching: the handler receives the folder without it, as
  // a path or a URI.
  opened = opener::open_path(scope(2), d / "files/plain/");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, opener::PathOpening::Opened);
  EXPECT_TRUE(h.wait_for_file(d / "files/plain"));

  // Covers a runnable script, a desktop entry, a .jar file, an unmarked binary and a .txt link to
  // a desktop entry; each must be Revealed, with its parent folder launched and the item itself
  // never passed to the handler.
  for (const fs::path& program : {script, entry, jar, d / "files/elf/tool", d / "files/link/readme.txt"}) {
    EXPECT_TRUE(opener::is_program(program)) << program;
    auto r = opener::open_path(scope(2), program);
    ASSERT_TRUE(r) << program << ": " << r.error();
    EXPECT_EQ(*r, opener::PathOpening::Revealed) << program;
    EXPECT_TRUE(h.wait_for_file(program.parent_path())) << program;
    EXPECT_FALSE(h.has_file(program)) << program;
  }
  // No marker file means neither the script nor the desktop entry was executed along the way.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(opener::is_program(notes));

  // A missing path fails with the errno text in the same "(os error 2)" form that sys_error_text
  // gives for ENOENT.
  auto missing = opener::open_path(scope(2), d / "nothing-here");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to open path: No such file or directory (os error 2)");
}

namespace {

// A file manager on a private bus that records the items it is asked to show.
class FakeFileManager {
 public:
  // Blocks until serve() reports whether it connected, registered and requested the name. The
  // thread captures the local promise by reference, which holds only because started.get() waits
  // here until serve() has set it, after which serve() no longer touches it.
  explicit FakeFileManager(const std::string& address) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    started_ = started.get();
  }
  ~FakeFileManager() { stop(); }

  bool started() const { return started_; }

  // Returns a copy taken under the mutex, because on_call appends from the server thread.
  std::vector<std::string> shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }

  // loop_ is assigned before ready.set_value(), and started.get() in the constructor orders that
  // write before this read. The quit is queued on the server's own context so it runs on that
  // thread; when start failed, loop_ is null and serve() finishes on its own, so only the join
  // remains. A second call finds the thread no longer joinable and does nothing.
  void stop() {
    if (!thread_.joinable()) return;
    if (loop_) g_main_context_invoke(ctx_, [](gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop_);
    thread_.join();
  }

 private:
  // Runs on the server thread for each incoming call. For ShowItems, the string array is walked
  // with an iterator, which must be freed, and each URI is copied into shown_ under the mutex.
  // Every call that arrives here gets an empty reply.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* call, gpointer self) {
    auto* fm = static_cast<FakeFileManager*>(self);
    if (std::string(method) == "ShowItems") {
      GVariantIter* it = nullptr;
      const char* startup = nullptr;
      g_variant_get(params, "(as&s)", &it, &startup);
      const char* uri = nullptr;
      std::lock_guard lock(fm->mu_);
      while (g_variant_iter_loop(it, "&s", &uri)) fm->shown_.push_back(uri);
      g_variant_iter_free(it);
    }
    g_dbus_method_invocation_return_value(call, nullptr);
  }

  // A private main context is pushed as the thread default, so the connection and object
  // registered next dispatch their calls on this thread. If connecting, registering or the name
  // request (5-second timeout) fails, ready becomes false and no loop runs; otherwise ready
  // becomes true just before the loop starts. Once the loop quits, the connection is closed and
  // the context popped and released.
  void serve(const std::string& address, std::promise<bool>& ready) {
    ctx_ = g_main_context_new();
    g_main_context_push_thread_default(ctx_);
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{&FakeFileManager::on_call, nullptr, nullptr, {}};
    // Registration returns a nonzero id on success; a null connection or node info short-circuits
    // to failure.
    bool ok = conn && node &&
              g_dbus_connection_register_object(conn, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr) > 0;
    GVariant* owned = ok ? g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "RequestName",
                                                       g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                       nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
                         : nullptr;
    if (owned) {
      g_variant_unref(owned);
      loop_ = g_main_loop_new(ctx_, FALSE);
      ready.set_value(true);
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
    } else {
      ready.set_value(false);
    }
    if (node) g_dbus_node_info_unref(node);
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_main_context_pop_thread_default(ctx_);
    g_main_context_unref(ctx_);
  }

  std::thread thread_;
  // ctx_ and loop_ are created and released by the server thread; stop() only reads loop_ to queue
  // the quit.
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool started_ = false;
  // Guards shown_, which on_call writes and shown() copies.
  std::mutex mu_;
  std::vector<std::string> shown_;
};

// A session bus of the test's own, ended with the test.
class PrivateBus {
 public:
  // Starts dbus-daemon from PATH and reads its first output line, the bus address, byte by byte up
  // to the newline. If the spawn fails, the address stays empty and pid_ stays 0; the test checks
  // the former and the destructor relies on the latter.
  PrivateBus() {
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address"), nullptr};
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid_, nullptr,
                                  &out, nullptr, nullptr)) {
      return;
    }
    std::string line;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    close(out);
    address_ = line;
  }
  ~PrivateBus() {
    // GLib ends the process when its shared session connection closes, unless told not to.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
    // The shared connection is told not to exit first, because ending the daemon closes it.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string address_;
};

}  // namespace

// With a file manager on the private bus, reveal_items and the reveal of a program both become
// ShowItems calls carrying file URIs, in call order, and nothing is launched. Once the file
// manager has stopped, revealing falls back to opening the parent folder with the handler.
TEST(OpenerReveal, AFileManagerOnTheBusShowsTheItemElseItsFolderOpens) {
  if (!varnosil::testing::in_fresh_process()) return;
  RecordingHandler h;
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  // Replaces the unreachable address RecordingHandler set, for the rest of this process.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  fs::path doc = h.dir().write("files/docs/report.txt", "x");
  fs::path tool = h.dir().write("files/bin/tool.sh", "#!/bin/sh\n");
  fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
  {
    FakeFileManager fm(bus.address());
    ASSERT_TRUE(fm.started());
    auto s = opener::reveal_items(scope(3), {doc.string()});
    ASSERT_TRUE(s) << s.error();
    auto r = opener::open_path(scope(2), tool);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, opener::PathOpening::Revealed);
    EXPECT_EQ(fm.shown(), (std::vector<std::string>{uri_of(doc), uri_of(tool)}));
  }
  // The file manager is gone: the folder opens with its handler.
  auto s = opener::reveal_items(scope(3), {doc.string()});
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(h.wait_for_file(doc.parent_path()));
  EXPECT_FALSE(h.has_file(doc));
  // The program's folder was never launched, so its earlier reveal went only to the file manager.
  EXPECT_FALSE(h.has_file(tool.parent_path()));
  // A missing item fails with the errno text under a prefix of its own for revealing.
  auto missing = opener::reveal_items(scope(3), {(h.dir() / "gone").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to reveal path: No such file or directory (os error 2)");
}

#pragma once
// GLib reads the XDG folders and the session bus address once per process, so a test that
// points them somewhere of its own runs its body again in a fresh copy of this binary.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace varnosil::testing {

// Returns true in the fresh copy (run the body there) and false in the caller, which
// checks the copy's result.
inline bool in_fresh_process() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const char* marker = g_getenv("VARNOSIL_FRESH_PROCESS");
  if (marker && name == marker) return true;
  std::string filter = "--gtest_filter=" + name;
  char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
  char** env = g_get_environ();
  env = g_environ_setenv(env, "VARNOSIL_FRESH_PROCESS", name.c_str(), TRUE);
  env = g_environ_unsetenv(env, "GTEST_OUTPUT");
  char *out = nullptr, *err = nullptr;
  int status = 0;
  GError* error = nullptr;
  bool spawned = g_spawn_sync(nullptr, argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
  g_strfreev(env);
  std::string text = std::string(out ? out : "") + (err ? err : "");
  g_free(out);
  g_free(err);
  if (!spawned) {
    ADD_FAILURE() << "could not run the test in a fresh process: " << error->message;
    g_error_free(error);
    return false;
  }
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr) && text.find("[  PASSED  ] 1 test") != std::string::npos)
      << text;
  return false;
}

}  // namespace varnosil::testing

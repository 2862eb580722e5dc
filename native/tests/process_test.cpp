/*
 * Checks spawn_process and its helpers: what the child inherits, how a missing program is
 * reported, and that exit status and working directory come through.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "platform/process.hpp"

using namespace varnosil;

namespace {

// Reads until end of file, which comes once every holder of the pipe's write end has closed it, or
// until a read error.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace

TEST(Process, ChildSeesOnlyStandardDescriptorsAndDefaultSigpipe) {
  // A descriptor of ours without close-on-exec must not reach the child.
  int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  // Ignoring SIGPIPE here checks that the child gets the default disposition back.
  signal(SIGPIPE, SIG_IGN);
  SpawnOptions o;
  o.program = "sh";
  o.args = {"-c", "ls /proc/self/fd | sort -n | tr '\\n' ' '; grep SigIgn /proc/self/status"};
  o.out = Stdio::Pipe;
  auto child = spawn_process(o);
  ASSERT_TRUE(child);
  std::string text = read_all(child->out.get());
  auto st = wait_blocking(child->pid);
  ASSERT_TRUE(st);
  close(leaked);
  // ls opens one descriptor of its own for the listing.
  EXPECT_EQ(text.substr(0, 8), "0 1 2 3 ");
  // A descriptor 4 could only be one inherited from this process.
  EXPECT_EQ(text.find(" 4 "), std::string::npos) << text;
  // SIGPIPE is signal 13: bit 12 of the ignored mask must be clear.
  auto pos = text.find("SigIgn:");
  ASSERT_NE(pos, std::string::npos);
  // std::stoull skips the tab after the label and parses the hexadecimal mask.
  unsigned long long mask = std::stoull(text.substr(pos + 7), nullptr, 16);
  EXPECT_EQ(mask & (1ULL << 12), 0u);
}

TEST(Process, MissingProgramReportsErrno) {
  SpawnOptions o;
  // The program string is not split at its space, so no such file exists and spawning reports
  // ENOENT.
  o.program = "code --wait-no-such-program";
  auto child = spawn_process(o);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), ENOENT);
  EXPECT_EQ(sys_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(Process, ExitStatusAndWorkingDirectory) {
  SpawnOptions o;
  o.program = "/bin/sh";
  // The shell exits with 3 only when its directory is /tmp; otherwise test fails and the status is
  // 1, so a 3 proves both the directory and the exit status.
  o.args = {"-c", "test \"$(pwd)\" = /tmp && exit 3"};
  o.cwd = "/tmp";
  auto st = run_and_wait(o);
  ASSERT_TRUE(st);
  EXPECT_TRUE(WIFEXITED(*st));
  EXPECT_EQ(WEXITSTATUS(*st), 3);
}

// The agent's standard input: an ordered queue of lines drained by a thread of its own.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/fatal.hpp"
#include "platform/result.hpp"
#include "rpc/internal.hpp"

namespace varnosil::rpc {

struct StdinWriter::Shared {
  std::mutex mutex;
  std::deque<std::string> queue;  // each line with its line feed; the front is being written
  std::size_t queued_bytes = 0;
  int error = 0;           // the errno of the write that failed; sticky
  bool finishing = false;  // close once the queue is empty
  bool abandoned = false;  // close now
  UniqueFd fd;             // closed by the writer thread, under the lock, when it ends
  UniqueFd wake;           // an eventfd that interrupts the thread's wait

  void notify() const {
    const uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
  }
  void drain_wake() const {
    uint64_t n;
    (void)!::read(wake.get(), &n, sizeof n);
  }
  // Blocks until the pipe takes bytes (want_out) or the thread is woken.
  void wait(bool want_out) const {
    pollfd fds[2] = {{wake.get(), POLLIN, 0}, {fd.get(), POLLOUT, 0}};
    while (::poll(fds, want_out ? 2 : 1, -1) < 0 && errno == EINTR) {
    }
    if (fds[0].revents & POLLIN) drain_wake();
  }
  void run();
};

void StdinWriter::Shared::run() {
  for (;;) {
    std::string_view chunk;
    {
      std::lock_guard lock(mutex);
      if (abandoned || (queue.empty() && finishing)) break;
      if (!queue.empty()) chunk = queue.front();  // stays in place until it is written
    }
    if (chunk.empty()) {
      wait(false);
      continue;
    }
    std::size_t off = 0;
    int err = 0;
    bool stop = false;
    while (off < chunk.size() && !err && !stop) {
      ssize_t n = ::write(fd.get(), chunk.data() + off, chunk.size() - off);
      if (n >= 0) {
        off += static_cast<std::size_t>(n);
      } else if (errno == EAGAIN) {
        wait(true);
        std::lock_guard lock(mutex);
        stop = abandoned;
      } else if (errno != EINTR) {
        err = errno;
      }
    }
    std::lock_guard lock(mutex);
    if (stop) break;
    if (err) {
      error = err;
      queue.clear();
      queued_bytes = 0;
      break;
    }
    queued_bytes -= queue.front().size();
    queue.pop_front();
  }
  std::lock_guard lock(mutex);
  fd.reset();  // the agent reads the end of its input
  queue.clear();
  queued_bytes = 0;
  if (!error) error = EPIPE;
}

StdinWriter::StdinWriter(UniqueFd fd) : shared_(std::make_shared<Shared>()) {
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    fatal("cannot make the agent's input non-blocking: " + last_sys_error_text());
  }
  shared_->fd = std::move(fd);
  shared_->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared_->wake) fatal("cannot create an eventfd: " + last_sys_error_text());
  start_detached("stdin writer", [shared = shared_] { shared->run(); });
}

StdinWriter::~StdinWriter() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
  }
  shared_->notify();
}

int StdinWriter::send(std::string_view line) {
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    if (!s.error && s.fd) {
      // An idle writer has not tried the pipe yet: a closed reading end shows here.
      pollfd p{s.fd.get(), POLLOUT, 0};
      if (::poll(&p, 1, 0) == 1 && (p.revents & POLLERR)) s.error = EPIPE;
    }
    if (s.error) return s.error;
    if (s.finishing || s.abandoned) return EPIPE;
    if (s.queued_bytes > kQueueBound) return EAGAIN;
    std::string item;
    item.reserve(line.size() + 1);
    item.append(line).push_back('\n');
    s.queued_bytes += item.size();
    s.queue.push_back(std::move(item));
  }
  s.notify();
  return 0;
}

void StdinWriter::finish() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->finishing = true;
  }
  shared_->notify();
}

}  // namespace varnosil::rpc

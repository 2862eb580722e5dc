/*
 * Saves pasted image bytes as files in a folder under the system's temporary area and removes old
 * ones. A save normalizes the extension, creates the folder and opens it only if it is a real
 * folder owned by the effective user, names the file after the clock in milliseconds and writes it
 * through the folder's descriptor. The purge makes the same ownership checks and unlinks regular
 * files older than kPastedImageLifetime. Both accept a clock, with read_system_clock as the
 * default.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/unique_fd.hpp"
#include "platform/utf8.hpp"
#include "workspace.hpp"
#include "workspace_paths.hpp"

namespace varnosil {

namespace {

using std::chrono::system_clock;

std::chrono::system_clock::time_point read_system_clock() { return system_clock::now(); }

// Creates `path` with `mode`, and its missing parents with the usual 0777, like mkdir -p.
// Returns 0 or the errno; a `path` that exists already is no error here.
int make_folders(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return 0;
  if (errno != ENOENT) return errno;
  // errno is saved before parent() is called, so that call cannot change the returned value.
  const int missing = errno;
  const std::string up = workspace_paths::parent(path);
  // Recursion stops at the root or an empty parent. For "/a/b/c" with /a missing, it creates /a
  // and /a/b with 0777, then c with the given mode.
  if (up.empty() || up == "/") return missing;
  if (int e = make_folders(up, 0777)) return e;
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return 0;
  return errno;
}

// Creates the folder (mode 0700) when missing and opens it. A folder in a shared temporary
// area may have been made by someone else first: a link (ELOOP), a non-folder (ENOTDIR) or
// another user's folder (EPERM) is refused.
Result<UniqueFd, int> open_own_folder(const std::string& folder) {
  if (int e = make_folders(folder, 0700)) return fail(e);
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  // A folder owned by another user is refused even if it can be opened.
  if (st.st_uid != ::geteuid()) return fail(EPERM);
  return fd;
}

int write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return 0;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// (seconds, nanoseconds) since 1970 with nanoseconds in [0, 1e9).
struct SplitTime {
  long long sec;
  long long nsec;
  auto operator<=>(const SplitTime&) const = default;
};

// Division truncates toward zero, so a negative count is fixed up: -1 ns becomes (-1, 999999999),
// which keeps the member-by-member comparison of SplitTime in time order.
SplitTime split(system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  long long sec = ns / 1'000'000'000, nsec = ns % 1'000'000'000;
  if (nsec < 0) {
    nsec += 1'000'000'000;
    --sec;
  }
  return {sec, nsec};
}

void purge_folder(const std::string& folder, const WallClock& clock) {
  // Only a folder of our own, never one reached through a link.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return;
  struct stat folder_st {};
  if (::fstat(fd.get(), &folder_st) != 0 || folder_st.st_uid != ::geteuid()) return;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
  if (!dir) return;
  // The DIR now owns the descriptor, so the UniqueFd gives it up to avoid a second close. If
  // fdopendir fails, the UniqueFd still closes it.
  fd.release();
  const int dir_fd = ::dirfd(dir.get());

  const auto now = clock();
  std::optional<SplitTime> cutoff;
  // The cutoff is set only when subtracting the lifetime cannot go below the earliest time point;
  // without a cutoff, no file is removed.
  if (now >= system_clock::time_point::min() + kPastedImageLifetime) cutoff = split(now - kPastedImageLifetime);

  while (const dirent* e = ::readdir(dir.get())) {
    struct stat st {};
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // With AT_SYMLINK_NOFOLLOW, links, folders and other non-regular entries are skipped, so a
    // link is never followed.
    if (!S_ISREG(st.st_mode) || !cutoff) continue;
    if (SplitTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec} < *cutoff) (void)::unlinkat(dir_fd, e->d_name, 0);
  }
}

}  // namespace

std::string system_temp_folder() {
  // An unset or empty variable is skipped.
  for (const char* var : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "/tmp";
}

std::string pasted_images_folder() { return workspace_paths::join(system_temp_folder(), kPastedImagesFolderName); }

// Anything unusual falls back to png: " .JPG " becomes "jpg", while "tar.gz", an empty value or
// more than eight characters give "png".
std::string pasted_image_extension(const std::optional<std::string>& extension) {
  if (!extension) return "png";
  std::string_view s = trim_unicode_white_space(*extension);
  while (s.starts_with('.')) s.remove_prefix(1);
  if (s.empty() || s.size() > 8) return "png";
  std::string ext;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "png";
    ext += c;
  }
  return ext;
}

Result<std::string> save_clipboard_image(std::span<const uint8_t> bytes, const std::optional<std::string>& extension) {
  return save_clipboard_image(bytes, extension, read_system_clock);
}

Result<std::string> save_clipboard_image(std::span<const uint8_t> bytes, const std::optional<std::string>& extension,
                                         const WallClock& clock) {
  const std::string ext = pasted_image_extension(extension);
  const std::string folder = pasted_images_folder();
  auto dir = open_own_folder(folder);
  if (!dir) return fail("mkdir failed: " + sys_error_text(dir.error()));

  const auto since_epoch = clock().time_since_epoch();
  // A clock before the epoch is an error, because the millisecond count forms the file name.
  if (since_epoch < since_epoch.zero()) return fail(std::string("clock error: system clock is before 1970-01-01 00:00 UTC"));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();

  const std::string name = "varnosil-pasted-" + std::to_string(ms) + "." + ext;
  // O_NOFOLLOW makes a link at that name fail instead of being written through.
  UniqueFd file(::openat(dir->get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return fail("write failed: " + last_sys_error_text());
  if (int e = write_all(file.get(), bytes)) return fail("write failed: " + sys_error_text(e));
  return utf8_lossy(workspace_paths::join(folder, name));
}

// Every exception is caught, so none can escape noexcept from the detached thread started in
// setup_app and end the process.
void purge_pasted_images() noexcept {
  try {
    purge_folder(pasted_images_folder(), read_system_clock);
  } catch (...) {
    // Nothing to report from the purge thread.
  }
}

void purge_pasted_images_in(const std::string& folder, const WallClock& clock) noexcept {
  try {
    purge_folder(folder, clock);
  } catch (...) {
    // Nothing to report from the purge thread.
  }
}

}  // namespace varnosil

/*
 * Unpacks a downloaded update archive into a staging folder and installs it over the running
 * application. unpack_update accepts only a gzip-compressed tar whose entries are regular files
 * and folders in a fixed layout: kArchiveTop with bin/varnosil and lib/varnosil-desktop under it.
 * It refuses links, absolute names, ".." and repeated files. install_update copies the new
 * executable and resource tree to hidden staging names beside the installed ones, moves the
 * resources in, and renames the executable last. If that rename fails, the resources are moved
 * back. Cleanup and RmdirGuard remove staged copies on every failing return.
 */
#include "updater_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/unique_fd.hpp"

namespace varnosil::platform::updater {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExeName = "varnosil";
constexpr const char* kResourceName = "varnosil-desktop";

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Loops over partial writes and retries on EINTR; an n of zero writes nothing and succeeds.
Status write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fail(last_sys_error_text());
    data += w;
    n -= static_cast<size_t>(w);
  }
  return ok();
}

// The name's components without "." and empty ones; nullopt for an absolute name or "..".
std::optional<std::vector<std::string>> components(std::string_view name) {
  // The loop runs while i <= size, so the last component is read. "top/./bin//varnosil" gives top,
  // bin and varnosil. "top/../x" and "/top" give nullopt, and so does "./", because nothing is
  // left.
  if (name.empty() || name[0] == '/') return std::nullopt;
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string_view::npos) j = name.size();
    std::string_view c = name.substr(i, j - i);
    if (c == "..") return std::nullopt;
    if (!c.empty() && c != ".") out.emplace_back(c);
    i = j + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Folder is a directory the layout allows, Executable is the single program, Resource is anything
// under lib/varnosil-desktop, and Outside is everything else.
enum class Place { Folder, Executable, Resource, Outside };

// Where a name falls in the layout.
Place place_of(const std::vector<std::string>& c) {
  // c is never empty, which components guarantees. Under kArchiveTop, bin may hold only varnosil,
  // so bin/other is Outside. lib/varnosil-desktop/a/b is Resource at any depth, while lib/other
  // and share are Outside.
  if (c[0] != kArchiveTop) return Place::Outside;
  if (c.size() == 1) return Place::Folder;
  if (c[1] == "bin") {
    if (c.size() == 2) return Place::Folder;
    if (c.size() == 3 && c[2] == kExeName) return Place::Executable;
    return Place::Outside;
  }
  if (c[1] == "lib") {
    if (c.size() == 2) return Place::Folder;
    if (c[2] != kResourceName) return Place::Outside;
    return c.size() == 3 ? Place::Folder : Place::Resource;
  }
  return Place::Outside;
}

Status copy_file_contents(int in, int out) {
  // A 64 KiB buffer; a read that returns 0 ends the copy.
  std::vector<char> buf(1 << 16);
  while (true) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(last_sys_error_text());
    if (n == 0) break;
    if (auto st = write_all(out, buf.data(), static_cast<size_t>(n)); !st) return st;
  }
  return ok();
}

// Copies a file to a new path with the given mode and flushes it to disk.
Status copy_new_file(const fs::path& from, const fs::path& to, mode_t mode) {
  // O_NOFOLLOW refuses a symbolic link as the source, and O_EXCL makes the copy fail when the
  // destination already exists.
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!in) return fail(from.string() + ": " + last_sys_error_text());
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!out) return fail(to.string() + ": " + last_sys_error_text());
  if (auto st = copy_file_contents(in.get(), out.get()); !st) return fail(to.string() + ": " + st.error());
  // The mode given to open is reduced by the umask, so fchmod sets it exactly; fsync puts the copy
  // on disk before anything moves it into place.
  if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0)
    return fail(to.string() + ": " + last_sys_error_text());
  return ok();
}

// Only execute bits carry over: any of them gives 0755, none gives 0644, and a path that lstat
// cannot read also gets 0644.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0644;
  return (st.st_mode & 0111) ? 0755 : 0644;
}

// Copies the unpacked resource tree (folders and regular files only) into `to`, which exists.
Status copy_tree(const fs::path& from, const fs::path& to) {
  // One error code serves both the iteration and symlink_status; either error ends the loop and is
  // reported after it. A folder is visited before its contents, so each mkdir finds its parent,
  // and mkdir fails when dst already exists.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(from);
    const fs::path dst = to / rel;
    auto status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) {
      if (::mkdir(dst.c_str(), 0755) != 0) return fail(dst.string() + ": " + last_sys_error_text());
    } else if (fs::is_regular_file(status)) {
      if (auto st = copy_new_file(it->path(), dst, mode_of(it->path())); !st) return st;
    } else {
      // symlink_status does not follow links, so a symbolic link in the tree lands here and fails
      // the copy.
      return fail(it->path().string() + ": not a regular file or folder");
    }
  }
  if (ec) return fail(from.string() + ": " + ec.message());
  return ok();
}

void fsync_dir(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: a folder that cannot be opened, or a failed fsync, is ignored.
  if (fd) (void)::fsync(fd.get());
}

bool exists_nofollow(const fs::path& p) {
  struct stat st {};
  // Uses lstat, so a dangling link still counts as existing.
  return ::lstat(p.c_str(), &st) == 0;
}

// Removes a staged path on every way out unless released.
class Cleanup {
 public:
  // release empties the path so the destructor does nothing; errors from remove_all are ignored.
  explicit Cleanup(fs::path p) : path_(std::move(p)) {}
  ~Cleanup() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;
  void release() { path_.clear(); }

 private:
  fs::path path_;
};

}  // namespace

// dest must already exist; each entry is created under it as named, once the layout checks pass.
Status unpack_update(const fs::path& archive_path, const fs::path& dest) {
  std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
  if (!a) return fail(std::string("cannot open the archive"));
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return fail(std::string(archive_error_string(a.get()) ? archive_error_string(a.get()) : "cannot open the archive"));
  }
  auto archive_error = [&a]() {
    const char* s = archive_error_string(a.get());
    return std::string(s ? s : "unreadable archive");
  };
  bool first = true;
  while (true) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return fail(archive_error());
    if (first) {
      first = false;
      // The filter chain is known only after the first header is read. At least two filters, with
      // gzip at index 0, are required, so a plain tar or another compression is refused.
      if (archive_filter_count(a.get()) < 2 || archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) {
        return fail(std::string("the archive is not gzip-compressed"));
      }
    }
    const char* raw_name = archive_entry_pathname(entry);
    // A missing name becomes "", which components rejects.
    std::string name = raw_name ? raw_name : "";
    auto comps = components(name);
    if (!comps) return fail("entry \"" + name + "\" has an absolute name or a \"..\" component");
    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
      return fail("entry \"" + name + "\" is a link");
    }
    if (type != AE_IFREG && type != AE_IFDIR) return fail("entry \"" + name + "\" is not a regular file or folder");
    const Place place = place_of(*comps);
    if (place == Place::Outside) return fail("entry \"" + name + "\" is outside the expected layout");
    // A Folder place must be a directory and the Executable a regular file; Resource entries may
    // be either.
    if ((place == Place::Folder && type != AE_IFDIR) || (place == Place::Executable && type != AE_IFREG)) {
      return fail("entry \"" + name + "\" has the wrong type");
    }

    fs::path out = dest;
    for (const auto& c : *comps) out /= c;
    std::error_code ec;
    if (type == AE_IFDIR) {
      // create_directories accepts folders that already exist, so a folder entry may repeat or
      // come after files inside it.
      fs::create_directories(out, ec);
      if (ec) return fail(out.string() + ": " + ec.message());
      continue;
    }
    // Parent folders are made even when the archive lists no folder entries.
    fs::create_directories(out.parent_path(), ec);
    if (ec) return fail(out.parent_path().string() + ": " + ec.message());
    // Only the presence of an execute bit carries over, giving 0755, and 0644 otherwise.
    const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
    UniqueFd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd) {
      // Because of O_EXCL, a second entry with the same name fails here instead of overwriting the
      // first.
      if (errno == EEXIST) return fail("entry \"" + name + "\" appears more than once");
      return fail(out.string() + ": " + last_sys_error_text());
    }
    while (true) {
      const void* buf = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int rr = archive_read_data_block(a.get(), &buf, &size, &offset);
      if (rr == ARCHIVE_EOF) break;
      if (rr != ARCHIVE_OK) return fail(archive_error());
      // Each block carries its own offset, so seeking past gaps leaves the holes of a sparse
      // entry.
      if (::lseek(fd.get(), offset, SEEK_SET) < 0) return fail(out.string() + ": " + last_sys_error_text());
      if (auto st = write_all(fd.get(), static_cast<const char*>(buf), size); !st) {
        return fail(out.string() + ": " + st.error());
      }
    }
    // Sparse entries may end in a hole.
    if (::ftruncate(fd.get(), archive_entry_size(entry)) != 0) return fail(out.string() + ": " + last_sys_error_text());
  }
  // Valid entries alone do not prove the archive is complete: the executable must exist after the
  // loop.
  struct stat st {};
  const fs::path exe = dest / kArchiveTop / "bin" / kExeName;
  if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail(std::string("the archive has no ") + kArchiveTop + "/bin/" + kExeName);
  }
  return ok();
}

// For prefix "/opt/v", the target is "/opt/v/bin/varnosil" and "/opt/v/lib/varnosil-desktop".
InstallTarget install_target_in(const fs::path& prefix) {
  return {prefix / "bin" / kExeName, prefix / "lib" / kResourceName};
}

// For executable "/usr/local/bin/varnosil", the prefix is "/usr/local" and the resources are
// "/usr/local/lib/varnosil-desktop"; the executable keeps its own file name. An empty path, or a
// parent folder not named "bin", fails.
Result<InstallTarget> install_target_for(const fs::path& executable) {
  if (executable.empty()) return fail(std::string("the application's executable is unknown"));
  if (executable.parent_path().filename() != "bin") {
    return fail("the application is not installed in a bin folder: " + executable.string());
  }
  const fs::path prefix = executable.parent_path().parent_path();
  return InstallTarget{executable, prefix / "lib" / kResourceName};
}

// unpacked is the kArchiveTop folder. The resource folder is optional: without it, has_res is
// false and the installed resources are left as they are.
Status install_update(const fs::path& unpacked, const InstallTarget& target) {
  const fs::path new_exe = unpacked / "bin" / kExeName;
  const fs::path new_res = unpacked / "lib" / kResourceName;
  std::error_code ec;
  const bool has_res = fs::is_directory(fs::symlink_status(new_res, ec));

  // Stage the executable beside the installed one.
  const fs::path exe_dir = target.executable.parent_path();
  // Staging in the executable's own folder keeps the final rename within one file system, so it
  // replaces the installed file in one step. For "varnosil", the template is
  // ".varnosil.update-XXXXXX".
  std::string exe_tmpl = (exe_dir / ("." + target.executable.filename().string() + ".update-XXXXXX")).string();
  // mkostemp creates the file with mode 0600; the fchmod below makes it 0755.
  UniqueFd staged_fd(::mkostemp(exe_tmpl.data(), O_CLOEXEC));
  if (!staged_fd) return fail("cannot stage the executable in " + exe_dir.string() + ": " + last_sys_error_text());
  const fs::path staged_exe = exe_tmpl;
  Cleanup staged_exe_cleanup(staged_exe);
  {
    UniqueFd in(::open(new_exe.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!in) return fail("cannot read the new executable: " + last_sys_error_text());
    if (auto st = copy_file_contents(in.get(), staged_fd.get()); !st) {
      return fail("cannot stage the executable: " + st.error());
    }
    if (::fchmod(staged_fd.get(), 0755) != 0 || ::fsync(staged_fd.get()) != 0) {
      return fail("cannot stage the executable: " + last_sys_error_text());
    }
    // Closed before the rename so that no descriptor to the new executable stays open.
    staged_fd.reset();
  }

  // Stage the resource folder beside the installed one. The guards undo, in reverse
  // order, whatever is still staged or newly created when this function fails.
  const fs::path res_parent = target.resource_dir.parent_path();
  // rmdir removes only an empty folder, and path is set only when this call created the folder.
  struct RmdirGuard {
    fs::path path;
    ~RmdirGuard() {
      if (!path.empty()) ::rmdir(path.c_str());
    }
  } created_parent;
  fs::path staged_res;
  std::optional<Cleanup> staged_res_cleanup;
  if (has_res) {
    if (!exists_nofollow(res_parent)) {
      if (::mkdir(res_parent.c_str(), 0755) != 0) {
        return fail("cannot create " + res_parent.string() + ": " + last_sys_error_text());
      }
      created_parent.path = res_parent;
    }
    std::string tmpl = (res_parent / ("." + target.resource_dir.filename().string() + ".update-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) {
      return fail("cannot stage the resources in " + res_parent.string() + ": " + last_sys_error_text());
    }
    staged_res = tmpl;
    staged_res_cleanup.emplace(staged_res);
    // mkdtemp creates the folder with mode 0700.
    if (::chmod(staged_res.c_str(), 0755) != 0) return fail("cannot stage the resources: " + last_sys_error_text());
    if (auto st = copy_tree(new_res, staged_res); !st) return fail("cannot stage the resources: " + st.error());
    fsync_dir(staged_res);
  }

  // Move the resources in: swap with the installed folder, or put them in place.
  enum class Swap { None, Exchanged, Backup, Placed } swap = Swap::None;
  const fs::path backup = staged_res.string() + ".old";
  if (has_res) {
    if (exists_nofollow(target.resource_dir)) {
      // RENAME_EXCHANGE swaps both names at once; afterwards staged_res holds the old resources,
      // which staged_res_cleanup later removes.
      if (::renameat2(AT_FDCWD, staged_res.c_str(), AT_FDCWD, target.resource_dir.c_str(), RENAME_EXCHANGE) == 0) {
        swap = Swap::Exchanged;
      } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        // No atomic exchange on this file system: set the old folder aside first.
        if (::rename(target.resource_dir.c_str(), backup.c_str()) != 0) {
          return fail("cannot replace the resources: " + last_sys_error_text());
        }
        // If this second rename fails, the old folder is moved back and the staged copy is left to
        // its cleanup.
        if (::rename(staged_res.c_str(), target.resource_dir.c_str()) != 0) {
          auto err = last_sys_error_text();
          (void)::rename(backup.c_str(), target.resource_dir.c_str());
          return fail("cannot replace the resources: " + err);
        }
        swap = Swap::Backup;
      } else {
        return fail("cannot replace the resources: " + last_sys_error_text());
      }
    } else {
      // With no installed resources yet, the staged folder simply takes the name.
      if (::rename(staged_res.c_str(), target.resource_dir.c_str()) != 0) {
        return fail("cannot place the resources: " + last_sys_error_text());
      }
      swap = Swap::Placed;
    }
  }

  // Then the executable; if that fails, the resources go back.
  if (::rename(staged_exe.c_str(), target.executable.c_str()) != 0) {
    const std::string err = last_sys_error_text();
    bool restored = true;
    // Each case reverses its own move and leaves the new resources under staged_res for its
    // cleanup: a second exchange, two renames for a backup, or one rename back.
    switch (swap) {
      case Swap::Exchanged:
        restored =
            ::renameat2(AT_FDCWD, staged_res.c_str(), AT_FDCWD, target.resource_dir.c_str(), RENAME_EXCHANGE) == 0;
        break;
      case Swap::Backup:
        restored = ::rename(target.resource_dir.c_str(), staged_res.c_str()) == 0 &&
                   ::rename(backup.c_str(), target.resource_dir.c_str()) == 0;
        break;
      case Swap::Placed:
        restored = ::rename(target.resource_dir.c_str(), staged_res.c_str()) == 0;
        break;
      case Swap::None:
        break;
    }
    // restored can be false only after a swap, which needs has_res, so staged_res_cleanup is
    // engaged here; clearing created_parent keeps the lib folder as well.
    if (!restored) {
      // Keep every copy for whoever repairs it.
      staged_res_cleanup->release();
      created_parent.path.clear();
      return fail("cannot replace the executable: " + err + "; the previous resources could not be restored");
    }
    return fail("cannot replace the executable: " + err);
  }
  // After the rename the staged name no longer exists, and release keeps Cleanup away from it;
  // clearing created_parent keeps a newly made lib folder.
  staged_exe_cleanup.release();
  created_parent.path.clear();
  fsync_dir(exe_dir);

  // The previous resources, now under the staging or backup name, are no longer needed.
  if (swap == Swap::Backup) fs::remove_all(backup, ec);
  // After Exchanged, staged_res holds the old resources and reset removes them. After Placed or
  // Backup, the staged name is already gone, and with no resources the optional is empty.
  staged_res_cleanup.reset();
  if (has_res) fsync_dir(res_parent);
  return ok();
}

}  // namespace varnosil::platform::updater

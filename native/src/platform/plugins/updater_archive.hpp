#pragma once
// The update archive: a gzip-compressed tar whose entries all live under "varnosil-desktop/":
// the executable "varnosil-desktop/bin/varnosil" and, optionally, the resource folder
// "varnosil-desktop/lib/varnosil-desktop/". Only regular files and folders are accepted.
#include <filesystem>

#include "platform/result.hpp"

namespace varnosil::platform::updater {

inline constexpr const char* kArchiveTop = "varnosil-desktop";

// Unpacks the archive into `dest` (an empty folder of our own). Refuses absolute names,
// ".." components, links, device and other special files, entries outside the layout and
// repeated names. On success `dest`/varnosil-desktop/bin/varnosil is a regular file.
Status unpack_update(const std::filesystem::path& archive, const std::filesystem::path& dest);

// The installed application's files.
struct InstallTarget {
  std::filesystem::path executable;    // <prefix>/bin/varnosil
  std::filesystem::path resource_dir;  // <prefix>/lib/varnosil-desktop
};

// The files of the running executable: it must live in a folder named "bin".
Result<InstallTarget> install_target_for(const std::filesystem::path& executable);
InstallTarget install_target_in(const std::filesystem::path& prefix);

// Replaces the installed files with the unpacked ones (the folder holding "bin" and
// perhaps "lib"). Each replacement is staged as a fully written sibling and moved in with
// rename(2); the resource folder goes first and is swapped back if the executable cannot
// be replaced, so a failure leaves the installed application as it was.
Status install_update(const std::filesystem::path& unpacked, const InstallTarget& target);

}  // namespace varnosil::platform::updater

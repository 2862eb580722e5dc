#pragma once
// The update feed's manifest and the version order it is read with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace varnosil::platform::updater {

// A semantic version: MAJOR.MINOR.PATCH, an optional "-" pre-release and "+" build part.
struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
};

std::optional<SemVer> parse_semver(std::string_view text);
// Precedence order: negative, zero or positive; build metadata is ignored.
int compare_semver(const SemVer& a, const SemVer& b);

// One release for one platform, as the manifest offers it.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // https only
  std::string signature;  // the text of the archive's .minisig file
};

// What a manifest says to a running version.
struct Offer {
  std::optional<Release> release;  // none when the manifest's version is not newer
};

// Reads a manifest body. A manifest that is not newer needs no entry for `target`; a
// newer one must have one with an https `url` and a Base64 `signature`.
Result<Offer> read_manifest(std::string_view body, const SemVer& current, std::string_view target);

}  // namespace varnosil::platform::updater

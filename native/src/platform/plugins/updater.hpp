#pragma once
// The updater: checks the update feed, then downloads, verifies and installs a release.
// The shipped plugin (make_updater() in plugins.hpp) takes its feed and key from the
// compiled-in context; nothing changes them at run time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/invoke.hpp"
#include "platform/plugin.hpp"
#include "platform/result.hpp"

namespace varnosil::platform::updater {

#if defined(__x86_64__)
inline constexpr const char* kTarget = "linux-x86_64";
#elif defined(__aarch64__)
inline constexpr const char* kTarget = "linux-aarch64";
#else
inline constexpr const char* kTarget = "linux-unknown";
#endif

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // https manifest addresses, tried in order
  std::string pubkey;                  // Base64 of the minisign public key's text form
  std::string current_version;
  std::string target = kTarget;  // the manifest's platform key
  // Where the application is installed (<prefix>/bin/varnosil, <prefix>/lib/varnosil-desktop);
  // empty: the prefix of the running executable.
  std::filesystem::path install_prefix;
  // Certificate authorities to trust instead of the system's store; empty in the shipped build.
  std::filesystem::path ca_file;
  // A larger download is refused, announced or not.
  uint64_t max_download_bytes = uint64_t{512} * 1024 * 1024;
};

// The archive's file name, which the signature's trusted comment must name as its "file:"
// field (what minisign writes there by default): it ties the signature to the version the
// manifest offers, so an older signed archive cannot pass for a newer one.
std::string archive_name(const std::string& version, const std::string& target);

// The plugin's "updater" settings and the application's version, as a configuration.
Result<UpdaterConfig> config_from_settings(const Json& settings, const std::string& current_version);
// Checks the endpoints and the key.
Status validate(const UpdaterConfig& config);

// The commands "check" and "download_and_install", usable without a running application.
class Service {
 public:
  virtual ~Service() = default;
  // False for a command the updater does not have.
  virtual bool invoke(Invocation& inv) = 0;
};

// Stops the process (fatal) when the configuration is invalid.
std::shared_ptr<Service> make_service(UpdaterConfig config);

}  // namespace varnosil::platform::updater

namespace varnosil::platform::plugins {

// An updater with its own configuration (tests); fatal when it is invalid.
std::unique_ptr<Plugin> make_updater(updater::UpdaterConfig config);

}  // namespace varnosil::platform::plugins

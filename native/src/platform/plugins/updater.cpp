/*
 * Lets the application check an update feed and install a signed release. UpdaterPlugin builds its
 * ServiceImpl lazily from the "updater" plugin settings on the first invocation, window or Ready
 * event, and forwards commands to it. ServiceImpl runs "check" and "download_and_install" on
 * detached threads. check stores the offered release in pending_. An install copies that release,
 * checks the signature's key, downloads into a PrivateFolder, verifies the archive and its trusted
 * comment, and then unpacks and installs it. pending_ and installing_ are shared between threads
 * under mu_.
 */
#include "updater.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/app.hpp"
#include "platform/unique_fd.hpp"
#include "plugins.hpp"
#include "updater_archive.hpp"
#include "updater_http.hpp"
#include "updater_manifest.hpp"
#include "updater_minisign.hpp"

namespace varnosil::platform::updater {

namespace fs = std::filesystem;

namespace {

// One MiB (1 << 20 = 1,048,576 bytes), the most fetch_text may read for a manifest.
constexpr size_t kMaxManifestBytes = 1 << 20;
constexpr std::string_view kEventPrefix = "updater://";
constexpr const char* kDownloadCmd = "download_and_install";

// A private folder (mode 0700) under the temporary folder, removed with its contents.
class PrivateFolder {
 public:
  // Folders come only from create, which fills in the XXXXXX of the template through mkdtemp; when
  // no temporary folder can be found, it falls back to /tmp.
  static Result<std::unique_ptr<PrivateFolder>> create() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string tmpl = (base / "varnosil-update-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return fail("cannot create a download folder: " + last_sys_error_text());
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(tmpl));
  }
  // Removal errors are ignored; the downloaded and unpacked files go with the folder.
  ~PrivateFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  explicit PrivateFolder(fs::path p) : path_(std::move(p)) {}
  fs::path path_;
};

// Whether one of the comment's fields (separated by tabs or blanks) is "file:" and `name`.
bool names_file(std::string_view comment, std::string_view name) {
  // The loop runs while pos <= size, so the last field is read; consecutive blanks give empty
  // fields that match nothing. With name "a.tar.gz", "sig file:a.tar.gz" is true and
  // "file:a.tar.gz.old" is false.
  size_t pos = 0;
  while (pos <= comment.size()) {
    size_t end = comment.find_first_of("\t ", pos);
    if (end == std::string_view::npos) end = comment.size();
    std::string_view field = comment.substr(pos, end - pos);
    if (field.starts_with("file:") && field.substr(5) == name) return true;
    pos = end + 1;
  }
  return false;
}

// shared_from_this in spawn needs the service to be owned by a shared_ptr, which make_service
// provides.
class ServiceImpl final : public Service, public std::enable_shared_from_this<ServiceImpl> {
 public:
  ServiceImpl(UpdaterConfig cfg, PublicKey key, SemVer current)
      : cfg_(std::move(cfg)), key_(key), current_(std::move(current)) {
    // Set once here and read by every fetch; worker threads never write http_.
    http_.user_agent = "Varnosil/" + cfg_.current_version;
    http_.ca_file = cfg_.ca_file;
  }

  bool invoke(Invocation& inv) override {
    if (inv.cmd == "check") {
      spawn(inv, [](ServiceImpl& self, const Invocation& i) { self.check(i); });
      return true;
    }
    if (inv.cmd == kDownloadCmd) {
      std::string event;
      if (inv.args.is_object()) {
        auto it = inv.args.find("onEvent");
        if (it != inv.args.end() && it->is_string()) event = it->get<std::string>();
      }
      if (!event.starts_with(kEventPrefix) || event.size() == kEventPrefix.size()) {
        inv.resolver.reject(
            invalid_argument(kDownloadCmd, "onEvent", "expected an event name beginning with \"updater://\""));
        return true;
      }
      {
        // Both checks and the setting of installing_ happen under one lock, so two concurrent
        // requests cannot both start an install.
        std::lock_guard lock(mu_);
        if (installing_) {
          inv.resolver.reject("an update is already being installed");
          return true;
        }
        if (!pending_) {
          inv.resolver.reject("no update to install: check for an update first");
          return true;
        }
        installing_ = true;
      }
      spawn(inv, [event](ServiceImpl& self, const Invocation& i) {
        // Done's destructor clears installing_ on every way out of the job, including an
        // exception, which spawn's handler then turns into a rejection.
        struct Done {
          ServiceImpl& s;
          ~Done() {
            std::lock_guard lock(s.mu_);
            s.installing_ = false;
          }
        } done{self};
        auto st = self.download_and_install(i, event);
        if (st) {
          i.resolver.resolve(nullptr);
        } else {
          i.resolver.reject(st.error());
        }
      });
      return true;
    }
    return false;
  }

 private:
  using Job = std::function<void(ServiceImpl&, const Invocation&)>;

  // Runs the job on a worker thread; the answer goes through the invocation's resolver.
  void spawn(const Invocation& inv, Job job) {
    try {
      // The thread holds a shared_ptr to the service and its own copy of the invocation, so both
      // outlive the return of invoke.
      std::thread([self = shared_from_this(), inv, job = std::move(job)] {
        try {
          job(*self, inv);
        } catch (const std::exception& e) {
          inv.resolver.reject(std::string("update failed: ") + e.what());
        }
      }).detach();
    } catch (const std::system_error&) {
      if (inv.cmd == kDownloadCmd) {
        std::lock_guard lock(mu_);
        installing_ = false;
      }
      inv.resolver.reject("failed to spawn thread");
    }
  }

  void check(const Invocation& inv) {
    std::string errors;
    // Endpoints are tried in order, and the first that yields a readable manifest answers. If none
    // does, the failures are joined as "url: error; url: error" in the rejection.
    for (const auto& url : cfg_.endpoints) {
      auto body = fetch_text(url, http_, kMaxManifestBytes);
      auto offer = body ? read_manifest(*body, current_, cfg_.target) : Result<Offer>(fail(body.error()));
      if (!offer) {
        errors += (errors.empty() ? "" : "; ") + url + ": " + offer.error();
        continue;
      }
      std::lock_guard lock(mu_);
      // While an install runs, pending_ is left alone; otherwise it is replaced, and an offer
      // without a release clears it.
      if (!installing_) pending_ = offer->release;
      if (!offer->release) {
        // With no release on offer, the answer is null.
        inv.resolver.resolve(nullptr);
        return;
      }
      const Release& r = *offer->release;
      Json update = {{"version", r.version}, {"currentVersion", cfg_.current_version}};
      if (r.notes) update["body"] = *r.notes;
      if (r.pub_date) update["date"] = *r.pub_date;
      inv.resolver.resolve(std::move(update));
      return;
    }
    inv.resolver.reject("no valid update manifest: " + errors);
  }

  Status download_and_install(const Invocation& inv, const std::string& event) {
    Release release;
    {
      std::lock_guard lock(mu_);
      // pending_ is set here: invoke admits the job only with a release pending, and check does
      // not change pending_ while installing_ is true.
      release = *pending_;
    }
    // A configured install_prefix wins; otherwise the target comes from the executable recorded at
    // start.
    auto target = cfg_.install_prefix.empty() ? install_target_for(executable_path())
                                              : Result<InstallTarget>(install_target_in(cfg_.install_prefix));
    if (!target) return fail("install failed: " + target.error());
    auto sig = parse_signature(release.signature);
    if (!sig) return fail("signature verification failed: " + sig.error());
    // Parsing the signature and comparing its key id come before the download, so a signature from
    // another key costs no transfer.
    if (sig->key_id != key_.key_id) {
      return fail("signature verification failed: the signature was made with another key (" +
                  key_id_text(sig->key_id) + ")");
    }

    auto folder = PrivateFolder::create();
    if (!folder) return fail("download failed: " + folder.error());
    const fs::path archive = (*folder)->path() / "update.tar.gz";
    {
      // O_EXCL and O_NOFOLLOW allow only a new file, created with mode 0600 inside the 0700
      // folder.
      UniqueFd fd(::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (!fd) return fail("download failed: " + last_sys_error_text());
      const AppHandle& app = inv.app;
      auto st = fetch_to_fd(
          release.url, http_, fd.get(), cfg_.max_download_bytes,
          [&](std::optional<uint64_t> len) {
            // Started carries the announced length, or null when none is known; Progress reports
            // each chunk's size.
            app.emit(event, {{"event", "Started"}, {"data", {{"contentLength", len ? Json(*len) : Json(nullptr)}}}});
          },
          [&](size_t n) {
            app.emit(event, {{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
          });
      if (!st) return fail("download failed: " + st.error());
      // The data reaches disk before the descriptor closes at the end of this block and before
      // verification reads the file.
      if (::fsync(fd.get()) != 0) return fail("download failed: " + last_sys_error_text());
      app.emit(event, {{"event", "Finished"}});
    }

    if (auto st = verify_file(archive, key_, *sig); !st) return fail("signature verification failed: " + st.error());
    // Verified, so the comment is the signer's: it must name the release on offer.
    const std::string name = archive_name(release.version, cfg_.target);
    if (!names_file(sig->trusted_comment, name)) {
      return fail("signature verification failed: the trusted comment does not name " + name);
    }
    const fs::path unpacked = (*folder)->path() / "unpacked";
    if (::mkdir(unpacked.c_str(), 0700) != 0) return fail("install failed: " + last_sys_error_text());
    if (auto st = unpack_update(archive, unpacked); !st) return fail("invalid update archive: " + st.error());
    if (auto st = install_update(unpacked / kArchiveTop, *target); !st) return fail("install failed: " + st.error());
    std::lock_guard lock(mu_);
    // pending_ is cleared only after a successful install, so a failed one can be retried without
    // a new check.
    pending_.reset();
    return ok();
  }

  const UpdaterConfig cfg_;
  const PublicKey key_;
  const SemVer current_;
  HttpOptions http_;
  std::mutex mu_;
  std::optional<Release> pending_;  // the release the last check offered
  bool installing_ = false;
};

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(std::shared_ptr<Service> service) : service_(std::move(service)) {}
  std::string_view name() const override { return "updater"; }

  // ensure runs outside the try; only exceptions thrown by the service's invoke become a
  // rejection.
  bool invoke(App& app, Invocation& inv) override {
    ensure(app);
    try {
      return service_->invoke(inv);
    } catch (const std::exception& e) {
      inv.resolver.reject(e.what());
      return true;
    }
  }
  // The shipped plugin reads its settings when the application first shows it a window,
  // so an invalid compiled-in value stops the process at start.
  void on_window_created(App& app, Window&) override { ensure(app); }
  void on_run_event(App& app, const RunEvent& ev) override {
    if (ev.kind == RunEvent::Kind::Ready) ensure(app);
  }

 private:
  // Only a call made while service_ is null builds the service; missing or invalid settings end in
  // fatal.
  void ensure(App& app) {
    if (service_) return;
    const Context& ctx = app.context();
    auto it = ctx.plugin_settings.find("updater");
    if (it == ctx.plugin_settings.end()) fatal("the configuration has no updater settings");
    auto cfg = config_from_settings(*it, ctx.version);
    if (!cfg) fatal("invalid updater settings: " + cfg.error());
    service_ = make_service(std::move(*cfg));
  }

  std::shared_ptr<Service> service_;
};

}  // namespace

// For version "1.2.0" and target "linux-x86_64", the name is
// "varnosil-desktop-1.2.0-linux-x86_64.tar.gz".
std::string archive_name(const std::string& version, const std::string& target) {
  return "varnosil-desktop-" + version + "-" + target + ".tar.gz";
}

// Only endpoints and pubkey are read from the settings. target, install_prefix, ca_file and the
// size limit keep their defaults, and the result must pass validate.
Result<UpdaterConfig> config_from_settings(const Json& settings, const std::string& current_version) {
  if (!settings.is_object()) return fail(std::string("the settings are not an object"));
  UpdaterConfig cfg;
  cfg.current_version = current_version;
  auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array()) return fail(std::string("endpoints is not a list"));
  for (const auto& e : *endpoints) {
    if (!e.is_string()) return fail(std::string("an endpoint is not a string"));
    cfg.endpoints.push_back(e.get<std::string>());
  }
  auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) return fail(std::string("pubkey is not a string"));
  cfg.pubkey = pubkey->get<std::string>();
  if (auto st = validate(cfg); !st) return fail(st.error());
  return cfg;
}

// Fails when there are no endpoints, when any endpoint is not https, when pubkey is not Base64 of
// a minisign public key, or when the version is not semantic.
Status validate(const UpdaterConfig& cfg) {
  if (cfg.endpoints.empty()) return fail(std::string("no endpoints"));
  for (const auto& url : cfg.endpoints) {
    if (!valid_https_url(url)) return fail("endpoint is not an https address: " + url);
  }
  auto text = decode_base64(cfg.pubkey);
  if (!text) return fail(std::string("pubkey is not Base64"));
  if (auto key = parse_public_key(*text); !key) return fail("pubkey is not a minisign public key: " + key.error());
  if (!parse_semver(cfg.current_version)) return fail("the version is not a semantic version: " + cfg.current_version);
  return ok();
}

// validate runs first, so the dereferences below act on decode and parse results that it has
// already accepted.
std::shared_ptr<Service> make_service(UpdaterConfig config) {
  if (auto st = validate(config); !st) fatal("invalid updater settings: " + st.error());
  init_http();
  auto key = parse_public_key(*decode_base64(config.pubkey));
  auto current = parse_semver(config.current_version);
  return std::make_shared<ServiceImpl>(std::move(config), *key, std::move(*current));
}

}  // namespace varnosil::platform::updater

namespace varnosil::platform::plugins {

// The service stays unset until the plugin's ensure reads the settings.
std::unique_ptr<Plugin> make_updater() {
  (void)executable_path();  // recorded now, before an update can replace the file
  return std::make_unique<updater::UpdaterPlugin>(nullptr);
}

// Builds the service at once, so an invalid configuration is fatal here rather than later.
std::unique_ptr<Plugin> make_updater(updater::UpdaterConfig config) {
  return std::make_unique<updater::UpdaterPlugin>(updater::make_service(std::move(config)));
}

}  // namespace varnosil::platform::plugins

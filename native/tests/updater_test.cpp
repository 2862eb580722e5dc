// The updater against a real HTTPS server on the loopback address (tests/https-server.mjs,
// certificates made by openssl for each run) with archives signed by the real minisign.
#include "platform/plugins/updater.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <future>
#include <map>
#include <random>
#include <tuple>

#include "generated_config.hpp"
#include "platform/plugins/updater_archive.hpp"
#include "platform/plugins/updater_manifest.hpp"
#include "platform/plugins/updater_minisign.hpp"
#include "platform/process.hpp"
#include "rpc_test_support.hpp"

namespace fs = std::filesystem;
using namespace varnosil;
using namespace varnosil::platform::updater;
using varnosil::platform::AppHandle;
using varnosil::platform::Invocation;
using varnosil::platform::Resolver;
using varnosil::testing::read_file;
using varnosil::testing::RecordingBackend;
using varnosil::testing::ScopedEnv;
using varnosil::testing::TempDir;

namespace {

// The event name every download in these tests passes as `onEvent`;
// RecordingBackend::named(kEvent) later picks out the Started, Progress and Finished events sent
// under it.
const char* const kEvent = "updater://progress/1";

// Runs a tool such as openssl or minisign to completion, with its error output passed through. It
// throws when the process cannot be waited for, dies from a signal or exits nonzero, so a broken
// setup stops World construction or a signing step at once instead of leaving files missing for a
// later step.
void run_tool(const std::string& program, const std::vector<std::string>& args) {
  SpawnOptions o;
  o.program = program;
  o.args = args;
  o.err = Stdio::Inherit;
  auto st = run_and_wait(o);
  if (!st || !WIFEXITED(*st) || WEXITSTATUS(*st) != 0) throw std::runtime_error(program + " failed");
}

std::string base64(std::string_view bin) {
  // sodium_base64_encoded_len counts the terminating NUL, so the buffer is one byte longer than
  // the text: 3 input bytes give 4 characters in a buffer of 5, and the resize below leaves 4. The
  // original alphabet with padding is used.
  std::string out(sodium_base64_encoded_len(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Creates the parent folders first; the stream truncates an existing file and, in binary mode,
// writes the bytes unchanged.
void write_file(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// Deterministic bytes: the same seed always gives the same content, and the cast keeps only the
// low 8 bits of each 32-bit draw.
std::string noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// One member of a test archive for write_tar_gz. `type` is a libarchive AE_IF* file type; `link`
// is the symlink target, or the hard link target when `hardlink` is set, in which case `type` is
// not used.
struct Entry {
  std::string name;
  mode_t type = AE_IFREG;
  std::string content = {};
  unsigned perm = 0644;
  std::string link = {};  // symlink or hard link target
  bool hardlink = false;
};

// A regular file entry; permissions default to 0644.
Entry file(std::string name, std::string content, unsigned perm = 0644) {
  return {std::move(name), AE_IFREG, std::move(content), perm, {}, false};
}
// A folder entry, always 0755 and without content.
Entry folder(std::string name) { return {std::move(name), AE_IFDIR, {}, 0755, {}, false}; }
// Links, fifos and devices: no content, and `link` only matters for symlinks and hard links.
Entry special(std::string name, mode_t type, std::string link = {}, bool hardlink = false) {
  return {std::move(name), type, {}, 0644, std::move(link), hardlink};
}

// Writes a gzip-compressed tar in the restricted pax format. ASSERT_EQ failures here return from
// this helper only, but still fail the running test.
void write_tar_gz(const fs::path& out, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, out.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    archive_entry_set_perm(en, e.perm);
    if (e.hardlink) {
      // A hard link is written as a regular entry of size 0 that points at another member; the
      // data write below skips it.
      archive_entry_set_filetype(en, AE_IFREG);
      archive_entry_set_hardlink(en, e.link.c_str());
      archive_entry_set_size(en, 0);
    } else {
      archive_entry_set_filetype(en, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(en, e.link.c_str());
      // Only regular files declare a size, and it must equal the number of bytes written below, or
      // the archive is malformed.
      archive_entry_set_size(en, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    }
    ASSERT_EQ(archive_write_header(a, en), ARCHIVE_OK) << e.name;
    // Empty files and hard links have nothing to write; their headers already say size 0.
    if (e.type == AE_IFREG && !e.hardlink && !e.content.empty()) {
      archive_write_data(a, e.content.data(), e.content.size());
    }
    archive_entry_free(en);
  }
  // Closing flushes the gzip stream and the tar trailer, which must happen before the file is
  // measured or signed.
  archive_write_close(a);
  archive_write_free(a);
}

// The release every test offers, unless it says otherwise.
std::vector<Entry> release_entries() {
  // The layout is a top folder with bin/varnosil and lib/varnosil-desktop files. Tests rely on the
  // order: index 2 is the executable, and resize(3) keeps only the two folders and the executable.
  return {
      folder("varnosil-desktop/"),
      folder("varnosil-desktop/bin/"),
      // Incompressible, so that the download comes in many chunks.
      file("varnosil-desktop/bin/varnosil", "#!/bin/sh\n" + noise(300000, 7), 0755),
      file("varnosil-desktop/lib/varnosil-desktop/node", "new node", 0755),
      file("varnosil-desktop/lib/varnosil-desktop/dist/cli/index.js", "new cli"),
  };
}

// Every file and folder below `root`: kind, permissions, size and a hash of the contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keys are paths relative to `root`, and std::map orders them, so two snapshots compare equal
  // with == exactly when the same entries exist with the same mode and, for regular files, the
  // same size and content hash. Timestamps are not included.
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    // lstat describes a link itself instead of following it, so a symlink placed in the tree
    // changes the snapshot.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::string v = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) {
      const std::string data = read_file(e.path());
      unsigned char h[16];
      // A 16-byte BLAKE2b hash of the contents, base64-encoded below.
      crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      v += ":" + std::to_string(data.size()) + ":" + base64(std::string_view(reinterpret_cast<char*>(h), sizeof h));
    }
    out[e.path().lexically_relative(root).string()] = v;
  }
  return out;
}

// An installed application: <prefix>/bin/varnosil and its resource folder.
fs::path make_install(const TempDir& dir) {
  // The old installation. only-old.txt lets a test see that the resource folder was replaced as a
  // whole, not merged with the new one.
  const fs::path prefix = dir / "install";
  write_file(prefix / "bin/varnosil", "old executable");
  fs::permissions(prefix / "bin/varnosil", fs::perms(0755));
  write_file(prefix / "lib/varnosil-desktop/node", "old node");
  write_file(prefix / "lib/varnosil-desktop/dist/cli/index.js", "old cli");
  write_file(prefix / "lib/varnosil-desktop/only-old.txt", "gone after an update");
  return prefix;
}

// Runs tests/https-server.mjs under node, serving `root` with the given key and certificate, and
// learns its port from the first line the server prints.
class HttpsServer {
 public:
  HttpsServer(const fs::path& root, const fs::path& key, const fs::path& cert) {
    SpawnOptions o;
    o.program = "node";
    o.args = {std::string(VARNOSIL_SOURCE_DIR) + "/tests/https-server.mjs", root.string(), key.string(), cert.string()};
    o.in = Stdio::Pipe;  // closing it ends the server, also when this process dies
    o.out = Stdio::Pipe;
    o.err = Stdio::Inherit;
    // spawn_process is given a pipe for standard output so that the server's announcement line can
    // be read.
    auto child = spawn_process(o);
    if (!child) throw std::runtime_error("cannot start node");
    child_ = std::move(*child);
    std::string line;
    char c;
    pollfd pfd{child_.out.get(), POLLIN, 0};
    // One byte at a time, so nothing after the newline is taken from the pipe. Each byte may wait
    // up to 15 s; a poll timeout or error, or a read that does not return one byte (end of file),
    // throws.
    while (line.find('\n') == std::string::npos) {
      if (::poll(&pfd, 1, 15000) <= 0 || ::read(child_.out.get(), &c, 1) != 1) {
        throw std::runtime_error("the HTTPS server did not start");
      }
      line.push_back(c);
    }
    // The line must be JSON with an integer "port"; parse or at() throws otherwise, which ends
    // construction.
    port_ = Json::parse(line).at("port").get<int>();
  }
  // Closes the server's input first, then sends SIGTERM and reaps the child, so no zombie outlives
  // the fixture.
  ~HttpsServer() {
    child_.in.reset();
    ::kill(child_.pid, SIGTERM);
    (void)wait_blocking(child_.pid);
  }
  // Always the loopback IPv4 address, which the server certificates name in subjectAltName; `path`
  // is given without a leading slash.
  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
  }

 private:
  SpawnedChild child_;
  int port_ = 0;
};

// Certificates, keys and the two servers, made once per test process.
struct World {
  // Owns the temporary folder holding every generated key, certificate and published file; it is
  // removed when World is deleted.
  TempDir dir;
  // `www` is the document root both servers share; `ca` is the trusted authority's certificate,
  // handed to the updater as ca_file.
  fs::path www, ca;
  // `seckey` and `pubkey` are the release key pair that config_for trusts; `other_seckey` signs
  // with a key the updater does not know.
  fs::path seckey, pubkey, other_seckey;
  // Both servers serve the same `www`; only the authority behind their certificates differs.
  std::unique_ptr<HttpsServer> good;   // certificate from the trusted test authority
  std::unique_ptr<HttpsServer> rogue;  // certificate from another authority

  // The order matters: both authorities exist before the server certificates they sign, and the
  // servers start last because they read those certificate files.
  World() {
    www = dir / "www";
    fs::create_directories(www);
    const fs::path d = dir.path();
    auto make_ca = [&](const std::string& name) {
      // A self-signed P-256 certificate marked as a certificate authority allowed to sign
      // certificates, with its private key unencrypted.
      run_tool("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", (d / (name + ".key")).string(), "-out", (d / (name + ".pem")).string(), "-days",
                           "2", "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"});
    };
    auto make_server_cert = [&](const std::string& ca_name, const std::string& name) {
      run_tool("openssl",
               {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                (d / (name + ".key")).string(), "-out", (d / (name + ".csr")).string(), "-subj", "/CN=127.0.0.1"});
      // Rewritten on each call with the same content.
      write_file(d / "ext.cnf", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
      run_tool("openssl",
               {"x509", "-req", "-in", (d / (name + ".csr")).string(), "-CA", (d / (ca_name + ".pem")).string(),
                "-CAkey", (d / (ca_name + ".key")).string(), "-CAcreateserial", "-out", (d / (name + ".pem")).string(),
                "-days", "2", "-extfile", (d / "ext.cnf").string()});
    };
    make_ca("test-ca");
    make_ca("other-ca");
    make_server_cert("test-ca", "good");
    make_server_cert("other-ca", "rogue");
    ca = d / "test-ca.pem";
    seckey = d / "release.key";
    pubkey = d / "release.pub";
    other_seckey = d / "other.key";
    // -G generates a key pair and -W leaves the secret key without a password, so later signing
    // needs no prompt.
    run_tool("minisign", {"-G", "-W", "-p", pubkey.string(), "-s", seckey.string()});
    run_tool("minisign", {"-G", "-W", "-p", (d / "other.pub").string(), "-s", other_seckey.string()});
    good = std::make_unique<HttpsServer>(www, d / "good.key", d / "good.pem");
    rogue = std::make_unique<HttpsServer>(www, d / "rogue.key", d / "rogue.pem");
  }
};

// Created by Updater::SetUpTestSuite and deleted in TearDownTestSuite, so the helpers that use it
// (publish, config_for and every sign call with world's keys) are valid only inside Updater
// fixture tests; the other suites never touch it.
World* world = nullptr;

// The .minisig text of `file`, whose trusted comment names the release `version` as
// minisign's default comment names the file.
std::string sign(const fs::path& file, const fs::path& seckey, bool legacy = false,
                 const std::string& version = "0.54.0") {
  // minisign writes the signature beside the file; it is read and then removed so only the archive
  // remains there.
  const fs::path sig = file.string() + ".minisig";
  // The trusted comment is tab-separated, and its file field uses archive_name(version, kTarget),
  // so signing with version "0.52.0" yields a genuine signature that names another release's
  // archive.
  std::vector<std::string> args = {"-S", "-s", seckey.string(), "-m", file.string(), "-x", sig.string(), "-t",
                                   "timestamp:1797385055\tfile:" + archive_name(version, kTarget) + "\thashed"};
  // -l makes a legacy signature over the file itself instead of its hash.
  if (legacy) args.push_back("-l");
  run_tool("minisign", args);
  std::string text = read_file(sig);
  fs::remove(sig);
  return text;
}

// Replaces line `n` (from 0) of a signature's text.
std::string with_line(const std::string& sig, size_t n, const std::string& line) {
  std::vector<std::string> lines;
  std::stringstream ss(sig);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  lines.at(n) = line;
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// The signature line with the key id of another signature.
std::string relabelled(const std::string& sig, const std::string& id_from) {
  // Decodes the second line, the base64 signature.
  auto line_of = [](const std::string& s) {
    std::stringstream ss(s);
    std::string l;
    std::getline(ss, l);
    std::getline(ss, l);
    return *decode_base64(l);
  };
  std::string raw = line_of(sig);
  // In minisign's signature, 2 bytes of algorithm are followed by an 8-byte key id; those 8 bytes
  // are replaced by the other signature's, so the result claims that key while keeping its own
  // signature bytes.
  raw.replace(2, 8, line_of(id_from).substr(2, 8));
  return with_line(sig, 1, base64(raw));
}

struct FeedRelease {
  // `name` sets both published file names, name.tar.gz and name.json, in the shared `www`.
  explicit FeedRelease(std::string n = "") : name(std::move(n)) {}
  std::string name;
  std::string version = "0.54.0";
  // Put before the archive's file name in the manifest's URL; the server decides what such a path
  // does.
  std::string url_prefix;             // e.g. "truncated/"
  const HttpsServer* host = nullptr;  // serves the archive; the trusted one when null
};

// Puts the archive and its manifest on the server; returns the manifest's address.
std::string publish(const FeedRelease& r, const fs::path& archive, const std::string& sig) {
  // The archive is copied under its release name, replacing any earlier copy. The manifest is
  // always served by the trusted server, even when its archive URL points at `host`.
  fs::copy_file(archive, world->www / (r.name + ".tar.gz"), fs::copy_options::overwrite_existing);
  const HttpsServer& host = r.host ? *r.host : *world->good;
  Json manifest = {
      {"version", r.version},
      {"notes", "Faster start-up."},
      {"pub_date", "2026-11-02T10:00:00Z"},
      {"platforms", {{kTarget, {{"url", host.url(r.url_prefix + r.name + ".tar.gz")}, {"signature", base64(sig)}}}}}};
  // Tests share `www` within the process, so each one picks release names of its own.
  write_file(world->www / (r.name + ".json"), manifest.dump());
  return world->good->url(r.name + ".json");
}

UpdaterConfig config_for(std::vector<std::string> endpoints, const fs::path& prefix = {}) {
  // The public key is the base64 of the entire .pub file text. Version 0.53.0 makes the default
  // 0.54.0 release newer. Only the test authority is trusted, so the rogue server's certificate
  // fails.
  UpdaterConfig c;
  c.endpoints = std::move(endpoints);
  c.pubkey = base64(read_file(world->pubkey));
  c.current_version = "0.53.0";
  c.install_prefix = prefix;
  c.ca_file = world->ca;
  return c;
}

struct Reply {
  bool ok = false;
  Json value;
};

// Invokes a command and waits up to 30 s for its Resolver. A command the service does not handle
// yields "not handled". The promise is held through a shared_ptr copied into the resolver, so a
// late answer after a timeout still has a live promise. Each call gets a fresh backend unless one
// is passed in.
Reply call(Service& s, const std::string& cmd, Json args = Json::object(),
           std::shared_ptr<RecordingBackend> backend = RecordingBackend::make()) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  Resolver r([promise](bool ok, Json v) { promise->set_value({ok, std::move(v)}); });
  Invocation inv{cmd, std::move(args), "main", std::nullopt, AppHandle(backend), r};
  if (!s.invoke(inv)) return {false, "not handled"};
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "no answer"};
  return future.get();
}

// Strings come back bare and anything else as JSON text, so tests can search error text either
// way.
std::string text_of(const Reply& r) { return r.value.is_string() ? r.value.get<std::string>() : r.value.dump(); }

class Updater : public ::testing::Test {
 protected:
  // Both spellings of the no-proxy variable keep loopback requests away from any proxy in the
  // environment. World is built once and shared by every test of the fixture.
  static void SetUpTestSuite() {
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    world = new World();
  }
  static void TearDownTestSuite() {
    delete world;
    world = nullptr;
  }
};

}  // namespace

TEST(UpdaterVersions, PrecedenceFollowsSemanticVersioning) {
  // Each adjacent pair is checked both ways. The list covers numeric identifiers compared as
  // numbers (beta.2 before beta.11, 1.1.0 before 1.10.0), numeric before alphanumeric (alpha.1
  // before alpha.beta), and prereleases before their release.
  const char* ordered[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                           "1.0.0",      "1.0.1",        "1.1.0",         "1.10.0",
                           "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_semver(ordered[i]), b = parse_semver(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_semver(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_semver(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  // Build metadata takes no part in precedence.
  EXPECT_EQ(compare_semver(*parse_semver("1.2.3+build.5"), *parse_semver("1.2.3")), 0);
  // Refused: missing or extra parts, leading zeros in numbers and numeric prerelease identifiers,
  // empty prerelease or build parts, a "v" prefix, surrounding white space, a non-numeric part, an
  // empty identifier, and a 20-digit major version.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3+", " 1.2.3", "1.2.x",
                          "1.2.3-a..b", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

// The compiled-in settings must be active, with two endpoints ending in the paths below and a
// 152-character key, and they must parse into a config that leaves ca_file and install_prefix
// empty.
TEST(UpdaterSettings, CompiledInFeedAndKeyAreValid) {
  const auto ctx = config::build_generated_config({});
  const Json& s = ctx.plugin_settings.at("updater");
  EXPECT_EQ(s.at("active"), true);
  const Json& endpoints = s.at("endpoints");
  ASSERT_EQ(endpoints.size(), 2u);
  EXPECT_TRUE(endpoints[0].get<std::string>().ends_with("/latest/latest.json"));
  EXPECT_TRUE(endpoints[1].get<std::string>().ends_with("/releases/latest/download/latest.json"));
  EXPECT_EQ(s.at("pubkey").get<std::string>().size(), 152u);
  auto cfg = config_from_settings(s, ctx.version);
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_EQ(cfg->endpoints[0], endpoints[0]);
  EXPECT_TRUE(cfg->ca_file.empty() && cfg->install_prefix.empty());
}

TEST(UpdaterSettings, InvalidEndpointsOrKeysAreRefusedAndStopTheProcess) {
  const auto ctx = config::build_generated_config({});
  const Json good = ctx.plugin_settings.at("updater");
  // The decoded .pub text; dropping everything up to its first newline removes the comment line
  // and leaves the key alone.
  const std::string key_text = *decode_base64(good.at("pubkey").get<std::string>());
  auto with = [&](const char* k, Json v) {
    Json s = good;
    s[k] = std::move(v);
    return s;
  };
  // Each case breaks one rule: an empty list, plain http, one non-https endpoint among good ones,
  // an https URL without a host, a non-string element, a string instead of a list, a key that is
  // not base64, base64 of text that is not a key, a key without its comment line, a number as key,
  // and settings that are not an object.
  const Json cases[] = {
      with("endpoints", Json::array()),
      with("endpoints", {"http://updates.varnosil.dev/latest/latest.json"}),
      with("endpoints", {"https://updates.varnosil.dev/latest/latest.json", "ftp://x/latest.json"}),
      with("endpoints", {"https:///latest.json"}),
      with("endpoints", {42}),
      with("endpoints", "https://updates.varnosil.dev/latest/latest.json"),
      with("pubkey", "not base64!"),
      with("pubkey", base64("untrusted comment: x\nnot a key\n")),
      with("pubkey", base64(key_text.substr(key_text.find('\n') + 1))),
      with("pubkey", 7),
      Json::array(),
  };
  for (const auto& s : cases) EXPECT_FALSE(config_from_settings(s, ctx.version)) << s.dump();

  // The threadsafe style re-executes the test binary for the death test instead of forking a
  // process that may already run threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UpdaterConfig bad;
  bad.endpoints = {"http://updates.varnosil.dev/latest/latest.json"};
  bad.pubkey = good.at("pubkey").get<std::string>();
  bad.current_version = "0.53.0";
  // make_updater must end the process, printing this message, when given an http endpoint.
  EXPECT_DEATH(platform::plugins::make_updater(bad), "invalid updater settings");
}

// Every bad first endpoint must be passed over and the good second one used. The decoy is
// published at 0.99.0, so taking the rogue server or following the http redirect would show up as
// 0.99.0 instead of 0.54.0.
TEST_F(Updater, CheckMovesOnToTheSecondEndpointWhenTheFirstFails) {
  TempDir dir;
  write_tar_gz(dir / "a.tar.gz", release_entries());
  const std::string sig = sign(dir / "a.tar.gz", world->seckey);
  const std::string good = publish(FeedRelease("fallback"), dir / "a.tar.gz", sig);
  // Offered only where it must not be taken.
  FeedRelease decoy("decoy");
  decoy.version = "0.99.0";
  publish(decoy, dir / "a.tar.gz", sig);
  // Truncated JSON, a manifest without a version, and one with a version but no entry for this
  // platform.
  write_file(world->www / "garbage.json", "{\"version\": ");
  write_file(world->www / "noversion.json", R"({"platforms": {}})");
  write_file(world->www / "noentry.json", R"({"version": "0.60.0", "platforms": {"windows-x86_64": {}}})");
  const std::string first_endpoints[] = {
      world->good->url("status/500"),
      world->good->url("status/404"),
      world->good->url("garbage.json"),
      world->good->url("noversion.json"),
      world->good->url("noentry.json"),
      world->rogue->url("decoy.json"),               // certificate from an authority we do not trust
      world->good->url("redirect-http/decoy.json"),  // redirects to plain http
      "https://127.0.0.1:1/latest.json",             // nothing listens
  };
  for (const auto& first : first_endpoints) {
    auto svc = make_service(config_for({first, good}));
    Reply r = call(*svc, "check");
    ASSERT_TRUE(r.ok) << first << ": " << text_of(r);
    // The manifest's notes come back as "body" and pub_date as "date", together with the current
    // version.
    EXPECT_EQ(r.value, (Json{{"version", "0.54.0"},
                             {"currentVersion", "0.53.0"},
                             {"body", "Faster start-up."},
                             {"date", "2026-11-02T10:00:00Z"}}))
        << first;
  }
  // An https redirect is followed.
  auto svc = make_service(config_for({world->good->url("redirect/fallback.json")}));
  // The same file reached through an https redirect must be found.
  EXPECT_TRUE(call(*svc, "check").ok);
}

// When every endpoint fails, the error must name each endpoint's URL and the 503 status of the
// first.
TEST_F(Updater, CheckFailsWhenNoEndpointAnswersWithAManifest) {
  TempDir dir;
  write_tar_gz(dir / "a.tar.gz", release_entries());
  publish(FeedRelease("unreachable"), dir / "a.tar.gz", sign(dir / "a.tar.gz", world->seckey));
  // The second one is a good manifest behind a certificate we do not trust.
  const std::string a = world->good->url("status/503"), b = world->rogue->url("unreachable.json");
  auto svc = make_service(config_for({a, b}));
  Reply r = call(*svc, "check");
  ASSERT_FALSE(r.ok);
  const std::string err = text_of(r);
  EXPECT_NE(err.find(a), std::string::npos) << err;
  EXPECT_NE(err.find(b), std::string::npos) << err;
  EXPECT_NE(err.find("503"), std::string::npos) << err;
}

TEST_F(Updater, OnlyANewerVersionIsOffered) {
  TempDir dir;
  write_tar_gz(dir / "a.tar.gz", release_entries());
  const std::string sig = sign(dir / "a.tar.gz", world->seckey);
  // Equal, older, a prerelease of the current version, the current version with build metadata
  // (equal precedence) and 0.9.0 (9 < 53 as numbers) are not offered; 0.100.0 is newer because 100
  // > 54 as numbers.
  const std::pair<const char*, bool> cases[] = {
      {"0.53.0", false}, {"0.52.9", false},       {"0.53.0-rc.1", false}, {"0.53.0+build.9", false}, {"0.9.0", false},
      {"0.53.1", true},  {"0.54.0-beta.1", true}, {"1.0.0", true},        {"0.100.0", true},
  };
  for (const auto& [version, newer] : cases) {
    // A distinct release name per version, since all of them share `www`.
    FeedRelease rel("v-" + std::string(version));
    rel.version = version;
    auto svc = make_service(config_for({publish(rel, dir / "a.tar.gz", sig)}));
    Reply r = call(*svc, "check");
    ASSERT_TRUE(r.ok) << version << ": " << text_of(r);
    if (newer) {
      EXPECT_EQ(r.value.value("version", ""), version);
    } else {
      // Nothing newer gives a null answer, not an error.
      EXPECT_TRUE(r.value.is_null()) << version << ": " << r.value.dump();
      // Nothing offered, nothing to install.
      EXPECT_FALSE(call(*svc, "download_and_install", {{"onEvent", kEvent}}).ok);
    }
  }
}

TEST_F(Updater, AVerifiedArchiveIsInstalledWithProgressSummingToItsSize) {
  struct Case {
    const char* name;
    bool legacy_signature;  // the file itself is signed, not its hash
    bool with_resources;
  };
  // Three archives: signed over the hash, signed as a whole (legacy), and one carrying only the
  // executable.
  for (const Case c : {Case{"prehashed", false, true}, Case{"legacy", true, true}, Case{"exe-only", false, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path prefix = make_install(dir);
    auto entries = release_entries();
    // Keeps the two folders and the executable, so the old resources must stay.
    if (!c.with_resources) entries.resize(3);
    write_tar_gz(dir / "a.tar.gz", entries);
    // The compressed archive's size: both the Started event's contentLength and the sum of the
    // Progress chunks must equal it.
    const auto size = fs::file_size(dir / "a.tar.gz");
    auto svc = make_service(config_for({publish(FeedRelease(std::string("ok-") + c.name), dir / "a.tar.gz",
                                                sign(dir / "a.tar.gz", world->seckey, c.legacy_signature))},
                                       prefix));
    ASSERT_TRUE(call(*svc, "check").ok);

    // The download goes to a private folder of its own, gone afterwards.
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    ScopedEnv tmpdir("TMPDIR", tmp.string());
    auto backend = RecordingBackend::make();
    std::string private_folder;
    // Runs on the emitting thread while the download is under way, at the first Progress event
    // only. It records the folder found in TMPDIR with its permission bits in decimal, so
    // owner-only 0700 reads 448.
    backend->set_hook([&](const varnosil::testing::RecordedEvent& e) {
      if (!private_folder.empty() || e.payload.value("event", "") != "Progress") return;
      for (auto& f : fs::directory_iterator(tmp)) {
        private_folder =
            f.path().filename().string() + " " + std::to_string(static_cast<unsigned>(f.status().permissions()) & 0777);
      }
    });
    Reply r = call(*svc, "download_and_install", {{"onEvent", kEvent}}, backend);
    ASSERT_TRUE(r.ok) << text_of(r);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_TRUE(private_folder.starts_with("varnosil-update-") && private_folder.ends_with(" 448")) << private_folder;
    // The private folder is gone once the install returns.
    EXPECT_TRUE(fs::is_empty(tmp));

    auto events = backend->named(kEvent);
    ASSERT_GE(events.size(), 4u);  // Started, several Progress, Finished
    EXPECT_EQ(events.front().payload, (Json{{"event", "Started"}, {"data", {{"contentLength", size}}}}));
    EXPECT_EQ(events.back().payload, (Json{{"event", "Finished"}}));
    uint64_t sum = 0;
    // Every event between the first and the last must be Progress.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      ASSERT_EQ(events[i].payload.value("event", ""), "Progress");
      sum += events[i].payload.at("data").at("chunkLength").get<uint64_t>();
    }
    EXPECT_EQ(sum, size);

    // entries[2] is the executable in release_entries.
    EXPECT_EQ(read_file(prefix / "bin/varnosil"), entries[2].content);
    EXPECT_EQ(fs::status(prefix / "bin/varnosil").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    if (c.with_resources) {
      EXPECT_EQ(read_file(prefix / "lib/varnosil-desktop/node"), "new node");
      EXPECT_EQ(read_file(prefix / "lib/varnosil-desktop/dist/cli/index.js"), "new cli");
      EXPECT_FALSE(fs::exists(prefix / "lib/varnosil-desktop/only-old.txt"));
    } else {
      EXPECT_EQ(read_file(prefix / "lib/varnosil-desktop/node"), "old node");
    }
    // Nothing staged is left beside the installed files.
    for (const char* d : {"bin", "lib"}) {
      // No hidden staging names, such as a leading dot, may remain in bin or lib.
      for (auto& f : fs::directory_iterator(prefix / d)) EXPECT_NE(f.path().filename().string()[0], '.') << f.path();
    }
    // The offer is used up.
    EXPECT_FALSE(call(*svc, "download_and_install", {{"onEvent", kEvent}}).ok);
  }
}

// Each case publishes a release whose check succeeds, then expects download_and_install to fail
// with `error` in its text and the installed tree to match its earlier snapshot exactly.
TEST_F(Updater, RefusedDownloadsLeaveTheInstalledFilesUntouched) {
  TempDir dir;
  const fs::path archive = dir / "a.tar.gz";
  write_tar_gz(archive, release_entries());
  write_tar_gz(dir / "b.tar.gz", {file("varnosil-desktop/bin/varnosil", "other build", 0755)});
  const std::string sig = sign(archive, world->seckey);
  const std::string other_key_sig = sign(archive, world->other_seckey);

  auto signed_archive = [&](const std::string& name, std::vector<Entry> entries) {
    const fs::path p = dir / (name + ".tar.gz");
    write_tar_gz(p, entries);
    return std::pair{p, sign(p, world->seckey)};
  };
  auto with_extra = [](Entry extra) {
    auto e = release_entries();
    e.push_back(std::move(extra));
    return e;
  };

  struct Case {
    std::string name;
    fs::path archive;
    std::string sig;
    std::string error;  // part of the rejection
    FeedRelease release{};
    // A default UpdaterConfig's limit, so only the oversized cases lower it.
    uint64_t max_download = UpdaterConfig{}.max_download_bytes;
  };
  std::vector<Case> cases = {
      {"other-file", archive, sign(dir / "b.tar.gz", world->seckey), "does not match the downloaded file"},
      {"other-key", archive, other_key_sig, "another key"},
      // Another key's signature under our key's id: the key id alone does not admit it.
      {"relabelled", archive, relabelled(other_key_sig, sig), "does not match the downloaded file"},
      // Our signature under another key's id.
      {"wrong-key-id", archive, relabelled(sig, other_key_sig), "another key"},
      {"edited-comment", archive, with_line(sig, 2, "trusted comment: varnosil release 9.9.9"),
       "trusted comment does not verify"},
      {"not-a-signature", archive, "hello\n", "signature verification failed"},
  };
  // A genuine older release offered as the newer one.
  cases.push_back({"replayed-older", archive, sign(archive, world->seckey, false, "0.52.0"),
                   "the trusted comment does not name " + archive_name("0.54.0", kTarget)});
  // One byte less than the archive, so the limit is exceeded by exactly one byte, whether the size
  // is announced or not.
  const uint64_t too_small = fs::file_size(archive) - 1;
  const std::string too_large = "download failed: the answer is larger than " + std::to_string(too_small) + " bytes";
  cases.push_back({"oversized", archive, sig, too_large, FeedRelease(), too_small});
  cases.push_back({"oversized-unannounced", archive, sig, too_large, FeedRelease(), too_small});
  cases.back().release.url_prefix = "unannounced/";
  cases.push_back({"truncated", archive, sig, "download failed"});
  cases.back().release.url_prefix = "truncated/";
  cases.push_back({"untrusted-host", archive, sig, "download failed"});
  cases.back().release.host = world->rogue.get();
  cases.push_back({"http-redirect", archive, sig, "download failed"});
  cases.back().release.url_prefix = "redirect-http/";
  // Signed by our key, so only the unpacking stands in the way.
  const std::tuple<const char*, Entry, const char*> bad_entries[] = {
      {"dotdot", file("varnosil-desktop/lib/varnosil-desktop/../../../escape", "x"),
       "has an absolute name or a \"..\" component"},
      {"absolute", file("/tmp/varnosil-desktop-escape", "x"), "has an absolute name or a \"..\" component"},
      {"symlink", special("varnosil-desktop/lib/varnosil-desktop/link", AE_IFLNK, "/etc"), "is a link"},
      {"hardlink",
       special("varnosil-desktop/lib/varnosil-desktop/hard", AE_IFREG, "varnosil-desktop/bin/varnosil", true),
       "is a link"},
      {"fifo", special("varnosil-desktop/lib/varnosil-desktop/fifo", AE_IFIFO), "is not a regular file or folder"},
      {"device", special("varnosil-desktop/lib/varnosil-desktop/dev", AE_IFCHR), "is not a regular file or folder"},
      {"outside-layout", file("varnosil-desktop/etc/config", "x"), "is outside the expected layout"},
      {"repeated", file("varnosil-desktop/bin/varnosil", "second copy", 0755), "appears more than once"},
  };
  // Each bad entry is added to the normal release and signed with the trusted key; the expected
  // message quotes the entry's name.
  for (const auto& [name, entry, error] : bad_entries) {
    auto [p, s] = signed_archive(name, with_extra(entry));
    cases.push_back({name, p, s, std::string("invalid update archive: entry \"") + entry.name + "\" " + error});
  }
  {
    // An archive with resources but no executable.
    auto [p, s] = signed_archive("no-exe", {file("varnosil-desktop/lib/varnosil-desktop/node", "n", 0755)});
    cases.push_back({"no-exe", p, s, "invalid update archive: the archive has no varnosil-desktop/bin/varnosil"});
  }

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir install_dir;
    const fs::path prefix = make_install(install_dir);
    const auto before = snapshot(install_dir.path());
    // A unique release name per case, since `www` is shared.
    c.release.name = "refused-" + c.name;
    auto config = config_for({publish(c.release, c.archive, c.sig)}, prefix);
    config.max_download_bytes = c.max_download;
    auto svc = make_service(config);
    ASSERT_TRUE(call(*svc, "check").ok);
    Reply r = call(*svc, "download_and_install", {{"onEvent", kEvent}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(text_of(r).find(c.error), std::string::npos) << text_of(r);
    EXPECT_EQ(snapshot(install_dir.path()), before);
  }
  // The absolute-name entry must not have been written outside the install.
  EXPECT_FALSE(fs::exists("/tmp/varnosil-desktop-escape"));
}

TEST_F(Updater, DownloadAndInstallNeedsAnEventNameAndAnOffer) {
  TempDir dir;
  write_tar_gz(dir / "a.tar.gz", release_entries());
  auto svc = make_service(config_for(
      {publish(FeedRelease("args"), dir / "a.tar.gz", sign(dir / "a.tar.gz", world->seckey))}, make_install(dir)));
  // Before a check there is no offer, and the error says so.
  EXPECT_NE(text_of(call(*svc, "download_and_install", {{"onEvent", kEvent}})).find("check for an update first"),
            std::string::npos);
  ASSERT_TRUE(call(*svc, "check").ok);
  // A missing `onEvent`, a number, a name outside the updater's events, and the bare prefix are
  // each refused with a message naming `onEvent`.
  for (const Json& args :
       {Json::object(), Json{{"onEvent", 3}}, Json{{"onEvent", "rpc:exit"}}, Json{{"onEvent", "updater://"}}}) {
    Reply r = call(*svc, "download_and_install", args);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(text_of(r).find("`onEvent`"), std::string::npos) << text_of(r);
  }
  // "download" is not a command of the service, so invoke does not take it.
  EXPECT_EQ(text_of(call(*svc, "download")), "not handled");
  EXPECT_EQ(read_file(dir / "install/bin/varnosil"), "old executable");
}

// Calls install_update directly. A folder in the executable's place makes its final rename fail;
// whether resources existed before or were being added, the install tree must end as it began.
TEST(UpdaterInstall, AFailedExecutableReplacementPutsTheResourcesBack) {
  for (bool had_resources : {true, false}) {
    SCOPED_TRACE(had_resources ? "resources replaced" : "resources added");
    TempDir dir;
    const fs::path prefix = dir / "install";
    // A folder where the executable should be: the final rename fails.
    write_file(prefix / "bin/varnosil/stuck", "x");
    if (had_resources) write_file(prefix / "lib/varnosil-desktop/node", "old node");
    write_file(dir / "new/bin/varnosil", "new executable");
    write_file(dir / "new/lib/varnosil-desktop/node", "new node");
    const auto before = snapshot(dir / "install");
    auto st = install_update(dir / "new", install_target_in(prefix));
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().find("cannot replace the executable"), std::string::npos) << st.error();
    EXPECT_EQ(snapshot(dir / "install"), before);
  }
}

TEST(UpdaterInstall, TheApplicationsFilesFollowTheExecutablesBinFolder) {
  // The resource folder is lib/varnosil-desktop beside the bin folder that holds the executable.
  auto t = install_target_for("/opt/varnosil/bin/varnosil");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->executable, "/opt/varnosil/bin/varnosil");
  EXPECT_EQ(t->resource_dir, "/opt/varnosil/lib/varnosil-desktop");
  // An executable outside a bin folder, or an empty path, gives no install target.
  EXPECT_FALSE(install_target_for("/work/build/native/varnosil"));
  EXPECT_FALSE(install_target_for(""));
}

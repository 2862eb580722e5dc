/*
 * Parses semantic versions, orders them and reads the update manifest against the running version.
 * parse_semver strips the build part, then the pre-release part, then checks the three numeric
 * fields. read_manifest validates the JSON and uses compare_semver to decide whether there is an
 * offer; only then does it require the platform entry and decode its signature.
 */
#include "updater_manifest.hpp"

#include <charconv>

#include "updater_minisign.hpp"

namespace varnosil::platform::updater {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Leading zeros such as "01" are rejected, and from_chars fails on values beyond uint64_t, such as
// a 21-digit field.
std::optional<uint64_t> numeric_part(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Build identifiers may keep leading zeros such as "001", but numeric pre-release identifiers may
// not.
bool valid_identifier(std::string_view s, bool pre_release) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  // Numeric pre-release identifiers have no leading zeros.
  return !(pre_release && is_digits(s) && s.size() > 1 && s[0] == '0');
}

// Empty pieces are kept: "1..2" gives "1", "" and "2", so the validators see the empty identifier
// and reject it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (true) {
    size_t j = s.find(sep, i);
    out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

std::optional<std::string> optional_string(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  std::string_view core = text;
  // The build part is cut off first because it may contain '-': in "1.0.0+build-7" that dash would
  // otherwise start a pre-release.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split(core.substr(plus + 1), '.')) {
      if (!valid_identifier(id, false)) return std::nullopt;
    }
    core = core.substr(0, plus);
  }
  SemVer v;
  // Only the first '-' splits; later dashes belong to identifiers, so "1.0.0-rc-1" has the single
  // identifier "rc-1".
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!valid_identifier(id, true)) return std::nullopt;
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  auto major = numeric_part(parts[0]), minor = numeric_part(parts[1]), patch = numeric_part(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  auto cmp = [](uint64_t x, uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const std::string &x = a.pre[i], &y = b.pre[i];
    bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // Same length without leading zeros compares like the numbers.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (xn != yn) {
      // Numeric identifiers rank below alphanumeric ones, so "1" < "alpha".
      return xn ? -1 : 1;
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // When one list is a prefix of the other, the longer list ranks higher, so "alpha" < "alpha.1".
  return cmp(a.pre.size(), b.pre.size());
}

Result<Offer> read_manifest(std::string_view body, const SemVer& current, std::string_view target) {
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
  Json m = Json::parse(body, nullptr, false);
  if (m.is_discarded()) return fail(std::string("the manifest is not valid JSON"));
  if (!m.is_object()) return fail(std::string("the manifest is not a JSON object"));
  auto version = optional_string(m, "version");
  if (!version) return fail(std::string("the manifest has no version"));
  auto semver = parse_semver(*version);
  if (!semver) return fail("the manifest's version is not a semantic version: " + *version);
  auto platforms = m.find("platforms");
  if (platforms == m.end() || !platforms->is_object()) return fail(std::string("the manifest has no platforms"));
  // Version and platforms are checked even when there is no offer. An equal or older version
  // returns an empty Offer without looking up `target`.
  if (compare_semver(*semver, current) <= 0) return Offer{};

  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object()) {
    return fail("the manifest has no entry for " + std::string(target));
  }
  auto url = optional_string(*entry, "url");
  if (!url || !url->starts_with("https://")) {
    return fail("the manifest's " + std::string(target) + " entry has no https url");
  }
  auto sig = optional_string(*entry, "signature");
  // The Release stores the decoded signature text, not the Base64 from the manifest.
  std::optional<std::string> sig_text = sig ? decode_base64(*sig) : std::nullopt;
  if (!sig_text) return fail("the manifest's " + std::string(target) + " entry has no Base64 signature");

  Release r;
  r.version = *version;
  r.notes = optional_string(m, "notes");
  r.pub_date = optional_string(m, "pub_date");
  r.url = *url;
  r.signature = std::move(*sig_text);
  return Offer{std::move(r)};
}

}  // namespace varnosil::platform::updater

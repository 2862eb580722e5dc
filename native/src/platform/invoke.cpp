/*
 * Settles each page invocation at most once and unpacks invocation request bodies. Every copy of a
 * Resolver shares one State. The first of resolve, reject or claim flips the atomic done flag, and
 * only that caller reaches the sink. When the last copy goes away unanswered, the State destructor
 * rejects through the sink. answer_off_main gives a copy to a detached thread, which turns the
 * work's Status or its exception into the answer. unpack_invocation_body splits the JSON header
 * from the buffer bytes, checks that the sizes account for every byte, and swaps each {"body": i}
 * placeholder for buffer i.
 */
#include "invoke.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include "utf8.hpp"

namespace varnosil::platform {

struct Resolver::State {
  Sink sink;
  std::atomic<bool> done{false};
  ~State() {
    // An invocation nobody answered still settles its Promise.
    if (!done.exchange(true) && sink) sink(false, Json("invocation dropped without an answer"));
  }
};

// The sink is moved in after State is made. The State lives until the last Resolver copy holding
// the shared_ptr is destroyed.
Resolver::Resolver(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Resolver::resolve(Json value) const {
  // exchange returns the previous flag, so when two threads race, only the one that sees false
  // calls the sink.
  if (!state_->done.exchange(true)) state_->sink(true, std::move(value));
}

void Resolver::reject(std::string error) const {
  if (!state_->done.exchange(true)) state_->sink(false, Json(std::move(error)));
}

bool Resolver::answered() const { return state_->done.load(); }

bool Resolver::claim() const { return !state_->done.exchange(true); }

void answer_off_main(Resolver resolver, std::function<Status()> work) {
  // The lambda holds its own Resolver copy, which keeps State alive until the thread has answered.
  std::thread([resolver = std::move(resolver), work = std::move(work)] {
    try {
      Status s = work();
      // A Status that tests true answers null; otherwise its error text rejects.
      if (s) {
        resolver.resolve(nullptr);
      } else {
        resolver.reject(s.error());
      }
    } catch (const std::exception& e) {
      resolver.reject(e.what());
    }
  }).detach();
}

namespace {

void attach_buffers(Json& v, const std::vector<std::string_view>& buffers) {
  if (v.is_object()) {
    auto it = v.find("body");
    // Only an object with exactly one key, body, holding an unsigned index below the buffer count
    // is a placeholder. {"body": 0, "x": 1} or an index out of range stays JSON and is searched
    // further.
    if (v.size() == 1 && it != v.end() && it->is_number_unsigned() && it->get<uint64_t>() < buffers.size()) {
      auto b = buffers[it->get<uint64_t>()];
      // The placeholder is replaced in place by a copy of the buffer's bytes, so the same index
      // may appear at several places.
      v = Json::binary(std::vector<uint8_t>(b.begin(), b.end()));
      return;
    }
    for (auto& [_, item] : v.items()) attach_buffers(item, buffers);
  } else if (v.is_array()) {
    for (auto& item : v) attach_buffers(item, buffers);
  }
}

}  // namespace

std::optional<Json> unpack_invocation_body(std::string_view body) {
  auto nl = body.find('\n');
  // The header is everything before the first newline; a body with no newline is malformed.
  if (nl == std::string_view::npos) return std::nullopt;
  // Half a surrogate pair reads as U+FFFD, as on the message path.
  Json msg = Json::parse(json_replace_lone_surrogates(body.substr(0, nl)), nullptr, false);
  // Parsing without exceptions yields a discarded value on bad text, which fails this object test.
  if (!msg.is_object()) return std::nullopt;
  auto sizes = msg.find("sizes");
  if (sizes == msg.end() || !sizes->is_array()) return std::nullopt;
  std::string_view rest = body.substr(nl + 1);
  std::vector<std::string_view> buffers;
  for (const auto& n : *sizes) {
    // Buffers are cut in order from the bytes after the header: sizes [3, 2] over "abcde" give
    // "abc" and "de". A size larger than what is left, or an entry that is not an unsigned
    // integer, makes the body malformed.
    if (!n.is_number_unsigned() || n.get<uint64_t>() > rest.size()) return std::nullopt;
    buffers.push_back(rest.substr(0, n.get<uint64_t>()));
    rest.remove_prefix(buffers.back().size());
  }
  // Leftover bytes also reject the body, so the sizes must add up to exactly the length of the
  // tail.
  if (!rest.empty()) return std::nullopt;
  msg.erase(sizes);
  auto args = msg.find("args");
  // Only args is searched for placeholders; other header keys come back as they were.
  if (args != msg.end()) attach_buffers(*args, buffers);
  return msg;
}

std::string command_not_found(std::string_view cmd) { return "command " + std::string(cmd) + " not found"; }

// For example, ("open", "title", "x") gives "invalid args `title` for command `open`: x".
std::string invalid_argument(std::string_view cmd, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(cmd) + "`: " + std::string(reason);
}

std::string not_allowed(std::string_view cmd) { return std::string(cmd) + " not allowed"; }

}  // namespace varnosil::platform

/*
 * Builds the JSON text of events queued for the page and joins that text into chunks. event_item
 * dumps any payload with invalid UTF-8 replaced. line_event_item passes a line through unchanged
 * when RecordCheck, a strict recursive-descent scanner, and a UTF-8 check accept it as one typed
 * object, and otherwise wraps it as {"data": line}. take_event_chunk removes the oldest items from
 * the deque and groups consecutive items of one name into runs.
 */
#include "event_item.hpp"

#include <utility>

#include "app_handle.hpp"
#include "utf8.hpp"

namespace varnosil::platform {

namespace {

// A recursive-descent check of one JSON value; `depth` counts open objects and arrays.
class RecordCheck {
 public:
  explicit RecordCheck(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Only a top-level object qualifies, and the whole input must be consumed, with nothing after it
  // but whitespace.
  bool record() {
    skip_ws();
    if (p_ == end_ || *p_ != '{') return false;
    bool typed = false;
    // The top object is at depth 1, and only it receives the typed flag, so nested "type" members
    // do not count.
    if (!object(1, &typed)) return false;
    skip_ws();
    return p_ == end_ && typed;
  }

 private:
  void skip_ws() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool eat(char c) {
    skip_ws();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  // At the opening bracket: elements, each read by `each`, separated by commas, up to `close`.
  template <class Each>
  bool elements(char close, Each each) {
    ++p_;
    skip_ws();
    // An empty container is accepted at once; a trailing comma fails because each() is called
    // again and meets the closing bracket.
    if (p_ != end_ && *p_ == close) {
      ++p_;
      return true;
    }
    for (;;) {
      if (!each()) return false;
      skip_ws();
      if (p_ == end_) return false;
      if (*p_ == close) {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
    }
  }

  // At '{'. With `typed`, the top level: records whether the last "type" member is a string.
  bool object(int depth, bool* typed) {
    // Nesting past kMaxRecordDepth fails the check instead of recursing further: 256 levels pass,
    // 257 fail.
    if (depth > kMaxRecordDepth) return false;
    return elements('}', [&] {
      skip_ws();
      if (p_ == end_ || *p_ != '"') return false;
      const char* key = p_ + 1;
      bool escaped = false;
      if (!string(&escaped)) return false;
      std::string_view name(key, static_cast<std::size_t>(p_ - 1 - key));
      // A key with escapes could spell "type": refused rather than decoded.
      if (typed && escaped) return false;
      if (!eat(':')) return false;
      skip_ws();
      // Each "type" member overwrites the flag, so {"type":"a","type":1} ends up untyped.
      if (typed && name == "type") *typed = p_ != end_ && *p_ == '"';
      return value(depth);
    });
  }

  bool array(int depth) {
    if (depth > kMaxRecordDepth) return false;
    return elements(']', [&] { return value(depth); });
  }

  // Any value at the nesting `depth` of its container.
  bool value(int depth) {
    skip_ws();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(depth + 1, nullptr);
      case '[':
        return array(depth + 1);
      case '"': {
        bool escaped = false;
        return string(&escaped);
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  static bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // At '"'; leaves p_ after the closing quote. Bytes from 0x80 are left to the UTF-8 check.
  bool string(bool* escaped) {
    ++p_;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      // Raw control bytes below 0x20 must be escaped in JSON, so one inside a string fails the
      // check.
      if (c < 0x20) return false;
      if (c != '\\') {
        ++p_;
        continue;
      }
      *escaped = true;
      if (++p_ == end_) return false;
      switch (*p_) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          ++p_;
          break;
        case 'u':
          // Any four hex digits: a lone surrogate half is valid JSON text.
          if (end_ - p_ < 5 || !hex(p_[1]) || !hex(p_[2]) || !hex(p_[3]) || !hex(p_[4])) return false;
          p_ += 5;
          break;
        default:
          return false;
      }
    }
    return false;
  }

  bool number() {
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    // A leading 0 takes no more digits, so for "01" p_ stops at the 1 and the caller's separator
    // check fails.
    if (*p_ == '0') {
      ++p_;
    } else if (digit(*p_)) {
      while (p_ != end_ && digit(*p_)) ++p_;
    } else {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      // A fraction or exponent needs at least one digit, so "1." and "1e" fail.
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    return true;
  }

  const char* p_;
  const char* end_;
};

// The name is dumped as a JSON string literal, quotes and escapes included, so it can go into a
// chunk as is.
std::string name_text(std::string_view event) { return Json(std::string(event)).dump(); }

}  // namespace

EventItem event_item(std::string_view event, const Json& payload) {
  // Indent -1 gives compact text; the replace handler substitutes invalid UTF-8 instead of
  // throwing.
  return {name_text(event), payload.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)};
}

// The structural check runs first; the UTF-8 check then covers the bytes from 0x80 that the
// scanner let through.
bool is_record_text(std::string_view line) { return RecordCheck(line).record() && utf8_is_valid(line); }

EventItem line_event_item(std::string_view event, std::string line) {
  // A record line goes raw as its own payload; it is moved, not serialized again.
  if (is_record_text(line)) return {name_text(event), std::move(line)};
  return event_item(event, line_payload(std::move(line)));
}

std::string take_event_chunk(std::deque<EventItem>& items, std::size_t max_items, std::size_t max_bytes) {
  std::string chunk;
  if (items.empty()) return chunk;
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (const auto& item : items) {
    // The first item is always taken, even when it alone exceeds max_bytes, so an oversized
    // payload cannot stall the queue; max_items 1 with max_bytes 0 takes exactly one item.
    if (count == max_items || (count > 0 && bytes + item.payload.size() > max_bytes)) break;
    bytes += item.payload.size();
    ++count;
  }
  // The reserve uses the first item's name length plus three separator bytes per item, an estimate
  // since later names may differ.
  chunk.reserve(bytes + count * (items.front().name.size() + 3) + 2);
  chunk.push_back('[');
  std::string run;  // the name of the run being written
  for (std::size_t i = 0; i < count; ++i) {
    EventItem& item = items.front();
    // A new run starts when the name changes: names a, a, b give [[a,p1,p2],[b,p3]].
    if (i == 0 || item.name != run) {
      if (i > 0) chunk += "],";
      chunk.push_back('[');
      chunk += item.name;
      // The name is moved out because its item is popped just below; run keeps it only for the
      // comparisons.
      run = std::move(item.name);
    }
    chunk.push_back(',');
    chunk += item.payload;
    items.pop_front();
  }
  chunk += "]]";
  return chunk;
}

}  // namespace varnosil::platform

#include "event_item.hpp"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app_handle.hpp"
#include "utf8.hpp"

namespace varnosil::platform {

namespace {

// What the check saw of one top-level member: how often its key came, where its value lies
// and whether that value is a string written without escapes.
struct Member {
  int count = 0;
  std::string_view value;
  bool plain_string = false;
};

// The top-level members that decide whether a line's streamed text may join another's.
struct TopMembers {
  Member type, tab, turn, channel, text;

  Member* of(std::string_view key) {
    if (key == "type") return &type;
    if (key == "tabId") return &tab;
    if (key == "turn") return &turn;
    if (key == "channel") return &channel;
    if (key == "text") return &text;
    return nullptr;
  }
};

// A recursive-descent check of one JSON value; `depth` counts open objects and arrays.
class RecordCheck {
 public:
  explicit RecordCheck(std::string_view text, TopMembers* top = nullptr)
      : p_(text.data()), end_(text.data() + text.size()), top_(top) {}

  bool record() {
    skip_ws();
    if (p_ == end_ || *p_ != '{') return false;
    bool typed = false;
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
      if (typed && name == "type") *typed = p_ != end_ && *p_ == '"';
      Member* member = typed && top_ ? top_->of(name) : nullptr;
      const char* begin = p_;
      bool value_escaped = false;
      const bool is_string = p_ != end_ && *p_ == '"';
      if (!(is_string ? string(&value_escaped) : value(depth))) return false;
      if (member) {
        ++member->count;
        member->value = std::string_view(begin, static_cast<std::size_t>(p_ - begin));
        member->plain_string = is_string && !value_escaped;
      }
      return true;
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
    if (*p_ == '0') {
      ++p_;
    } else if (digit(*p_)) {
      while (p_ != end_ && digit(*p_)) ++p_;
    } else {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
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
  TopMembers* top_;
};

std::string name_text(std::string_view event) { return Json(std::string(event)).dump(); }

// Written as an integer the page reads exactly: at most 15 digits, no fraction or exponent.
bool plain_integer(std::string_view v) {
  if (!v.empty() && v.front() == '-') v.remove_prefix(1);
  if (v.empty() || v.size() > 15 || (v.size() > 1 && v.front() == '0')) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  return true;
}

// The contents of a plain string member, without its quotes.
std::string_view inside(const Member& m) { return m.value.substr(1, m.value.size() - 2); }

// Marks the item's tab and, for streamed text that may be joined, its run and text; `top`
// holds views into `line`, the item's payload.
void mark_streamed_text(EventItem& item, std::string_view line, const TopMembers& top) {
  if (top.tab.count != 1 || !top.tab.plain_string || top.tab.value.size() <= 2) return;
  item.tab = std::string(inside(top.tab));
  const bool delta = top.type.count == 1 && top.type.value == "\"model.delta\"" && top.turn.count == 1 &&
                     plain_integer(top.turn.value) && top.channel.count == 1 &&
                     (top.channel.value == "\"content\"" || top.channel.value == "\"reasoning\"") &&
                     top.text.count == 1 && !top.text.value.empty() && top.text.value.front() == '"';
  if (!delta) return;
  item.text_run = std::string(top.turn.value) + "," + std::string(inside(top.channel));
  item.text_begin = static_cast<std::size_t>(top.text.value.data() - line.data()) + 1;
  item.text_end = item.text_begin + top.text.value.size() - 2;
}

}  // namespace

EventItem event_item(std::string_view event, const Json& payload) {
  return {name_text(event), payload.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)};
}

bool is_record_text(std::string_view line) { return RecordCheck(line).record() && utf8_is_valid(line); }

EventItem line_event_item(std::string_view event, std::string line) {
  TopMembers top;
  if (!(RecordCheck(line, &top).record() && utf8_is_valid(line))) return event_item(event, line_payload(std::move(line)));
  EventItem item{name_text(event), {}};
  mark_streamed_text(item, line, top);
  item.payload = std::move(line);
  return item;
}

namespace {

// For each of the chunk's items, the later items whose text it takes (an item taken by an
// earlier one is marked `joined`).
struct Joins {
  std::vector<std::vector<std::size_t>> taken;
  std::vector<bool> joined;
};

Joins streamed_text_joins(const std::vector<EventItem>& chunk) {
  Joins j{std::vector<std::vector<std::size_t>>(chunk.size()), std::vector<bool>(chunk.size(), false)};
  std::unordered_map<std::string_view, std::size_t> open;  // per tab, the delta that takes more text
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const EventItem& item = chunk[i];
    if (i > 0 && item.name != chunk[i - 1].name) open.clear();
    if (item.tab.empty()) {
      open.clear();
      continue;
    }
    if (item.text_run.empty()) {
      open.erase(item.tab);
      continue;
    }
    const auto it = open.find(item.tab);
    if (it != open.end() && chunk[it->second].text_run == item.text_run) {
      j.taken[it->second].push_back(i);
      j.joined[i] = true;
    } else {
      open[item.tab] = i;
    }
  }
  return j;
}

std::string_view text_of(const EventItem& item) {
  return std::string_view(item.payload).substr(item.text_begin, item.text_end - item.text_begin);
}

// The record of `first`'s text and then that of each of `more`.
void write_joined(std::string& out, const EventItem& first, const std::vector<EventItem>& chunk,
                  const std::vector<std::size_t>& more) {
  const std::size_t comma = first.text_run.find(',');
  out += R"({"type":"model.delta","tabId":")";
  out += first.tab;
  out += R"(","turn":)";
  out.append(first.text_run, 0, comma);
  out += R"(,"channel":")";
  out.append(first.text_run, comma + 1);
  out += R"(","text":")";
  out += text_of(first);
  for (std::size_t k : more) out += text_of(chunk[k]);
  out += "\"}";
}

}  // namespace

std::string take_event_chunk(std::deque<EventItem>& items, std::size_t max_items, std::size_t max_bytes) {
  std::string chunk;
  if (items.empty()) return chunk;
  std::size_t count = 0;
  std::size_t bytes = 0;
  for (const auto& item : items) {
    if (count == max_items || (count > 0 && bytes + item.payload.size() > max_bytes)) break;
    bytes += item.payload.size();
    ++count;
  }
  std::vector<EventItem> taken;
  taken.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    taken.push_back(std::move(items.front()));
    items.pop_front();
  }
  const Joins joins = streamed_text_joins(taken);
  chunk.reserve(bytes + count * (taken.front().name.size() + 3) + 2);
  chunk.push_back('[');
  const std::string* run = nullptr;  // the name of the run being written
  for (std::size_t i = 0; i < count; ++i) {
    if (joins.joined[i]) continue;
    const EventItem& item = taken[i];
    if (run == nullptr || item.name != *run) {
      if (run != nullptr) chunk += "],";
      chunk.push_back('[');
      chunk += item.name;
      run = &item.name;
    }
    chunk.push_back(',');
    if (joins.taken[i].empty()) chunk += item.payload;
    else write_joined(chunk, item, taken, joins.taken[i]);
  }
  chunk += "]]";
  return chunk;
}

}  // namespace varnosil::platform

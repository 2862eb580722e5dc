#pragma once
// JSON values keep their keys in insertion order: native lists and payloads are written
// with a fixed key order.
#include <nlohmann/json.hpp>

namespace varnosil {
using Json = nlohmann::ordered_json;
}

#pragma once
// Page scripts compiled in from src/platform/scripts/*.js.
namespace varnosil::platform::page_scripts {
extern const char ipc[];
}

#pragma once
// Opening addresses and files with the system's handlers (GIO), and revealing items in a
// file manager. Nothing here runs a command line or a shell. Blocking: call off the main
// thread.
#include <string>
#include <vector>

#include "platform/permission.hpp"
#include "platform/result.hpp"

namespace varnosil::platform::opener {

// Opens the address with the handler of its scheme when the scope admits it.
Status open_url(const std::vector<ScopeEntry>& scope, const std::string& url);

enum class PathOpening { Opened, Revealed };

// Opens a file or folder with its default handler when the scope admits it. A program (a
// file with an execute bit, a desktop entry, a Java archive or a file of an executable
// type) is never launched: it is revealed in its folder instead.
Result<PathOpening> open_path(const std::vector<ScopeEntry>& scope, const std::string& path);

// Shows the items selected in a file manager (org.freedesktop.FileManager1.ShowItems);
// without one, opens the folder of the first item.
Status reveal_items(const std::vector<ScopeEntry>& scope, const std::vector<std::string>& paths);

// True when opening the file with its handler could run it as a program.
bool is_program(const std::string& path);

}  // namespace varnosil::platform::opener

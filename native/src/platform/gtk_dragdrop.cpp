#include "gtk_runtime.hpp"

namespace varnosil::platform {

void install_file_drops(Window::Impl&) {}

}  // namespace varnosil::platform

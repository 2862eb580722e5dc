#include "gtk_runtime.hpp"

namespace varnosil::platform {

void install_resize_edges(Window::Impl&) {}

}  // namespace varnosil::platform

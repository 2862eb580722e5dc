#pragma once
// The image on the system clipboard, read by the UI process without blocking it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace varnosil::platform {

struct ClipboardImage {
  std::string type;  // the MIME type it was read as
  std::string bytes;
};

// The target to read an image as: "image/png" when offered, else the first "image/" type
// offered, else nothing.
std::optional<std::string> pick_image_target(const std::vector<std::string>& targets);

// Reads the clipboard of `widget`'s display asynchronously and calls `done` on the main
// thread with its image, or with nothing when it holds none or the read fails.
void read_clipboard_image(GtkWidget* widget, std::function<void(std::optional<ClipboardImage>)> done);

}  // namespace varnosil::platform

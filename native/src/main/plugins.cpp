/*
 * Adds six platform plugins to the application builder through its chained plugin calls: updater,
 * process, opener, dialog, notification and window state.
 */
#include "dispatcher.hpp"
#include "platform/plugins/plugins.hpp"

namespace varnosil {

void register_plugins(platform::Builder& builder) {
  builder.plugin(platform::plugins::make_updater())
      .plugin(platform::plugins::make_process())
      .plugin(platform::plugins::make_opener())
      .plugin(platform::plugins::make_dialog())
      .plugin(platform::plugins::make_notification())
      .plugin(platform::plugins::make_window_state());
}

}  // namespace varnosil

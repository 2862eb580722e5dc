/*
 * Checks the authority built from the generated configuration: the grant table's contents, how
 * admit() classifies command keys for a caller, and whole-label glob matching of window labels.
 */
#include <gtest/gtest.h>

#include "generated_config.hpp"
#include "platform/permission.hpp"

using namespace varnosil::platform;

namespace {

// Built once on first use and shared by every test.
const Authority& authority() {
  static const Context ctx = varnosil::config::build_generated_config({});
  return ctx.authority;
}

// A caller in the window labelled main with its flag set; a later test shows a grant refuses the
// same label when the flag is false.
const Caller kMain{"main", true};

}  // namespace

// Each of the 124 entries is a plugin command with a single local grant for windows matching
// Varnosil or main. Only the opener commands are checked for their scope numbers, 1 to 3, and
// scope 1 holds two entries.
TEST(Permissions, GrantTableHoldsExactlyTheGrantedCommands) {
  EXPECT_EQ(authority().grants.size(), 124u);
  for (const auto& [key, grants] : authority().grants) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].windows, (std::vector<std::string>{"Varnosil", "main"}));
  }
  EXPECT_EQ(authority().grants.at("plugin:opener|open_url")[0].scope, 1);
  EXPECT_EQ(authority().grants.at("plugin:opener|open_path")[0].scope, 2);
  EXPECT_EQ(authority().grants.at("plugin:opener|reveal_item_in_dir")[0].scope, 3);
  EXPECT_EQ(authority().scopes.at(1).size(), 2u);
}

// Plugin keys with no grant are refused, and lookup is case-sensitive, as START_DRAGGING shows;
// keys without the plugin: prefix are classed as App, outside the grant table.
TEST(Permissions, AdmissionFollowsTheGrants) {
  struct Case {
    const char* key;
    Admission expected;
  };
  const Case cases[] = {
      {"plugin:window|set_title", Admission::Refused},
      {"plugin:window|show", Admission::Refused},
      {"plugin:window|start_resize_dragging", Admission::Refused},
      {"plugin:process|exit", Admission::Refused},
      {"plugin:dialog|message", Admission::Refused},
      {"plugin:dialog|confirm", Admission::Refused},
      {"plugin:window-state|filename", Admission::Refused},
      {"plugin:window-state|restore_state", Admission::Refused},
      {"plugin:window-state|save_window_state", Admission::Refused},
      {"plugin:webview|print", Admission::Refused},
      {"plugin:window|START_DRAGGING", Admission::Refused},
      {"plugin:window|start_dragging", Admission::Granted},
      {"plugin:window|internal_toggle_maximize", Admission::Granted},
      {"plugin:process|restart", Admission::Granted},
      {"plugin:event|listen", Admission::Granted},
      {"plugin:updater|download_and_install", Admission::Granted},
  };
  for (const auto& c : cases) EXPECT_EQ(admit(authority(), c.key, kMain).kind, c.expected) << c.key;
  for (const char* cmd : {"rpc_spawn", "rpc_send", "rpc_kill", "git_status", "open_in_editor", "write_text_file",
                          "list_workspace_tree", "save_clipboard_image"}) {
    EXPECT_EQ(admit(authority(), cmd, kMain).kind, Admission::App) << cmd;
  }
}

// A grant needs both the flag and a label matching one of its patterns; the admission also carries
// the grant's scope number.
TEST(Permissions, AGrantAdmitsOnlyOurOwnPageInAWindowWhoseLabelMatches) {
  EXPECT_EQ(admit(authority(), "plugin:window|close", {"main", false}).kind, Admission::Refused);
  EXPECT_EQ(admit(authority(), "plugin:window|close", {"other", true}).kind, Admission::Refused);
  EXPECT_EQ(admit(authority(), "plugin:window|close", {"Varnosil", true}).kind, Admission::Granted);
  EXPECT_EQ(admit(authority(), "plugin:opener|open_url", kMain).scope, 1);
}

// A pattern must cover the whole label; * matches any run of characters, including none.
TEST(Permissions, LabelPatternsMatchWholeLabels) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_FALSE(glob_match("main", "mai"));
  EXPECT_TRUE(glob_match("ma*", "main"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
  EXPECT_FALSE(glob_match("a*b*c", "axxbyy"));
}

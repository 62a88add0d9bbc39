/*
 * Checks how a user's key overrides are edited and then turned into bindings. set_shortcut changes
 * an override map in place, and apply_shortcuts builds the effective bindings from it, logging
 * each key it had to refuse.
 */
#include <gtest/gtest.h>

#include "app/settings/keybindings.h"
#include "app/settings/shortcuts/shortcuts.h"
#include "core/log.h"

namespace {

using namespace quillon::app;
using quillon::log::Level;
using quillon::log::ScopedLogCapture;

TEST(SetShortcut, StoresOnlyWhatDiffersFromTheDefaults) {
    settings::KeyOverrides keys{{"go_back", {"alt-left"}}};
    // These keys equal the default for go_back, so the entry is erased rather than stored as a
    // copy.
    settings::shortcuts::set_shortcut(keys, "go_back", {"cmd-["});
    EXPECT_FALSE(keys.contains("go_back"));

    // An empty list is a real override that unbinds the action; a missing entry would mean the
    // default keys.
    settings::shortcuts::set_shortcut(keys, "undo", {});
    ASSERT_TRUE(keys.contains("undo"));
    EXPECT_TRUE(keys.at("undo").empty());
    EXPECT_TRUE(settings::keys_for_action(settings::shortcuts::apply_shortcuts(keys), "undo").empty());

    settings::shortcuts::set_shortcut(keys, "open_selected", {"cmd-o", "alt-o"});
    EXPECT_EQ(keys.at("open_selected"), (std::vector<std::string>{"cmd-o", "alt-o"}));
    // Order counts: the same two keys swapped replace the stored list.
    settings::shortcuts::set_shortcut(keys, "open_selected", {"alt-o", "cmd-o"});
    EXPECT_EQ(keys.at("open_selected"), (std::vector<std::string>{"alt-o", "cmd-o"}));
    settings::shortcuts::set_shortcut(keys, "open_selected", {"cmd-o"});
    EXPECT_FALSE(keys.contains("open_selected"));
}

TEST(ApplyShortcuts, LogsWhatWasRefused) {
    settings::KeyOverrides keys;
    settings::shortcuts::set_shortcut(keys, "copy_items", {"cmd-t"});
    ScopedLogCapture capture(Level::Warn);
    const settings::EffectiveBindings bindings = settings::shortcuts::apply_shortcuts(keys);
    // cmd-t belongs to new_tab by default, so giving it to copy_items leaves new_tab with no key.
    EXPECT_TRUE(settings::keys_for_action(bindings, "new_tab").empty());
    EXPECT_EQ(settings::keys_for_action(bindings, "copy_items"), std::vector<std::string>{"cmd-t"});
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, Level::Warn);
    EXPECT_EQ(capture.records()[0].target, "quillon::shortcuts");
    EXPECT_EQ(capture.records()[0].message, "settings: [keys] new_tab: \"cmd-t\" is already in use");

    // The override stays and is refused again at the next apply; a window that opens logs under its own target.
    capture.clear();
    // Two records result: apply_shortcuts logs under its own target, then log_binding_warnings
    // repeats the refusal under the target passed in.
    settings::shortcuts::log_binding_warnings(settings::shortcuts::apply_shortcuts(keys), "quillon::state");
    EXPECT_TRUE(capture.contains("settings: [keys] new_tab: \"cmd-t\" is already in use", "quillon::state"));
    EXPECT_TRUE(capture.contains("settings: [keys] new_tab: \"cmd-t\" is already in use", "quillon::shortcuts"));
}

}  // namespace

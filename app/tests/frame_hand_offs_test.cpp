// The work other features leave for a main window's frame, on the test platform: the open
// batch-rename dialog's focused field and preview, and a command the assistant left.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/files/batch_rename.h"
#include "app/settings/command_table.h"
#include "app/settings/keybinding_types.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "overlay_window.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
namespace stdfs = std::filesystem;

class FrameHandOffs : public OverlayWindow {
protected:
    files::BatchRenameState& dialog() {
        files::BatchRenameState* state = files::open_batch_rename(app::window::hosts::files_host(w()).ref());
        if (!state) throw std::runtime_error("no batch rename dialog");
        return *state;
    }
    std::string field_text(std::size_t field) { return t.app().read(dialog().inputs[field]).text; }
    void set_field(std::size_t field, std::string text) {
        t.app().update(dialog().inputs[field], [&](ui::components::TextInput& input,
                                                   ui::components::TextInput::Cx& icx) { input.set_text(text, icx); });
        window().request_frame();
    }
    void leave(std::string_view command) {
        act([&](QuillonWindow& win, Window&, WindowCx&) {
            win.assistant->pending_action = settings::command_named(command);
        });
    }
    std::optional<settings::CommandId> pending_command() { return w().assistant->pending_action; }
};

TEST_F(FrameHandOffs, TheBatchRenameDialogFollowsItsFocusedFieldAndItsTextsEveryFrame) {
    ASSERT_TRUE(start());
    std::vector<stdfs::path> paths;
    for (const char* name : {"one.txt", "two.txt"}) {
        write_file(work() / "Documents" / name, "x");
        paths.push_back(work() / "Documents" / name);
    }
    act([&](QuillonWindow& win, Window& ui, WindowCx&) {
        files::new_batch_rename(app::window::hosts::files_host(win).ref(), paths, ui);
    });
    ASSERT_TRUE(t.run_until([&] { return dialog().items_loaded; }, std::chrono::seconds(30)));
    window().request_frame();
    t.run_until_parked();
    EXPECT_EQ(dialog().focused_field, files::kFindField);

    // Typing in the start field (its focus and its text change together) marks it on the
    // frame that change draws.
    act([&](QuillonWindow&, Window& ui, WindowCx& cx) {
        const auto field =
            files::open_batch_rename(app::window::hosts::files_host(w()).ref())->inputs[files::kStartField];
        ui::components::focus_search_input(ui, field);
        cx.app().update(field, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
            input.set_text("7", icx);
        });
    });
    EXPECT_EQ(field_text(files::kStartField), "7");
    EXPECT_EQ(dialog().focused_field, files::kStartField);

    // Changed texts are previewed on the next frame, without anything else asking.
    set_field(files::kFindField, "one");
    set_field(files::kReplaceField, "uno");
    t.run_until_parked();
    ASSERT_TRUE(dialog().preview);
    EXPECT_EQ(dialog().preview->to_rename, 1u);
    set_field(files::kFindField, "two");
    t.run_until_parked();
    ASSERT_TRUE(dialog().preview);
    EXPECT_EQ(dialog().preview->to_rename, 1u);
    const auto plan = files::finished_rename_plan(dialog());
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)[0].target, work() / "Documents" / "uno.txt");
    EXPECT_EQ((*plan)[0].source, work() / "Documents" / "two.txt");
}

TEST_F(FrameHandOffs, ALeftCommandRunsOnceAndIsGoneBeforeItRuns) {
    ASSERT_TRUE(start());
    ASSERT_EQ(w().hidden, settings::HiddenMode::hide);
    EXPECT_FALSE(pending_command());

    // Show hidden files flips the mode: run twice it would flip it back.
    leave("toggle_hidden");
    EXPECT_FALSE(pending_command());
    EXPECT_EQ(w().hidden, settings::HiddenMode::show);
    for (int frame = 0; frame < 3; ++frame) {
        window().request_frame();
        t.run_until_parked();
    }
    EXPECT_EQ(w().hidden, settings::HiddenMode::show);

    // A command the dispatcher drops (select all on the settings page) is gone all the same.
    act([](QuillonWindow& win, Window&, WindowCx&) { win.settings_open = true; });
    leave("select_all");
    EXPECT_FALSE(pending_command());
    EXPECT_TRUE(w().tab.model.selection().empty());

    // So is one left while a dialog is open.
    act([](QuillonWindow& win, Window&, WindowCx&) {
        win.settings_open = false;
        *win.modal = window::NewWorkspace{};
    });
    leave("toggle_hidden");
    EXPECT_FALSE(pending_command());
}

}  // namespace
}  // namespace quillon::app::testing

/*
 * Opens the batch rename dialog in a main window and follows it to a plan. The file facts arrive
 * through background work, the texts go in through the real input components, and the refresh step
 * turns them into a preview. This covers the link between inputs and preview, which tests with
 * plain strings leave out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/files/batch_rename.h"
#include "app/tests/window_fixture.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"

namespace quillon::app::files::testing {
namespace {

namespace fsys = std::filesystem;

class BatchRenameWindow : public app::testing::WindowFixture {};

// Opening the dialog in a main window, its facts arriving in the background, and the
// window's frame step computing the preview from the fields.
TEST_F(BatchRenameWindow, OpensReadsAndPreviewsInTheWindow) {
    std::vector<fsys::path> paths;
    for (const char* name : {"one.txt", "two.txt"}) {
        std::ofstream(work() / name) << "x";
        paths.push_back(work() / name);
    }
    auto handle = open(work());
    (void)handle.update(t.app(), [&](window::QuillonWindow& w, uikit::Window& ui, uikit::Ctx<window::QuillonWindow>&) {
        *w.modal = window::commands::OverlayMenu{};
        // The slot already holds a menu at this point, so the dialog has to take its place.
        new_batch_rename(app::window::hosts::files_host(w).ref(), paths, ui);
        ASSERT_TRUE(open_batch_rename(app::window::hosts::files_host(w).ref()));
        EXPECT_EQ(open_batch_rename(app::window::hosts::files_host(w).ref())->tab_id, w.tab.id);
    });
    ASSERT_TRUE(t.run_until(
        [&] {
            // Looked up afresh at each poll, as the slot may hold something else or nothing.
            const auto* state = window(handle).modal->get<window::BatchRename>();
            return state && state->state->items_loaded;
        },
        std::chrono::seconds(30)));
    (void)handle.update(t.app(), [&](window::QuillonWindow& w, uikit::Window& ui,
                                     uikit::Ctx<window::QuillonWindow>& cx) {
        BatchRenameState& state = *open_batch_rename(app::window::hosts::files_host(w).ref());
        cx.app().update(
            state.inputs[kFindField],
            [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) { input.set_text("one", icx); });
        cx.app().update(
            state.inputs[kReplaceField],
            [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) { input.set_text("uno", icx); });
        // Called directly, so the preview is there at once without waiting for a drawn frame.
        refresh_batch_preview(app::window::hosts::files_host(w).ref(), ui, cx.app());
        EXPECT_EQ(state.focused_field, kFindField);
        ASSERT_TRUE(state.preview);
        // Only "one.txt" contains the text; "two.txt" stays as it is and is not counted.
        EXPECT_EQ(state.preview->to_rename, 1u);
        const auto plan = finished_rename_plan(state);
        ASSERT_TRUE(plan);
        EXPECT_EQ((*plan)[0].target, work() / "uno.txt");
    });
}

}  // namespace
}  // namespace quillon::app::files::testing

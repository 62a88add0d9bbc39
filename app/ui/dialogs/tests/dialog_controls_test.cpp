// The controls of the batch-rename, compress, checksum and edit-info dialogs in a main
// window on the test platform over real files: a click that reaches a control after its
// dialog gave the slot to another changes neither, and the checksum algorithm chips
// restart the computation only for an algorithm not already chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/files/archive_actions.h"
#include "app/files/checksum_dialog.h"
#include "app/files/metadata_dialog.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "batch_rename_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using uikit::ElementId;
using window::Checksum;
using window::Compress;
using window::EditInfo;
using window::ModalKind;

class DialogControls : public BatchRenameWindow {
protected:
    using Opener = std::function<::testing::AssertionResult()>;

    std::vector<stdfs::path> items() { return {folder() / "a.txt", folder() / "b.txt"}; }

    [[nodiscard]] ::testing::AssertionResult open_batch() { return open_dialog({"a.txt", "b.txt"}); }
    void open_compress() {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::open_compress_dialog(app::window::hosts::files_host(win).ref(), items());
        });
    }
    // Waits for every row's value or failure, which can change the dialog's height.
    [[nodiscard]] ::testing::AssertionResult open_checksum() {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::open_checksum_dialog(app::window::hosts::files_host(win).ref(), items());
        });
        if (!t.run_until(
                [&] {
                    const Checksum* checksum = w().modal->get<Checksum>();
                    return checksum && std::none_of(checksum->state->rows.begin(), checksum->state->rows.end(),
                                                    [](const window::ChecksumRow& row) {
                                                        return row.state == window::ChecksumRow::State::Computing;
                                                    });
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_checksum: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    [[nodiscard]] ::testing::AssertionResult open_edit_info() {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::open_edit_info_dialog(app::window::hosts::files_host(win).ref(), {folder() / "photo.jpg"});
        });
        if (!t.run_until(
                [&] {
                    const EditInfo* edit = w().modal->get<EditInfo>();
                    return edit && !edit->state->reading;
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_edit_info: the wait did not end in 30 s";
        frame_now();
        return ::testing::AssertionSuccess();
    }

    // What a control of any of the four dialogs could change, read from the slot.
    std::string slot_summary() {
        if (const files::BatchRenameState* batch = state())
            return fmt::format("batch mode {} more {} only changes {} key {} reverse {} order {} row {}",
                               static_cast<int>(batch->mode), batch->more_options, batch->only_changes,
                               static_cast<int>(batch->order_key), batch->reverse, fmt::join(batch->order, ","),
                               batch->selected_row ? static_cast<long>(*batch->selected_row) : -1L);
        if (const Compress* compress = w().modal->get<Compress>())
            return fmt::format("compress format {} level {}", compress->format, compress->level);
        if (const Checksum* checksum = w().modal->get<Checksum>())
            return fmt::format("checksum algorithm {} run {}", checksum->state->algorithm, checksum->state->generation);
        if (const EditInfo* edit = w().modal->get<EditInfo>())
            return fmt::format("edit info location {} confirming {}", edit->state->remove_location,
                               edit->state->confirming);
        return fmt::format("slot {}", static_cast<int>(w().modal->kind()));
    }
};

TEST_F(DialogControls, AClickArrivingAfterItsDialogWasReplacedChangesNothing) {
    write_file(folder() / "b.txt", "b");
    write_file(folder() / "photo.jpg", "not really");
    ASSERT_TRUE(open_on({}));
    const Opener batch = [this] { return open_batch(); };
    const Opener compress = [this] {
        open_compress();
        return ::testing::AssertionSuccess();
    };
    const Opener checksum = [this] { return open_checksum(); };
    const Opener edit_info = [this] { return open_edit_info(); };
    // Puts the other dialog in the slot straight away, as a key or a job ending would.
    const auto without_drawing = [this](ModalKind kind) {
        main_window.update(t.app(), [&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            if (kind == ModalKind::Compress)
                files::open_compress_dialog(app::window::hosts::files_host(win).ref(), items());
            else
                files::open_checksum_dialog(app::window::hosts::files_host(win).ref(), items());
        });
    };
    // Format mode, where the order controls and the rows take clicks.
    const Opener batch_format = [this] {
        if (::testing::AssertionResult opened = open_batch(); !opened) return opened;
        uikit::Modifiers ctrl;
        ctrl.ctrl = true;
        key("3", ctrl);
        return ::testing::AssertionSuccess();
    };
    struct Case {
        const char* name;
        Opener open;
        ElementId control;
        ModalKind replaced_by;
    };
    const Case cases[] = {
        {"batch mode tab", batch, ElementId("batch-tab-2"), ModalKind::Compress},
        {"batch more", batch, ElementId("batch-more"), ModalKind::Compress},
        {"batch only changes", batch, ElementId("batch-only-changes"), ModalKind::Checksum},
        {"batch order", batch_format, ElementId("batch-order-1"), ModalKind::Compress},
        {"batch reverse", batch_format, ElementId("batch-reverse"), ModalKind::Checksum},
        {"batch row", batch_format, ElementId("batch-row", 1), ModalKind::Compress},
        {"compress format", compress, ElementId("compress-format-7z"), ModalKind::Checksum},
        {"compress level", compress, ElementId("compress-level-Smallest"), ModalKind::Checksum},
        {"checksum algorithm", checksum, ElementId("checksum-algo", 0), ModalKind::Compress},
        {"edit info location", edit_info, ElementId("edit-info-location"), ModalKind::Checksum},
    };
    // Lets the dialog's sheet finish sliding in, so that a press and its release find the
    // control in the same place however far the clock moved while the dialog opened.
    const auto opened = [&](const Case& c) {
        if (::testing::AssertionResult open = c.open(); !open) return open;
        t.advance(std::chrono::milliseconds(250));
        frame_now();
        return ::testing::AssertionSuccess();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In its own dialog the control changes something: the click lands.
        ASSERT_TRUE(opened(c));
        const std::string before = slot_summary();
        click_id(c.control);
        EXPECT_NE(slot_summary(), before);
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });

        ASSERT_TRUE(opened(c));
        ASSERT_TRUE(find(c.control));
        std::string replaced;
        stale_click(c.control, [&] {
            without_drawing(c.replaced_by);
            replaced = slot_summary();
        });
        EXPECT_EQ(w().modal->kind(), c.replaced_by);
        EXPECT_EQ(slot_summary(), replaced);
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });
    }
}

TEST_F(DialogControls, TheChosenChecksumAlgorithmKeepsItsRunAndAnotherStartsANewOne) {
    ASSERT_TRUE(open_on({}));
    // Every row done (the missing b.txt fails a moment after a.txt's value comes), and the
    // sheet slid in.
    ASSERT_TRUE(open_checksum());
    t.advance(std::chrono::milliseconds(250));
    frame_now();
    const window::ChecksumDialog& dialog = *w().modal->get<Checksum>()->state;
    ASSERT_EQ(dialog.algorithm, 2);
    const std::uint64_t run = dialog.generation;
    const std::vector<window::ChecksumRow> rows = dialog.rows;

    click_id(ElementId("checksum-algo", 2));
    EXPECT_EQ(dialog.generation, run) << "the current algorithm starts nothing";
    EXPECT_EQ(dialog.rows, rows) << "and keeps its values";

    click_id(ElementId("checksum-algo", 0));
    EXPECT_EQ(dialog.algorithm, 0);
    EXPECT_GT(dialog.generation, run);
    ASSERT_TRUE(t.run_until([&] { return dialog.rows.front().state != window::ChecksumRow::State::Computing; },
                            std::chrono::seconds(30)));
    EXPECT_EQ(dialog.rows.front().text, "0cc175b9c0f1b6a831c399e269772661") << "MD5 of \"a\"";
}

}  // namespace
}  // namespace quillon::app::testing

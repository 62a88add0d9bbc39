// The listeners of what is drawn in the dialog slot, in a main window on the test
// platform: the password, conflict and palette controls and the overlays' dim backdrops
// act on what they were drawn for, and a click or press that reaches them after the slot
// took something else changes nothing; Stop of a name conflict opens the next question
// at once.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/files/conflicts.h"
#include "app/files/files_record.h"
#include "app/places/tag_picker.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/palette.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/keys/shortcut_map_state.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "overlay_window.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using namespace window;
using uikit::ElementId;

// The tests fill the dialog slot and then click or press what was drawn for it. `show` fills and
// draws, while `put` fills without drawing, so a test can change the slot while the elements of
// the earlier content are still the drawn ones. `slot_summary` turns the slot into a string that
// can be compared before and after. For conflicts the fixture keeps the receiving end of each
// reply channel, which tells a question still waiting from one that was dropped.
class OverlayListeners : public OverlayWindow {
protected:
    using Fill = std::function<void(QuillonWindow&, uikit::Window&, WindowCx&)>;

    // Puts what `fill` makes in the slot at once, without drawing.
    void put(const Fill& fill) {
        main_window.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { fill(win, ui, cx); });
    }
    // The same, then draws.
    void show(const Fill& fill) {
        // After the update a frame is requested and the pending work runs out, so the elements can
        // be looked up as soon as this returns.
        put(fill);
        window().request_frame();
        t.run_until_parked();
    }

    // The sending end travels inside the prompt, so destroying the prompt without an answer closes
    // the channel. The receiving end stays in `receivers`, where the test can see that. The two
    // paths are only named here, not created; `slot_summary` prints the file name of `existing`.
    ConflictPrompt conflict(const std::string& name) {
        auto [reply, answers] = make_channel<files::ConflictReply>(1);
        receivers.push_back(std::move(answers));
        files::ConflictRequest asked;
        asked.reply = std::move(reply);
        asked.arriving = work() / "in" / name;
        asked.existing = work() / name;
        return ConflictPrompt{std::move(asked), "", "", false};
    }
    // Takes only the request out of a temporary prompt, for tests that queue requests. Its
    // receiver has been recorded all the same.
    files::ConflictRequest request(const std::string& name) { return std::move(conflict(name).request); }
    // Whether the last conflict made is still waiting for its answer.
    bool last_question_open() {
        // `Empty` means that the sender is alive and has said nothing; a dropped prompt gives
        // `Closed`. An answer already sent would be taken out by this call and makes the result
        // false.
        auto next = receivers.back().try_receive();
        return !next && next.error() == ReceiveError::Empty;
    }

    // The text input is created through the app context, so this dialog has to be built inside an
    // update and not beforehand.
    static ArchivePassword archive(WindowCx& cx) {
        ArchivePassword dialog;
        dialog.archive = "/w/locked.zip";
        dialog.destination = "/w";
        dialog.password_input = ui::components::new_text_input(cx.app());
        return dialog;
    }
    static NetworkCredentials login(WindowCx& cx) {
        NetworkCredentials dialog;
        dialog.address = "smb://nas/share";
        dialog.host = "nas";
        dialog.password = ui::components::new_text_input(cx.app());
        return dialog;
    }

    // What the slot holds, with what its controls change.
    std::string slot_summary() {
        // `get` gives null for a kind the slot does not hold, so at most one of the suffixes is
        // added. A conflict over `a.txt` reads "Conflict a.txt for all false", and an empty slot
        // reads "None".
        std::string out(kind_name(w().modal->kind()));
        if (const ArchivePassword* dialog = w().modal->get<ArchivePassword>())
            out += fmt::format(" shown {}", dialog->password_shown);
        if (const NetworkCredentials* dialog = w().modal->get<NetworkCredentials>())
            out += fmt::format(" reveal {}", dialog->reveal);
        if (const ConflictPrompt* prompt = w().modal->get<ConflictPrompt>())
            out += fmt::format(" {} for all {}", prompt->request.existing.filename().string(), prompt->for_all);
        return out;
    }

    // Kept in the order the conflicts were made: `front` is the oldest and `back` the latest.
    // Entries stay after their prompt is gone, so indexes do not shift within a test.
    std::deque<Receiver<files::ConflictReply>> receivers;
};

// Each case runs twice: once with a click on the control as drawn, which must act, and once with
// the slot refilled before the click arrives, which must leave the new content as it was.
TEST_F(OverlayListeners, DialogControlsActOnTheirDialogAndAClickMeantForTheOneBeforeChangesNothing) {
    ASSERT_TRUE(start());
    const Fill open_archive = [](QuillonWindow& win, uikit::Window&, WindowCx& cx) { *win.modal = archive(cx); };
    const Fill open_login = [](QuillonWindow& win, uikit::Window&, WindowCx& cx) { *win.modal = login(cx); };
    const Fill open_conflict = [this](QuillonWindow& win, uikit::Window&, WindowCx&) {
        *win.modal = conflict("a.txt");
    };
    const Fill open_palette = [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        app::window::commands::open_palette(win, window::commands::PalettePrefill::none, ui, cx);
    };
    const Fill to_delete = [](QuillonWindow& win, uikit::Window&, WindowCx&) {
        *win.modal = DeleteImmediately{{"/w/x"}};
    };
    struct Case {
        const char* name;
        Fill open;
        ElementId control;
        std::string acted;  // the slot after a click on the dialog drawn
        Fill replace;
    };
    // The two password dialogs replace each other because both name their control
    // `password-reveal`. A listener that went by the id or by "whatever is open" would flip the
    // flag of the wrong dialog. Stop gives "None" here since no further conflict is queued.
    const std::vector<Case> cases = {
        {"archive reveal", open_archive, ElementId("password-reveal"), "ArchivePassword shown true", open_login},
        {"login reveal", open_login, ElementId("password-reveal"), "NetworkCredentials reveal true", open_archive},
        {"conflict for all", open_conflict, ElementId("conflict-for-all"), "Conflict a.txt for all true", open_login},
        {"conflict answer", open_conflict, ElementId("replace"), "None", to_delete},
        {"conflict stop", open_conflict, ElementId("stop"), "None", to_delete},
        {"palette row", open_palette, ElementId("palette-row", std::uint64_t{0}), "None", to_delete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.open);
        click(middle(found(c.control).bounds));
        EXPECT_EQ(slot_summary(), c.acted);
        // Empties the slot so that the second half starts from a new dialog with its flags unset.
        show([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });

        show(c.open);
        std::string replaced;
        // The swap uses `put`, so no frame is drawn for the new content before the click. The
        // summary is taken right after it, for example "NetworkCredentials reveal false" in the
        // first case, and serves as the expected value.
        stale_click(c.control, [&] {
            put(c.replace);
            replaced = slot_summary();
        });
        EXPECT_EQ(slot_summary(), replaced);
        show([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });
    }
}

TEST_F(OverlayListeners, ADimPressClosesItsOverlayAndFocusesTheListButNotWhatReplacedIt) {
    ASSERT_TRUE(start());
    struct Case {
        const char* dim;
        const char* panel;
        Fill open;
    };
    const stdfs::path item = work() / "Documents" / "a.txt";
    const std::vector<Case> cases = {
        {"palette-dim", "palette",
         [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
             app::window::commands::open_palette(win, window::commands::PalettePrefill::none, ui, cx);
         }},
        {"tag-picker-dim", "tag-picker",
         [&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
             places::open_tag_picker(app::window::hosts::places_host(win, cx).ref(), std::vector{item}, ui);
         }},
        {"shortcut-map-dim", "shortcut-map",
         [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { window::keys::toggle_shortcut_map(win, ui, cx); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dim);
        show(c.open);
        const uikit::Bounds<float> dim = found(ElementId(c.dim)).bounds;
        // A point 5 px in from the lower left corner of the backdrop. The assertion below makes
        // sure that the panel does not cover it, as the press would then test the panel.
        const uikit::Point<float> beside{dim.origin.x + 5, dim.origin.y + dim.size.height - 5};
        ASSERT_FALSE(found(ElementId(c.panel)).bounds.contains(beside));
        // Without this the focus check after the press would prove nothing, because the list might
        // have had the focus all along.
        ASSERT_FALSE(w().focus.is_focused(window())) << "the overlay's field has the keyboard";
        press(beside);
        EXPECT_TRUE(w().modal->empty());
        EXPECT_TRUE(w().focus.is_focused(window()));

        show(c.open);
        // The replacement is a conflict because its loss can be noticed twice: the slot would
        // change, and the destroyed prompt would close its reply channel.
        stale_press(beside, [&] {
            put([this](QuillonWindow& win, uikit::Window&, WindowCx&) { *win.modal = conflict("b.txt"); });
        });
        EXPECT_EQ(slot_summary(), "Conflict b.txt for all false");
        EXPECT_TRUE(last_question_open()) << "the question was not dropped";
        show([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });
    }
}

TEST_F(OverlayListeners, StopWithThreeQuestionsQueuedDropsThisOneAndShowsTheNextAtOnce) {
    ASSERT_TRUE(start());
    show([this](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // The requests are made in queue order, so `receivers` 0, 1 and 2 belong to "one", "two"
        // and "three". Showing the first moves it from the queue to the slot and leaves two
        // waiting.
        for (const char* name : {"one", "two", "three"}) win.files->pending_conflicts.push_back(request(name));
        files::show_next_conflict(app::window::hosts::files_host(win).ref());
    });
    ASSERT_EQ(slot_summary(), "Conflict one for all false");
    ASSERT_EQ(w().files->pending_conflicts.size(), 2u);

    // One click moves the queue on by one: "two" takes the slot and only "three" is left pending.
    click(middle(found(ElementId("stop")).bounds));
    EXPECT_EQ(slot_summary(), "Conflict two for all false");
    EXPECT_EQ(w().files->pending_conflicts.size(), 1u);
    auto first = receivers.front().try_receive();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), ReceiveError::Closed) << "dropped unanswered: its transfer stops";
    // The second question is on display and still unanswered, so Stop ended just the one it was
    // clicked for and did not carry over to the rest.
    auto second = receivers[1].try_receive();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), ReceiveError::Empty);
}

}  // namespace
}  // namespace quillon::app::testing

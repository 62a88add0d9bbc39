// The assistant in a main window on the test platform, its hub on a scripted provider on
// 127.0.0.1: the panel's card and dim, its sizes, entrance and context; the frame's
// hand-offs of the provider form's focus and of a proposed rename; the title bar's
// assistant button; the knowledge marks of every shown folder; and the folder task
// stopped behind a dismissed organize sheet.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/organize/plan.h"
#include "app/ai/panel.h"
#include "app/ai/provider_form/form.h"
#include "app/ai/window/ai_window.h"
#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/files/batch_rename.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/undo/file_ops.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/ui/ai_panel/ai_panel.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/assistant.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/settings_page.h"
#include "app/window/window_settings.h"
#include "listing_settled.h"
#include "lumenforge-core/lf-kb/service.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "lumenforge-core/test-support/fake_knowledge_service.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using uikit::Bounds;
using uikit::ElementId;
using uikit::Point;
using uikit::Size;
namespace stdfs = std::filesystem;

// The sizes come in two kinds. Under 700 px wide the card is a sheet: the full width, 0.92 of the
// height, and `expanded` changes nothing. From 700 px it is 490 x 680, or expanded up to 860 x
// 880, where a smaller window cuts it down. At 2400 x 1400, for example, 0.84 × 1400 = 1176 is
// held to 880.
TEST(AiPanelSize, FollowsTheWindowNarrowWideAndShort) {
    struct Case {
        Size<float> viewport;
        bool expanded;
        Size<float> card;
    };
    const Case cases[] = {
        {{1280, 800}, false, {490, 680}}, {{1280, 800}, true, {860, 672}},  // 0.84 × 800
        {{600, 700}, false, {600, 644}},                                    // a sheet: the width, 0.92 × 700
        {{600, 700}, true, {600, 644}},   {{900, 400}, false, {490, 328}},  // H − 72 wins
        {{700, 900}, true, {648, 756}},  // no longer narrow at 700: W − 52 and 0.84 × H
        {{2400, 1400}, true, {860, 880}},
    };
    // The viewport and the expanded flag go into the message, because in a loop the line number
    // alone does not tell which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(ui::ai_panel::panel_size(c.viewport, c.expanded), c.card)
            << c.viewport.width << " x " << c.viewport.height << (c.expanded ? " expanded" : "");
}

// The window opened on work/Documents with the assistant on, its provider on a local
// scripted server and its knowledge folders those the test names.
class AssistantWindow : public OverlayWindow {
protected:
    // Writes the state and settings files before `reload_settings`, which has to find them. The AI
    // settings are not written here but in `open_assistant`, since the provider and the knowledge
    // folders differ by test. Animations are off, so that the first frame already has the card at
    // its final place; a test of the entrance turns them on again before it opens the window.
    void SetUp() override {
        OverlayWindow::SetUp();
        env.keep("XDG_DATA_HOME");
        env.set("XDG_DATA_HOME", dir.path() / "data");
        env.set("QUILLON_NO_SHARED_KB", "1");
        // The test keeps its own reference to the recorder, so that it can look up afterwards
        // which texts were drawn.
        t.app().set_text_system(text);
        write_file(state_file(), "tour = \"done\"\nai_tour = \"seen\"\n");
        write_file(settings_file(), "ai_enabled = true\n");
        reload_settings();
        set_desktop_animations_off(true);
    }

    // Writes ai.toml and only then starts the window, because the assistant takes its provider and
    // knowledge folders from that file. It answers an AssertionResult, so a test can wrap it in
    // `ASSERT_TRUE` and stop with the reason: the file, the start, or an assistant that is not on.
    [[nodiscard]] ::testing::AssertionResult open_assistant(Size<float> size = {1280, 800},
                                                            std::vector<stdfs::path> knowledge = {},
                                                            bool wayland = false) {
        ::quillon::ai::AiSettings ai;
        ai.providers.push_back({.id = "scripted",
                                .kind = lumenforge::providers::ProviderKind::Ollama,
                                .base_url = server.base_url(),
                                .model = "m",
                                .embed_model = std::nullopt});
        // Must be the `id` of the provider pushed above, since the default is chosen by that name.
        ai.default_provider = "scripted";
        ai.knowledge = std::move(knowledge);
        if (!::quillon::ai::write_ai_settings(dir.path() / "config" / "ai.toml", ai).has_value())
            return ::testing::AssertionFailure() << "ai.toml could not be written";
        // A failed start is handed on as it is, so its own message reaches the test.
        if (::testing::AssertionResult done(start(wayland, size)); !done) return done;
        // Without this check a wrong configuration would show up much later, as a panel or a badge
        // that is merely not found.
        if (ai::assistant_state(*w().assistant) != ai::kAssistantOn)
            return ::testing::AssertionFailure() << "the assistant is not on in the window";
        return ::testing::AssertionSuccess();
    }

    // Asking for a frame does not draw it; the frame is made while the loop runs, so both steps
    // are needed before bounds or elements are read.
    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    void open_panel() {
        act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            ai::open_ai_panel(window::hosts::ai_host(win, cx).ref(), ui);
        });
        draw();
    }
    // Goes through the toggle, so it relies on the panel being open; called on a closed panel it
    // would not do what its name says. The tests pair it with `open_panel`.
    void close_panel() {
        act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            ai::toggle_ai_panel(window::hosts::ai_host(win, cx).ref(), ui);
        });
    }
    void switch_assistant(bool on) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) { window::set_ai_enabled(win, on, cx); });
    }
    // Reads the view anew at each call. The tests call it again after every change rather than
    // hold the reference across an update.
    const ai::ChatView& view() { return t.app().read(w().assistant->chat_view.value()); }
    const ai::hub::AiHub& hub() { return t.app().read(w().assistant->hub.value()); }
    // Changes the hub from outside its own code. The `notify` after `fn` tells those who watch the
    // hub that it changed; without it a field written by hand would reach no window. No frame is
    // asked for here, so a test that looks at drawn elements calls `draw` itself.
    void in_hub(const std::function<void(ai::hub::AiHub&, ai::hub::HubCx&)>& fn) {
        t.app().update(*w().assistant->hub, [&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
            fn(h, cx);
            cx.notify();
        });
        t.run_until_parked();
    }
    Bounds<float> card() { return found("ai-panel-card").bounds; }
    // Runs the loop until `done`, for work that comes back from other threads.
    bool settle(const std::function<bool()>& done) {
        // Sleeps in real time, because other threads do not follow the test's clock. 2500 rounds
        // of 2 ms give the work at least 5 seconds before the test fails. Each round also draws,
        // so `done` may depend on what a frame brings. It is called many times over and must bear
        // that.
        for (int round = 0; round < 2500 && !done(); ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
            draw();
        }
        // Asked once more after the loop, so that work finished in the very last round still
        // counts.
        return done();
    }

    // A member, so it is already listening when `open_assistant` writes its address into ai.toml,
    // and it stays for the whole test.
    lumenforge::test_support::FakeHttpServer server;
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
};

// ---- Sizes, placement and the entrance.

TEST_F(AssistantWindow, TheCardSitsInTheCornerAndTheNarrowWindowGetsABottomSheet) {
    ASSERT_TRUE(open_assistant({1280, 800}));
    open_panel();
    EXPECT_EQ(found("ai-overlay").bounds, (Bounds<float>{{0, 0}, {1280, 800}}));
    EXPECT_EQ(found("ai-overlay-dim").bounds, (Bounds<float>{{0, 0}, {1280, 800}}));
    // The card keeps 20 px from the right and bottom edges: its left is 1280 − 20 − 490 = 770 and
    // its top 800 − 20 − 680 = 100.
    EXPECT_EQ(card(), (Bounds<float>{{1280 - 20 - 490, 800 - 20 - 680}, {490, 680}}));
    ASSERT_FALSE(found("ai-panel-card").quads.empty());
    EXPECT_EQ(found("ai-panel-card").quads.front().corner_radii, uikit::scene::Corners::all(22));
    EXPECT_EQ(found("ai-panel-card").shadows.size(), 2u) << "the large shadow's two layers";
    ASSERT_FALSE(found("ai-overlay-dim").quads.empty());
    EXPECT_NEAR(found("ai-overlay-dim").quads.front().background.solid.a, 70.0f / 255, 1e-6);

    // The field is set directly, with no event, and the next check reads the frame that follows:
    // the size is worked out per frame, not when the panel opens. The bottom right corner stays
    // put, and the card grows to the left, from 770 to 400.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.assistant->panel_expanded = true; });
    EXPECT_EQ(card(), (Bounds<float>{{1280 - 20 - 860, 800 - 20 - 672}, {860, 672}}));

    // The panel is still marked expanded here, which the sheet ignores. It has no margin: it
    // starts at 700 − 644 = 56 and ends at the window's bottom edge.
    t.platform().resize(main_window.id(), {600, 700}, 1);
    draw();
    EXPECT_EQ(card(), (Bounds<float>{{0, 700 - 644}, {600, 644}})) << "a sheet, expanded or not";
    // Only the top corners are round, as the bottom ones lie on the window's edge.
    EXPECT_EQ(found("ai-panel-card").quads.front().corner_radii, (uikit::scene::Corners{24, 24, 0, 0}));

    // In a low window the height gives way first: 400 − 72 = 328, with the 20 px margin below
    // still kept, so the top is at 52.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.assistant->panel_expanded = false; });
    t.platform().resize(main_window.id(), {900, 400}, 1);
    draw();
    EXPECT_EQ(card(), (Bounds<float>{{900 - 20 - 490, 400 - 20 - 328}, {490, 328}}));
}

// The last argument starts the window on Wayland, where it draws its own rounded frame. A dim with
// square corners would paint over the transparent corners outside that frame.
TEST_F(AssistantWindow, WhereTheWindowDrawsItsOwnFrameTheDimKeepsItsRoundedCorners) {
    ASSERT_TRUE(open_assistant({1280, 800}, {}, true));
    open_panel();
    ASSERT_FALSE(found("ai-overlay-dim").quads.empty());
    EXPECT_EQ(found("ai-overlay-dim").quads.front().corner_radii,
              uikit::scene::Corners::all(ui::components::kWindowCornerRadius));
}

// The whole entrance takes 320 ms. After 160 ms t is 0.5 and (1 − 0.5)^4 = 0.0625 of the way is
// left, so a card that started at 114 stands at 100.875; after 200 ms more it has passed the end
// and rests at 100.
TEST_F(AssistantWindow, EveryOpeningRisesIntoPlaceUnlessAnimationsAreOffAndClosingIsImmediate) {
    // Takes back what `SetUp` switched off, before the window exists.
    set_desktop_animations_off(false);
    ASSERT_TRUE(open_assistant({1280, 800}));
    const float rest = 800 - 20 - 680;
    // e = 1 − (1 − t)^4 of the linear progress: the card is 14 px low and clear at the start.
    const auto card_at = [&](uikit::Duration after) {
        t.advance(after);
        draw();
        return card();
    };
    // The second round shows that an opening starts its entrance anew; one that went on from the
    // finished first entrance would have the card at rest at once.
    for (const std::uint64_t opening : {1u, 2u}) {
        SCOPED_TRACE(opening);
        open_panel();
        EXPECT_EQ(w().assistant->panel_openings, opening);
        // `open_panel` has drawn frames by now, yet the card is at its start: drawing does not
        // move it, `t.advance` does.
        EXPECT_NEAR(card().origin.y, rest + 14, 0.01);
        EXPECT_NEAR(card_at(160ms).origin.y, rest + 14 * 0.0625, 0.01);
        EXPECT_NEAR(card_at(200ms).origin.y, rest, 0.01);
        // The entrance is vertical; the card has its final x all the while.
        EXPECT_EQ(card().origin.x, 1280 - 20 - 490);
        close_panel();
        EXPECT_FALSE(w().assistant->panel_open);
        EXPECT_EQ(find("ai-overlay"), nullptr) << "closing is immediate";
    }

    // The sheet of a narrow window rises by its whole height.
    t.platform().resize(main_window.id(), {600, 700}, 1);
    open_panel();
    // The sheet starts 644 px below its place, at 56 + 644 = 700, which is just under the window's
    // bottom edge. Halfway through the time it is at 56 + 40.25 = 96.25.
    EXPECT_NEAR(card().origin.y, 700, 0.01);
    EXPECT_NEAR(card_at(160ms).origin.y, 700 - 644 + 644 * 0.0625, 0.01);
    EXPECT_NEAR(card_at(200ms).origin.y, 700 - 644, 0.01);
    close_panel();

    // With the desktop's animations off the card is at its place at once, fully opaque.
    set_desktop_animations_off(true);
    t.platform().resize(main_window.id(), {1280, 800}, 1);
    open_panel();
    // Compared exactly and with no time advanced, unlike the animated openings above.
    EXPECT_EQ(card(), (Bounds<float>{{1280 - 20 - 490, rest}, {490, 680}}));
    ASSERT_FALSE(found("ai-panel-card").quads.empty());
    EXPECT_FLOAT_EQ(found("ai-panel-card").quads.front().background.solid.a, 1);
}

// The fade follows the same curve as the rise: after 160 ms the card's alpha is 1 − 0.0625 =
// 0.9375.
TEST_F(AssistantWindow, TheOpeningFadesTheCardIn) {
    set_desktop_animations_off(false);
    ASSERT_TRUE(open_assistant({1280, 800}));
    open_panel();
    // A card without a background quad counts as fully clear, so the lambda can be called on the
    // first frame whether or not a clear quad is drawn.
    const auto alpha = [&] {
        const uikit::FoundElement& f = found("ai-panel-card");
        return f.quads.empty() ? 0.0f : f.quads.front().background.solid.a;
    };
    EXPECT_NEAR(alpha(), 0, 1e-4);
    t.advance(160ms);
    draw();
    EXPECT_NEAR(alpha(), 0.9375, 1e-3);
    t.advance(200ms);
    draw();
    EXPECT_NEAR(alpha(), 1, 1e-4);
}

// ---- The dim and the card.

TEST_F(AssistantWindow, APressOnTheDimClosesThePanelAndAPressInTheCardStaysInIt) {
    ASSERT_TRUE(open_assistant({1280, 800}));
    open_panel();
    // The middle of the card is (1015, 440). The point (40, 400) used below is well to the left of
    // the card's edge at 770, so it meets the dim alone.
    const Point<float> inside = middle(card());
    // The card has to stop the hit. If it went on to the dim behind, each press inside the card
    // would close the panel.
    EXPECT_TRUE(hits_stop_at(inside, "ai-panel-card"));
    EXPECT_FALSE(hits_reach(inside, "ai-overlay-dim"));
    EXPECT_TRUE(hits_stop_at({40, 400}, "ai-overlay-dim"));
    press(inside);
    release(inside);
    EXPECT_TRUE(w().assistant->panel_open);

    // Checked between press and release: the panel closes on the press. The release then arrives
    // in a window without a panel, and must leave the keyboard where the press put it.
    press({40, 400});
    EXPECT_FALSE(w().assistant->panel_open);
    EXPECT_TRUE(w().focus.is_focused(window()));
    release({40, 400});
    EXPECT_EQ(find("ai-overlay"), nullptr);
    EXPECT_TRUE(w().focus.is_focused(window()));
}

// Whether the panel shows depends on two things, its open flag and the assistant's state, and the
// flag alone is not enough.
TEST_F(AssistantWindow, WhileTheAssistantIsOffNoPanelIsDrawnEvenWhenOpen) {
    ASSERT_TRUE(open_assistant());
    open_panel();
    ASSERT_NE(find("ai-overlay"), nullptr);
    switch_assistant(false);
    // The flag is set again after the switch, so that the missing panel can only be due to the
    // assistant being off, not to the flag having been cleared along with it.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.assistant->panel_open = true; });
    ASSERT_NE(ai::assistant_state(*w().assistant), ai::kAssistantOn);
    EXPECT_EQ(find("ai-overlay"), nullptr);
    EXPECT_EQ(find("ai-panel-card"), nullptr);
    // The flag is still set, so the panel comes back with the switch and nobody has to open it.
    switch_assistant(true);
    EXPECT_NE(find("ai-panel-card"), nullptr);
}

// ---- The chat view's context.

TEST_F(AssistantWindow, TheChatViewGetsTheWindowsContextEveryFrameAndNoFolderInAVirtualView) {
    ASSERT_TRUE(open_assistant());
    open_panel();
    const stdfs::path folder = work() / "Documents";
    EXPECT_EQ(view().listed_folder, folder);
    EXPECT_TRUE(view().listed_paths.empty());
    // The expected chips are computed from the window by the same function, so the test holds
    // whatever chips there are. The cast is needed because `w()` gives a const window and the host
    // takes one it may change.
    EXPECT_EQ(view().suggestions, ai::suggestion_chips(window::hosts::ai_host(const_cast<QuillonWindow&>(w())).ref()));
    EXPECT_FALSE(view().dark);
    EXPECT_FALSE(view().panel_expanded);

    // Nothing here tells the chat view about the changes. It learns of them when the next frame
    // copies the window's state into it, and this is the path under test.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        win.tab.model.toggle_selected("a.txt");
        win.theme = settings::Theme::dark;
        win.assistant->panel_expanded = true;
    });
    // The selection holds bare names; the view gets them joined to the folder.
    EXPECT_EQ(view().listed_paths, std::vector<stdfs::path>{folder / "a.txt"});
    EXPECT_EQ(view().listed_folder, folder);
    ASSERT_EQ(view().suggestions, ai::suggestion_chips(window::hosts::ai_host(const_cast<QuillonWindow&>(w())).ref()));
    EXPECT_EQ(view().suggestions.front().paths, std::vector<stdfs::path>{folder / "a.txt"});
    EXPECT_TRUE(view().dark);
    EXPECT_TRUE(view().panel_expanded);

    // An entry under the tab's id is what makes the tab virtual; its folder is not touched. The
    // context must therefore look at this map first, or it would still report Documents.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        win.tab.model.clear_selection();
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
    });
    EXPECT_EQ(view().listed_folder, std::nullopt) << "Recents is no folder";
    EXPECT_EQ(view().suggestions, ai::suggestion_chips(window::hosts::ai_host(const_cast<QuillonWindow&>(w())).ref()));
}

// ---- The frame's hand-offs.

TEST_F(AssistantWindow, TheProviderFormKeepsTheFieldFocusedOnThisFrame) {
    // The form's state records which field has the keyboard, and the frame brings it up to date
    // from the window's focus. The test moves only the focus and then reads the form.
    ASSERT_TRUE(open_assistant());
    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        ai::provider_form::open_provider_form(window::hosts::ai_host(win, cx).ref(), std::nullopt);
    });
    ASSERT_NE(ai::provider_form::provider_form_in(*w().modal), nullptr);
    const std::vector<uikit::Handle<ui::components::TextInput>> inputs =
        ai::provider_form::provider_form_inputs(*ai::provider_form::provider_form_in(*w().modal));
    // Fatal, since the lines below index up to `inputs[2]`.
    ASSERT_GE(inputs.size(), 3u);

    // The inputs come in the form's order, where index 2 is the address and index 0 the model.
    act([&](QuillonWindow&, uikit::Window& ui, WindowCx&) { ui::components::focus_search_input(ui, inputs[2]); });
    EXPECT_EQ(ai::provider_form::provider_form_in(*w().modal)->focused_input, ai::provider_form::FormInput::address);
    act([&](QuillonWindow&, uikit::Window& ui, WindowCx&) { ui::components::focus_search_input(ui, inputs[0]); });
    EXPECT_EQ(ai::provider_form::provider_form_in(*w().modal)->focused_input, ai::provider_form::FormInput::model);
    // With the keyboard on the window itself no field is focused, and the form must not keep the
    // last one.
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx&) { ui.focus(win.focus); });
    EXPECT_EQ(ai::provider_form::provider_form_in(*w().modal)->focused_input, std::nullopt);
}

// The request is a one-time record on the window: the frame takes it out and opens the review.
// Were it left in place, each later frame would open the review again.
TEST_F(AssistantWindow, AProposedRenameOpensItsReviewOnceEvenWhenThatRunRedraws) {
    ASSERT_TRUE(open_assistant());
    const stdfs::path item = work() / "Documents" / "a.txt";
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        win.assistant->pending_rename_review = ai::RenameReviewRequest{item, "notes.txt"};
    });
    // Already empty after the frame that followed the change, which shows that the request was
    // taken and not just read.
    EXPECT_FALSE(w().assistant->pending_rename_review);
    const files::BatchRenameState* review = files::open_batch_rename(app::window::hosts::files_host(w()).ref());
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->paths, std::vector<stdfs::path>{item});
    ASSERT_TRUE(review->ai_names);
    EXPECT_EQ(*review->ai_names, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(review->mode, files::RenameMode::suggested);
    // The name is the one the request asked for: the note says so, not that it was read
    // from the file's content.
    draw();
    // Both texts are compared, so that the check fails too if the wrong one of the two notes is
    // chosen.
    EXPECT_EQ(found("batch-ai-note").accessible_name, settings::copy_text(w().catalog, "ai", "rename_note_asked"));
    EXPECT_NE(found("batch-ai-note").accessible_name, settings::copy_text(w().catalog, "ai", "rename_note"));

    // Closed, it stays closed through the frames that follow.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });
    // Two frames, as a request that survived the first one would show in the next.
    draw();
    draw();
    EXPECT_TRUE(w().modal->empty());
}

// ---- The title bar's button.

TEST_F(AssistantWindow, TheButtonOpensTheAssistantWindowOnceAndLeavesWithTheAssistant) {
    ASSERT_TRUE(open_assistant({1280, 800}));
    const uikit::FoundElement& badge = found("ai-badge");
    EXPECT_EQ(badge.accessible_name, "Open Quillon AI");
    EXPECT_EQ(badge.role, uikit::Role::Button);
    EXPECT_NE(find("ai-mark-titlebar"), nullptr);

    // Its tooltip says the same.
    move(middle(badge.bounds));
    // Gives the pointer time to rest on the button, because the tooltip does not come at once.
    t.advance(400ms);
    draw();
    draw();
    EXPECT_TRUE(text->family_of.contains("Open Quillon AI"));

    const std::size_t windows = t.app().windows().size();
    // The badge is looked up again before each click, since frames have been drawn since the last
    // lookup.
    click(middle(found("ai-badge").bounds));
    ASSERT_TRUE(ai::window::find_ai_window(t.app()));
    EXPECT_EQ(t.app().windows().size(), windows + 1);
    // The handle is copied, so its id can be compared after the second click: the same count of
    // windows alone would not rule out one closed and another opened.
    const auto ai_window = *ai::window::find_ai_window(t.app());
    draw();
    click(middle(found("ai-badge").bounds));
    EXPECT_EQ(t.app().windows().size(), windows + 1) << "raised, not opened again";
    EXPECT_EQ(ai::window::find_ai_window(t.app())->id(), ai_window.id());

    switch_assistant(false);
    EXPECT_EQ(find("ai-badge"), nullptr);
}

// Ten tabs are open, more than fit, so the number of chips shown tells the room there is. Without
// the button its 52 px go to the tabs: 355 + 52 = 407. Four chips of 96 need 384, which fits in
// 407 but not in 355.
TEST_F(AssistantWindow, WithoutTheButtonTheTabsGetItsWidthBack) {
    ASSERT_TRUE(open_assistant({1440, 800}));
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        for (int i = 1; i < 10; ++i) {
            const stdfs::path folder = work() / "Documents" / ("t" + std::to_string(i));
            stdfs::create_directories(folder);
            browse::open_tab_in_pane(app::window::hosts::browse_host(win).ref(), 0, folder);
        }
    });
    // Counts the tabs of the first pane that have an element in the frame; the tabs without room
    // have none.
    const auto chips = [&] {
        std::size_t shown = 0;
        for (const std::uint64_t id : w().panes.front().tabs) shown += find(ElementId("tab", id)) ? 1 : 0;
        return shown;
    };
    // 1440 − 733 − 260 (the search field) − 40 (side by side) − 52 = 355: three chips of 96.
    EXPECT_EQ(chips(), 3u);
    switch_assistant(false);
    EXPECT_EQ(chips(), 4u) << "407 px hold four";
}

// ---- The knowledge marks.

class KnowledgeWindow : public AssistantWindow {
protected:
    // Two folders hold a file of the same name, so a mark looked up by name alone would show on
    // both rows.
    void SetUp() override {
        AssistantWindow::SetUp();
        write_file(work() / "Documents" / "notes.md", "Notes kept in the knowledge.");
        stdfs::create_directories(work() / "Other");
        write_file(work() / "Other" / "notes.md", "Notes of another folder.");
    }
    // The element's id carries the file's name but not its folder, so rows in two panes can share
    // it. That is why all matches are collected and the tests check how many there are.
    std::vector<const uikit::FoundElement*> badges() { return frame().find_all(ElementId("ai-mark-notes.md")); }
    // A folder can be in the map with no set yet, so the pointer is tested before it is used.
    bool marked(const stdfs::path& folder) {
        const auto set = w().browse->row_data.knowledge_marks.find(folder);
        return set != w().browse->row_data.knowledge_marks.end() && set->second && set->second->contains("notes.md");
    }
};

// The marks are kept per folder and not per focused tab. Giving each pane the focus in turn shows
// that the badge neither follows the focus nor spreads to the same name next door.
TEST_F(KnowledgeWindow, TwoPanesOnFoldersHoldingTheSameNameBadgeOnlyTheRowInKnowledge) {
    ASSERT_TRUE(open_assistant({1400, 800}, {work() / "Documents"}));
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_in_other_pane(app::window::hosts::browse_host(win).ref(), work() / "Other");
    });
    ASSERT_EQ(w().panes.size(), 2u);
    // The marks and the listing arrive separately, and a badge needs both: a row to sit on and its
    // mark.
    ASSERT_TRUE(settle([&] { return marked(work() / "Documents") && listing_settled(w().tab); }));
    draw();
    // Whichever pane has the focus, only the first pane's row carries the badge.
    for (const std::size_t focused : {1u, 0u}) {
        SCOPED_TRACE(focused);
        const std::uint64_t tab = w().panes[focused].tabs[w().panes[focused].active];
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            browse::activate_tab(app::window::hosts::browse_host(win).ref(), tab);
        });
        ASSERT_EQ(w().focused_pane, focused);
        draw();
        EXPECT_FALSE(marked(work() / "Other"));
        // Fetched in each round after the draw, because the pointers are into the current frame.
        const std::vector<const uikit::FoundElement*> shown = badges();
        ASSERT_EQ(shown.size(), 1u);
        // One badge could still be the wrong one, so its middle must lie in the first pane.
        EXPECT_TRUE(found(ElementId("pane", 0)).bounds.contains(middle(shown.front()->bounds)));
    }

    // Turned off, the assistant's marks go on the next frame and the badge after them.
    switch_assistant(false);
    EXPECT_TRUE(w().browse->row_data.knowledge_marks.empty());
    draw();
    EXPECT_TRUE(badges().empty());
}

TEST_F(KnowledgeWindow, ARowInsideTheSiblingsFoldersTellsSoInItsBadge) {
    lumenforge::test_support::FakeKnowledgeService service{dir.path() / "service.sock"};
    // The window gets no knowledge folders of its own, so any badge seen below comes from what the
    // sibling shares.
    ASSERT_TRUE(open_assistant({1280, 800}));
    auto connection = lumenforge::kb::connect_knowledge_service(service.socket());
    ASSERT_TRUE(connection.has_value());
    auto client = std::make_shared<ai::knowledge::KnowledgeServiceClient>(std::move(*connection));
    client->set_shared({{work() / "Documents"}, true});
    in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx&) {
        ASSERT_TRUE(h.knowledge);
        h.knowledge->shared_knowledge = client;
        // Puts the folder's set of names in place by hand, in the form the hub holds it, so the
        // test waits for no index.
        h.folder_entries[work() / "Documents"] =
            std::make_shared<const std::set<std::string>>(std::set<std::string>{"notes.md"});
    });
    // Two frames: the first carries the hub's state to the row data, and the second draws the rows
    // from it.
    draw();
    draw();
    EXPECT_EQ(w().browse->row_data.sibling_indexed_folders, std::vector<stdfs::path>{work() / "Documents"});
    const std::vector<const uikit::FoundElement*> shown = badges();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->accessible_name, "In Knowledge\nAdded in Tarnwel. Manage it in Tarnwel's Knowledge.");

    // Off, the sibling's folders stay as they were; only the marks go.
    switch_assistant(false);
    EXPECT_EQ(w().browse->row_data.sibling_indexed_folders, std::vector<stdfs::path>{work() / "Documents"});
    // The hub lets go of the client while the service still runs. The local reference goes at the
    // end of the test, before the service, which was declared first.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
}

// ---- What the panel's chat view asks of the window.

class ChatRequests : public AssistantWindow {
protected:
    // Each test of this group starts with the panel open and the composer holding the keyboard. A
    // fatal failure here keeps the test's body from running.
    void SetUp() override {
        AssistantWindow::SetUp();
        write_file(work() / "Other" / "b.txt", "b");
        ASSERT_TRUE(open_assistant({1280, 800}));
        open_panel();
    }
    // Sends the event as if the chat view had raised it, so the window's real handler runs,
    // without any need to find and click the control behind it. The loop delivers the event, and
    // the frame then shows the outcome.
    void emit(ai::ChatViewEvent event) {
        t.app().update(w().assistant->chat_view.value(),
                       [&](ai::ChatView&, ai::ChatViewCx& cx) { cx.emit(std::move(event)); });
        t.run_until_parked();
        draw();
    }
    void show_recents() {
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
        });
    }
    // The body of the provider request that carries `question`, once it has arrived.
    std::optional<std::string> request_asking(std::string_view question) {
        // Waits for two things: the request has arrived, and the hub has no answer in progress, so
        // that a next question does not meet a running one. When several requests carry the text
        // the last one counts; when none comes in time the result is empty.
        std::optional<std::string> body;
        settle([&] {
            for (const lumenforge::test_support::RecordedRequest& request : server.requests())
                if (request.body.find(question) != std::string::npos) body = request.body;
            return body.has_value() && !hub().answer_control;
        });
        return body;
    }
    std::size_t activations(uikit::WindowId id) { return t.platform().fake_window(id)->activations; }
};

// The folder is taken from the view at the moment of asking. The second question goes to the same
// chat, and its request has no folder even though the first one had.
TEST_F(ChatRequests, AQuestionGoesToTheHubWithItsPathsAndTheFolderInViewAndNoFolderInRecents) {
    const stdfs::path folder = work() / "Documents";
    emit(ai::chat_view_event::Ask{"What is in here?", {folder / "a.txt"}});
    ASSERT_GE(hub().chat.messages.size(), 1u);
    EXPECT_EQ(hub().chat.messages.front().text, "What is in here?");
    EXPECT_EQ(hub().chat.messages.front().files, std::vector<stdfs::path>{folder / "a.txt"});
    const std::optional<std::string> in_folder = request_asking("What is in here?");
    ASSERT_TRUE(in_folder) << "the provider was asked";
    EXPECT_NE(in_folder->find("<folder path="), std::string::npos);
    EXPECT_NE(in_folder->find(folder.string()), std::string::npos);

    show_recents();
    emit(ai::chat_view_event::Ask{"And what came lately?", {}});
    const std::optional<std::string> in_recents = request_asking("And what came lately?");
    ASSERT_TRUE(in_recents);
    EXPECT_EQ(in_recents->find("<folder path="), std::string::npos) << "Recents is no folder";
}

// A chip's task works on the folder in view, so it needs one. `StartTaskIn` brings its own path
// and leaves the view out of it.
TEST_F(ChatRequests, TaskChipsStartTheirTaskOnAFolderAndNothingInAVirtualView) {
    show_recents();
    emit(ai::chat_view_event::StartTask{ai::kChipCleanup});
    EXPECT_FALSE(hub().task) << "no folder, no task";

    // Erasing the entry is enough to bring the tab back to its folder, Documents.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.browse->virtual_views.erase(win.tab.id); });
    emit(ai::chat_view_event::StartTask{ai::kChipCleanup});
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->folder, work() / "Documents");
    EXPECT_EQ(hub().task->kind, ai::hub::FolderTaskKind::Cleanup);
    // The slot is emptied first, so that the task found after the next event must be the new one.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::cancel_task(h, cx); });
    ASSERT_FALSE(hub().task);

    emit(ai::chat_view_event::StartTaskIn{(work() / "Other").string(), ai::kChipCleanup});
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->folder, work() / "Other") << "its own folder, not the one in view";
}

TEST_F(ChatRequests, PopOutHidesThePanelAndOpensTheAssistantWindowThenRaisesIt) {
    emit(ai::chat_view_event::PopOut{});
    EXPECT_FALSE(w().assistant->panel_open);
    EXPECT_EQ(find("ai-overlay"), nullptr);
    EXPECT_TRUE(w().focus.is_focused(window()));
    const std::optional<uikit::WindowHandle<ai::window::state::AiWindow>> opened = ai::window::find_ai_window(t.app());
    ASSERT_TRUE(opened);
    // Counted after the first pop-out, so the assistant window is already included and the second
    // one must not add to it.
    const std::size_t windows = t.app().windows().size();

    open_panel();
    // The window count cannot tell a raised window from one left alone, so the platform's count of
    // activations is compared as well.
    const std::size_t before = activations(opened->id());
    emit(ai::chat_view_event::PopOut{});
    EXPECT_FALSE(w().assistant->panel_open);
    EXPECT_EQ(t.app().windows().size(), windows) << "the one assistant window";
    EXPECT_GT(activations(opened->id()), before) << "raised";
}

TEST_F(ChatRequests, ExpandTwiceGivesTheCardItsFirstSizeAndEscapeGivesTheKeyboardBack) {
    const Bounds<float> first = card();
    emit(ai::chat_view_event::ToggleExpand{});
    EXPECT_TRUE(w().assistant->panel_expanded);
    EXPECT_EQ(card(), (Bounds<float>{{1280 - 20 - 860, 800 - 20 - 672}, {860, 672}}));
    emit(ai::chat_view_event::ToggleExpand{});
    EXPECT_EQ(card(), first);

    // Without this the check after Escape would prove nothing, as the window would have had the
    // keyboard all along.
    ASSERT_FALSE(w().focus.is_focused(window())) << "the composer has the keyboard";
    emit(ai::chat_view_event::Escape{});
    EXPECT_TRUE(w().focus.is_focused(window()));

    emit(ai::chat_view_event::Close{});
    EXPECT_FALSE(w().assistant->panel_open);
}

// One Escape does one thing: it goes to the topmost layer that wants it. The panel stays open
// through both presses, since neither the menu nor the composer hands the key on to it.
TEST_F(ChatRequests, EscapeClosesAMenuOverTheComposerFirstAndThenIsTheComposers) {
    ASSERT_FALSE(w().focus.is_focused(window())) << "the composer has the keyboard";
    // Kept to compare the exact focus after the menu closes; that the window is not focused would
    // not show the keyboard is still in the composer.
    const std::optional<uikit::FocusId> composer = window().focused();
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        window::commands::show_menu_rows(
            win,
            {window::commands::OverlayMenuItem::entry(
                "Tag", window::commands::command_call("toggle_tag",
                                                      window::commands::payload::Named{"x", {work() / "Documents"}}))},
            cx);
    });
    draw();
    ASSERT_TRUE(w().modal->holds_menu());

    input(uikit::KeyDownEvent{"escape", {}, std::nullopt, false});
    EXPECT_TRUE(w().modal->empty()) << "the menu closes first";
    EXPECT_EQ(window().focused(), composer) << "the composer keeps the keyboard";
    EXPECT_TRUE(w().assistant->panel_open);

    // The second press is the composer's: the keyboard goes back to the window.
    input(uikit::KeyDownEvent{"escape", {}, std::nullopt, false});
    EXPECT_TRUE(w().focus.is_focused(window()));
    EXPECT_TRUE(w().assistant->panel_open);
}

// Three things have to happen for one event: the settings page goes, the tab moves to the item's
// folder, and the item is selected. The last has to wait for the new folder's listing, hence
// `settle`.
TEST_F(ChatRequests, ASourceOpenedOverTheSettingsPageClosesItAndSelectsTheItemInItsFolder) {
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { window::toggle_settings(win, ui, cx); });
    ASSERT_TRUE(w().settings_open);
    emit(ai::chat_view_event::OpenPath{(work() / "Other" / "b.txt").string()});
    EXPECT_FALSE(w().settings_open);
    ASSERT_TRUE(settle([&] {
        return w().tab.folder == work() / "Other" &&
               window::panes::selected_paths(w()) == std::vector<stdfs::path>{work() / "Other" / "b.txt"};
    }));
}

// The rename is done on disk by hand and then recorded, so the undo has a real file to move back.
TEST_F(ChatRequests, AClickOnTheStatusBarsUndoUnderThePanelClosesItAndUndoes) {
    const stdfs::path folder = work() / "Documents";
    stdfs::rename(folder / "a.txt", folder / "b.txt");
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::undo::record_undo(win.files->undo_history, {files::undo::RenameItem{folder, "a.txt", "b.txt"}},
                                 "Renamed a.txt");
        win.status_message = "Renamed a.txt";
    });
    draw();
    ASSERT_TRUE(w().assistant->panel_open);
    ASSERT_NE(find("undo-link"), nullptr) << "the offer shows under the dim";
    // The link lies under the dim, so this one click has to do both: close the panel and reach the
    // link below.
    click(middle(found("undo-link").bounds));
    EXPECT_FALSE(w().assistant->panel_open);
    ASSERT_TRUE(settle([&] { return stdfs::exists(folder / "a.txt"); })) << "the rename was taken back";
    EXPECT_FALSE(stdfs::exists(folder / "b.txt"));
}

TEST_F(ChatRequests, UndoTakesBackOnlyASettingsChangeAndNotAPlainRename) {
    const stdfs::path folder = work() / "Documents";
    stdfs::rename(folder / "a.txt", folder / "b.txt");
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::undo::record_undo(win.files->undo_history, {files::undo::RenameItem{folder, "a.txt", "b.txt"}},
                                 "Renamed a.txt");
    });
    // The top step is a rename, so the event must leave it alone.
    emit(ai::chat_view_event::UndoSettingChange{});
    // There is no sign to wait for when nothing should happen. The loop gives a wrong undo at
    // least 100 ms to reach the disk before the file is checked.
    for (int round = 0; round < 50; ++round) {
        std::this_thread::sleep_for(2ms);
        t.run_until_parked();
    }
    EXPECT_TRUE(stdfs::exists(folder / "b.txt")) << "the rename stays";
    ASSERT_TRUE(w().files->undo_history.undo_top);
    EXPECT_TRUE(std::holds_alternative<files::undo::RenameItem>(w().files->undo_history.undo_top->kind));

    // Now a settings step lies on top of the rename. The event takes that one step and stops, and
    // the rename is the top again.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::undo::record_undo(win.files->undo_history, {files::undo::SettingValues{}}, "Changed the theme");
    });
    emit(ai::chat_view_event::UndoSettingChange{});
    ASSERT_TRUE(w().files->undo_history.undo_top);
    EXPECT_TRUE(std::holds_alternative<files::undo::RenameItem>(w().files->undo_history.undo_top->kind))
        << "the settings step went";
}

TEST_F(ChatRequests, TheSettingsButtonsOpenTheSettingsPageScrolledToItsAssistantSection) {
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { window::toggle_settings(win, ui, cx); });
    draw();
    const uikit::ScrollHandle& scroll = w().settings_page->scroll;
    const ElementId title("settings-section", "AI");
    for (const ai::ChatViewEvent& event : {ai::ChatViewEvent(ai::chat_view_event::KnowledgeSetup{}),
                                           ai::ChatViewEvent(ai::chat_view_event::OpenSettings{})}) {
        // Scrolled to the very end first, so that the title can only be at the top if the event
        // moved the page. The second round starts from the end again, otherwise it would pass on
        // the first round's position.
        w().settings_page->scroll.set_offset(scroll.max_offset());
        draw();
        ASSERT_GT(scroll.offset(), 0);
        emit(event);
        draw();
        EXPECT_TRUE(w().settings_open);
        EXPECT_EQ(*w().settings_page->section, 4);
        // The request is carried out by a frame and then cleared; one left standing would pull the
        // page back whenever the user scrolled away.
        EXPECT_EQ(w().settings_page->reveal_ai_request, 0) << "the request was carried out";
        // Compares the title's place with the top edge of the scrolled area, with half a pixel for
        // rounding.
        EXPECT_NEAR(found(title).bounds.origin.y - scroll.top(), 0, 0.5);
    }
}

// ---- The sheets' folder task.

TEST_F(AssistantWindow, DismissingTheOrganizeSheetCancelsTheRunningTaskBeforeTheSlotEmpties) {
    ASSERT_TRUE(open_assistant());
    const stdfs::path folder = work() / "Documents";
    // Sets up a task as it is while its sheet is open: the task in the hub's slot, its stop token
    // held there, and the plan shown. The token is handed back because the slot is empty after the
    // dismissal, and the test could not ask it there.
    const auto begin = [&] {
        auto token = ai::hub::StopControl::create();
        in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
            ai::hub::begin_task(h, cx, ai::hub::FolderTaskKind::Organize, folder, 3, ai::hub::TaskStage::Planning);
            ai::hub::hold_task_token(h, token);
        });
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            ::quillon::ai::PlanGroup group;
            group.folder = "Notes";
            group.moves.push_back({"a.txt", std::nullopt});
            ai::organize::open_organize_plan(window::hosts::ai_host(win).ref(), folder, {std::move(group)},
                                             {{"a.txt", 1, false}}, false, false);
        });
        EXPECT_FALSE(w().modal->empty());
        return token;
    };

    // A press beside the sheet.
    const auto beside = begin();
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { ui::dialogs::dismiss_dialog(win, ui, cx); });
    // An empty slot alone is not enough: work that holds the token would run on unseen. The token
    // must have been stopped before the slot let go of it.
    EXPECT_TRUE(beside->is_stopped());
    EXPECT_FALSE(hub().task);
    EXPECT_TRUE(w().modal->empty());

    // Escape.
    const auto escaped = begin();
    // The keyboard's way out must end as the pointer's does: token stopped, slot empty, sheet
    // gone.
    input(uikit::KeyDownEvent{"escape", {}, std::nullopt, false});
    EXPECT_TRUE(escaped->is_stopped());
    EXPECT_FALSE(hub().task);
    EXPECT_TRUE(w().modal->empty());
}

}  // namespace
}  // namespace quillon::app::testing

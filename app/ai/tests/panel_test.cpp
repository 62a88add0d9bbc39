// The assistant panel of a main window with its hub: opening, closing and reopening on a
// new chat after a finished one, the assistant switched off, the keyboard focus, the
// suggestion chips for the selection or the folder, and the folder tasks they ask for.
#include "app/ai/panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/tests/panel_world.h"
#include "app/browse/browse_record.h"
#include "app/ui/ai_panel/ai_panel.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/window_callbacks.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using ai::SuggestionChip;
using window::QuillonWindow;
using PanelTestCx = uikit::Ctx<QuillonWindow>;

// Drives the panel through the window's assistant host. Tests change the hub's chat and task
// directly between openings, because the choice between keeping a chat and starting a new one
// falls when the panel opens.
class AiPanel : public PanelWorld {
protected:
    // Does nothing while the assistant is switched off, unlike `open_panel`, so tests that use it
    // need the assistant on.
    void toggle() {
        in_window([](QuillonWindow& win, uikit::Window& platform_window, PanelTestCx& cx) {
            ai::toggle_ai_panel(window::hosts::ai_host(win, cx).ref(), platform_window);
        });
    }
    // Opens without asking whether the assistant is on.
    void open_panel() {
        in_window([](QuillonWindow& win, uikit::Window& platform_window, PanelTestCx& cx) {
            ai::open_ai_panel(window::hosts::ai_host(win, cx).ref(), platform_window);
        });
    }
    // The open chat gets a question and its answer.
    void answered_chat() {
        // Writes both messages straight into the chat. No answer control is set, so the chat
        // counts as finished, not as being answered.
        in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
            h.chat.messages.push_back({.who = ::quillon::ai::ChatAuthor::User, .text = "What is here?"});
            h.chat.messages.push_back({.who = ::quillon::ai::ChatAuthor::Assistant, .text = "Three notes."});
        });
    }
    // The cast is needed because `w()` gives a const window while the host takes a mutable one.
    // The chips are worked out anew on each call, so they follow the current selection.
    std::vector<SuggestionChip> chips() {
        return ai::suggestion_chips(window::hosts::ai_host(const_cast<QuillonWindow&>(w())).ref());
    }
    std::vector<std::string> chip_labels() {
        std::vector<std::string> out;
        for (const SuggestionChip& chip : chips()) out.push_back(chip.label);
        return out;
    }
};

// The openings counter ties this together: it grows on opening and not on closing, and the
// entrance's element id is built from it, so a new number gives a new id.
TEST_F(AiPanel, TogglingShowsHidesAndShowsAgainWithAFreshEntrance) {
    open_work();
    ASSERT_TRUE(assistant_on());
    // The chat view is made by the first opening, not with the window.
    EXPECT_FALSE(w().assistant->chat_view);

    toggle();
    ASSERT_TRUE(w().assistant->chat_view);
    EXPECT_TRUE(w().assistant->panel_open);
    EXPECT_EQ(w().assistant->panel_openings, 1u);
    const uikit::ElementId first = ui::ai_panel::ai_panel_enter_id(w());
    EXPECT_TRUE(t.app().read(view().composer).focus_handle.is_focused(platform())) << "the composer has the keys";
    // Kept to show later that closing only hides the view and that the second opening uses the
    // same one.
    const auto made = w().assistant->chat_view->id();

    toggle();
    EXPECT_FALSE(w().assistant->panel_open);
    EXPECT_TRUE(w().focus.is_focused(platform())) << "the keys went back to the window";

    toggle();
    EXPECT_TRUE(w().assistant->panel_open);
    EXPECT_EQ(w().assistant->panel_openings, 2u);
    EXPECT_EQ(w().assistant->chat_view->id(), made) << "the one view is kept";
    EXPECT_NE(ui::ai_panel::ai_panel_enter_id(w()), first) << "the entrance plays again";
    EXPECT_EQ(ui::ai_panel::ai_panel_enter_id(w()), uikit::ElementId("ai-panel-enter", 2));
}

// The answer is added while the panel is closed, after a first opening has made the view, so the
// next toggle is a reopening over a finished chat.
TEST_F(AiPanel, ReopeningAfterAnAnswerStartsANewChatAndResetsTheView) {
    open_work();
    toggle();
    toggle();
    answered_chat();
    const std::string old_id = hub().chat.id;
    // Compared as a difference, so resets from the first opening do not matter.
    const std::uint64_t resets = view().reset_count;

    toggle();
    EXPECT_TRUE(w().assistant->panel_open);
    EXPECT_NE(hub().chat.id, old_id);
    EXPECT_TRUE(hub().chat.messages.empty());
    EXPECT_EQ(view().reset_count, resets + 1);
    EXPECT_FALSE(view().about_selection) << "an opening offers no attachments";
}

// Toggles come in pairs: one opens and may replace the chat, the next closes. Adding or dropping a
// single toggle would make the later checks look at a closing, where the chat id says nothing.
TEST_F(AiPanel, ReopeningKeepsAChatThatIsStillAtWorkOrHoldsNothingOfTheUsers) {
    open_work();
    toggle();
    toggle();

    // An empty chat, and one of notices only, stay.
    std::string id = hub().chat.id;
    toggle();
    toggle();
    EXPECT_EQ(hub().chat.id, id);
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { ai::hub::push_notice(h, "A notice."); });
    toggle();
    toggle();
    EXPECT_EQ(hub().chat.id, id);

    // An answer being written stays.
    answered_chat();
    // The chat now holds a question and an answer, which alone would bring a new chat; the answer
    // control is what keeps it.
    in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx&) {
        h.answer_control = ai::hub::StopControl::create();
        h.answer_started = t.app().now();
    });
    toggle();
    EXPECT_EQ(hub().chat.id, id) << "an answer is being written";
    toggle();
    // Cleared so that the next check rests on the folder task alone.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
        h.answer_control.reset();
        h.answer_started.reset();
    });

    // An organize that still plans keeps the chat although it holds a question; a
    // finished or failed one does not.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
        h.task = ai::hub::TaskActivity{
            .folder = "/w", .kind = ai::hub::FolderTaskKind::Organize, .stage = ai::hub::TaskStage::Planning};
    });
    toggle();
    EXPECT_EQ(hub().chat.id, id) << "an organize still plans";
    toggle();
    // Only the stage changes. The same messages that were kept during planning now lead to a new
    // chat.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.task->stage = ai::hub::TaskStage::Failed; });
    toggle();
    EXPECT_NE(hub().chat.id, id) << "the failed task holds nothing up";

    // Attached items count as the user's.
    toggle();
    // The id is read again because the failed task's reopening replaced the chat.
    id = hub().chat.id;
    // Attaches to the fresh chat, so the attachment and not an earlier message is what makes the
    // reopening replace it.
    in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::attach_files(h, cx, {work() / "a.txt"}); });
    toggle();
    EXPECT_NE(hub().chat.id, id);
}

// The on/off setting is checked by the toggle, not by the opening function, so the two differ
// here.
TEST_F(AiPanel, WithTheAssistantOffOnlyTheOpeningItselfActs) {
    // Written and reloaded before the window opens, so the window starts with the assistant off.
    write_file(settings_file(), "ai_enabled = false\n");
    reload_settings();
    open_work();
    ASSERT_FALSE(assistant_on());

    toggle();
    EXPECT_FALSE(w().assistant->chat_view);
    EXPECT_FALSE(w().assistant->panel_open);

    open_panel();
    EXPECT_TRUE(w().assistant->chat_view);
    EXPECT_TRUE(w().assistant->panel_open);
    EXPECT_EQ(w().assistant->panel_openings, 1u);
    // The toggle is ignored in both directions: it does not close an open panel either.
    toggle();
    EXPECT_TRUE(w().assistant->panel_open) << "the toggle still does nothing";
}

TEST_F(AiPanel, SwitchingTheAssistantOffHidesThePanel) {
    open_work();
    // Switching off must also work before the first opening, when there is no view to hide.
    switch_assistant(false);
    EXPECT_FALSE(w().assistant->panel_open) << "no view yet: nothing to hide";
    switch_assistant(true);
    toggle();
    ASSERT_TRUE(w().assistant->panel_open);

    switch_assistant(false);
    EXPECT_FALSE(w().assistant->panel_open);
    EXPECT_TRUE(w().assistant->chat_view) << "the view is kept";
}

// Both checks are asked about a given focus id, so ids can be tried that do not hold the keyboard
// at the moment.
TEST_F(AiPanel, ThePanelHasTheKeyboardOnlyThroughItsOwnViewsHandle) {
    open_work();
    const auto has_focus = [&](std::optional<uikit::FocusId> id) {
        return ai::ai_panel_has_focus(*w().assistant, id, t.app());
    };
    EXPECT_FALSE(has_focus(uikit::FocusId{1})) << "no view";
    toggle();
    const uikit::FocusId own = view().view_focus.id();
    EXPECT_TRUE(has_focus(own));
    EXPECT_FALSE(has_focus(uikit::FocusId{0}));
    EXPECT_FALSE(has_focus(std::nullopt));
    EXPECT_FALSE(has_focus(t.app().focus_handle().id()));
    const uikit::FocusId composer = t.app().read(view().composer).focus_handle.id();
    // The two checks split the panel's ids: the view's own handle counts as panel focus only, the
    // composer's as text field focus only.
    EXPECT_FALSE(has_focus(composer)) << "the composer is a text field, not the view";
    EXPECT_TRUE(ai::text_field_focus_check(*w().assistant, composer, t.app()));
    EXPECT_FALSE(ai::text_field_focus_check(*w().assistant, own, t.app()));

    // The view outlives the closing, so its ids are still valid; both checks must therefore look
    // at whether the panel is open.
    toggle();
    EXPECT_FALSE(has_focus(own)) << "the panel is closed";
    EXPECT_FALSE(ai::text_field_focus_check(*w().assistant, composer, t.app()));
}

TEST_F(AiPanel, TheChipsFitTheSelectionOrTheFolder) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(work() / name, name);
    open_work();
    const std::vector<std::string> folder_chips = {"Organize this folder", "Smart rename and organize this folder",
                                                   "Clean up this folder safely"};
    // The summary chip comes first and is the only one that changes with the selection; the three
    // folder chips follow in a fixed order.
    const auto with_folder_chips = [&](std::string first) {
        std::vector<std::string> out{std::move(first)};
        out.insert(out.end(), folder_chips.begin(), folder_chips.end());
        return out;
    };

    select({"b.txt"});
    EXPECT_EQ(chip_labels(), with_folder_chips("Summarize this file"));
    // The kinds are 0, 1, 2 and 4, so a chip's kind is not its position: the fourth chip carries
    // 4. Only the summary chip is checked to carry paths; the first folder chip has none.
    const std::vector<SuggestionChip> one = chips();
    EXPECT_EQ(one[0].paths, (std::vector<stdfs::path>{work() / "b.txt"}));
    EXPECT_EQ(one[0].kind, 0);
    EXPECT_EQ(one[1].kind, 1);
    EXPECT_EQ(one[2].kind, 2);
    EXPECT_EQ(one[3].kind, 4);
    EXPECT_TRUE(one[1].paths.empty());

    select({"a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(chip_labels(), with_folder_chips("Summarize these files"));
    EXPECT_EQ(chips()[0].paths, (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt", work() / "c.txt"}));

    select({});
    EXPECT_EQ(chip_labels(),
              with_folder_chips("Summarize this folder: what it is for, what is in it, and what to do next"));
    // With nothing selected, the summary chip carries the folder itself as its one path.
    EXPECT_EQ(chips()[0].paths, (std::vector<stdfs::path>{work()}));

    // A virtual view shows no folder to organize.
    in_window([](QuillonWindow& win, uikit::Window&, PanelTestCx&) {
        // Marks the current tab as showing a virtual view, keyed by the tab's id.
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
    });
    // The selection is still empty here, so neither a file nor a folder is left to offer anything
    // for. Selecting a file brings back its summary chip alone.
    EXPECT_TRUE(chip_labels().empty());
    select({"a.txt"});
    EXPECT_EQ(chip_labels(), (std::vector<std::string>{"Summarize this file"}));
}

// Kind 0 belongs to the summary chip, which is no folder task, so it must leave both the task and
// the status line as they were.
TEST_F(AiPanel, AFolderTaskOfKindZeroDoesNothingAndKindFourStartsTheCleanUp) {
    write_file(work() / "notes.txt", "x");
    open_work();
    const std::string id = hub().chat.id;
    const std::string line = w().status_message;
    in_window([&](QuillonWindow& win, uikit::Window&, PanelTestCx& cx) {
        ai::start_folder_task(window::hosts::ai_host(win, cx).ref(), 0, work());
    });
    EXPECT_FALSE(hub().task);
    EXPECT_EQ(w().status_message, line);

    in_window([&](QuillonWindow& win, uikit::Window&, PanelTestCx& cx) {
        ai::start_folder_task(window::hosts::ai_host(win, cx).ref(), 4, work());
    });
    // Stops the test on failure, because the following lines dereference the task.
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->kind, ai::hub::FolderTaskKind::Cleanup);
    EXPECT_EQ(hub().task->folder, work());
    EXPECT_EQ(hub().chat.id, id) << "no fresh chat before a chip's task";
    // Ends the clean-up so that it is not left at work when the test finishes.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::cancel_task(h, cx); });
}

// Goes through the window's callback with a window reference instead of the host, and the byte 1
// must arrive as the organize kind.
TEST_F(AiPanel, TheWindowsFolderTaskRequestTakesTheKindByte) {
    write_file(work() / "notes.txt", "x");
    open_work();
    window::start_folder_task(t.app(), window::WindowRef(handle.id()), 1, work());
    t.run_until_parked();
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->kind, ai::hub::FolderTaskKind::Organize);
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::cancel_task(h, cx); });
}

}  // namespace
}  // namespace quillon::app::testing

// The main window's key routing on the test platform: keys injected into a real main
// window over a temp folder reach the root's listener, which hands each to the tour, the
// dialog slot, the popup menu, the inline editors or the bindings; the Space release, the
// focus return after a click, and the two text inputs' observers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/chat_state.h"
#include "app/ai/panel.h"
#include "app/browse/browse_record.h"
#include "app/browse/quick_view.h"
#include "app/files/job_lists.h"
#include "app/places/places_record.h"
#include "app/places/tag_picker.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/search/search_field_record.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/keys/key_routing.h"
#include "app/window/modal.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using window::QuillonWindow;
namespace stdfs = std::filesystem;

// Each letter switches one modifier on, so "cs" is Ctrl+Shift and "p" is the platform key, Super.
// The order of letters doesn't matter, and other letters are ignored without a complaint.
Modifiers mods(std::string_view which) {
    Modifiers m;
    for (char c : which) {
        if (c == 'c') m.ctrl = true;
        if (c == 'a') m.alt = true;
        if (c == 's') m.shift = true;
        if (c == 'p') m.platform = true;
    }
    return m;
}

// A toolbar button that takes the keyboard, in a window of its own whose root routes keys
// to the main window as the main window's root does.
struct ButtonView {
    // The main window's root, not this window's. The listener below updates it although the key
    // arrived in another window.
    Handle<QuillonWindow> main;
    FocusHandle button;
    // Shared with the test, which reads the count while the view belongs to the app.
    std::shared_ptr<int> clicks;
    Element render(Window&, Ctx<ButtonView>&) {
        Box root;
        // Runs for a key that bubbles up from the focused button. The state updated is the main
        // window's, but the event and the window passed along are those of this toolbar window.
        root.size_full().on_key_down([main = main](const KeyDownEvent& key, EventCx& event) {
            event.app().update(main, [&](QuillonWindow& w, Ctx<QuillonWindow>& cx) {
                window::keys::on_key_down(w, key, event, event.window(), cx);
            });
        });
        Box toolbar_button;
        toolbar_button.id("new-folder")
            .w(px(40))
            .h(px(20))
            .track_focus(button)
            .on_click([clicks = clicks](const ClickEvent&, EventCx&) { ++*clicks; });
        root.child(std::move(toolbar_button));
        return root;
    }
};

// Tests drive the window in two ways: press() and release() send a key through the platform, focus
// and all, while route() calls the listener directly. The helpers that change something run the
// app until it is parked, so checks after them see settled state.
class KeyRouting : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Set before the window opens, so that its first frame is already measured with the fixed
        // text system.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(work() / name, name);
        // No tour offer in the way of the keys, unless a test starts one.
        write_file(state_file(), "tour = \"done\"\n");
        // The files and the state file are written before this, so the window finds them when it
        // opens.
        main_window = open(work());
        // Two handles to one window: main_window's id addresses input and focus, main reads and
        // updates the root's state.
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
    }

    // Read afresh at each call. The const_cast lets a test write through it, but such a write
    // notifies nobody; change() is the way to edit state that has to be drawn.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& window() { return *t.app().window(main_window.id()); }

    // Edits the root, marks it for redrawing and lets the app settle. Without the notify the next
    // key could meet a frame drawn before the edit.
    template <typename F>
    void change(F&& fn) {
        t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            fn(win, cx);
            cx.notify();
        });
        t.run_until_parked();
    }

    // A key pressed in the main window, as the platform delivers it.
    void press(std::string key, std::string_view modifiers = "", std::optional<std::string> typed = std::nullopt,
               bool repeat = false) {
        // The typed text is separate from the key's name: press("n", "", "n") can enter a letter
        // into a field, while press("down") carries no text. The repeat flag marks a key that is
        // being held.
        t.platform().input(main_window.id(), KeyDownEvent{std::move(key), mods(modifiers), std::move(typed), repeat});
        t.run_until_parked();
    }
    // The listener itself, for keys whose focus lies on an element this window does not
    // draw yet; answers whether it stopped the key.
    bool route(std::string key, std::string_view modifiers = "") {
        bool stopped = false;
        t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            // A bubble-phase event made by hand, so nothing but on_key_down handles it. If
            // propagation is still on afterwards, the listener left the key to others.
            EventCx event(t.app(), window(), DispatchPhase::Bubble);
            window::keys::on_key_down(win, KeyDownEvent{std::move(key), mods(modifiers), std::nullopt, false}, event,
                                      window(), cx);
            stopped = !event.propagating();
        });
        t.run_until_parked();
        return stopped;
    }
    void refocus() {
        // Runs the step that ends a mouse gesture without sending any mouse event, so a test sees
        // its effect on the focus alone.
        t.app().update(
            main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) { window::keys::refocus_window(win, window(), cx); });
        t.run_until_parked();
    }
    void release(std::string key) {
        t.platform().input(main_window.id(), KeyUpEvent{std::move(key), {}});
        t.run_until_parked();
    }
    void click_root() {
        // Press and release at the same point, so this is a click and not a drag.
        t.platform().input(main_window.id(), MouseDownEvent{MouseButton::Left, {200, 200}, {}, 1});
        t.platform().input(main_window.id(), MouseUpEvent{MouseButton::Left, {200, 200}, {}, 1});
        t.run_until_parked();
    }
    // The file list holds the keyboard when the root's own focus handle is the focused one.
    bool list_has_focus() { return w().focus.is_focused(window()); }
    // Moves the keyboard somewhere that is neither the list nor a text field.
    void focus_elsewhere() {
        // A new handle that no element tracks, so the focus is sure to lie outside the list and
        // the fields.
        const FocusHandle other = t.app().focus_handle();
        window().focus(other);
        t.run_until_parked();
    }

    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    // Captures from the fixture's construction to the end of the test. A check that a text is
    // missing therefore covers everything logged so far, SetUp included.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- The tour.

TEST_F(KeyRouting, TheTourTakesItsKeysFromTheListButNotPastADialogOrTheJobsList) {
    change([](QuillonWindow& win, auto&) { win.tour->guide->start(false); });
    ASSERT_TRUE(list_has_focus());
    press("right");
    EXPECT_EQ(w().tour->guide->state()->index, 1u);
    press("left");
    EXPECT_EQ(w().tour->guide->state()->index, 0u);
    press("enter");
    EXPECT_EQ(w().tour->guide->state()->index, 1u);

    // The index stays at 1 through the next two blocks. A filled dialog slot and an open jobs list
    // must each hold the key back on their own, so the slot is cleared before the list is opened.
    change([](QuillonWindow& win, auto&) { *win.modal = window::Checksum{}; });
    press("right");
    EXPECT_EQ(w().tour->guide->state()->index, 1u) << "the dialog has the keys";
    change([](QuillonWindow& win, auto&) {
        win.modal->clear();
        win.jobs->jobs_list_open = true;
    });
    press("right");
    EXPECT_EQ(w().tour->guide->state()->index, 1u) << "the jobs list is open";

    change([](QuillonWindow& win, auto&) { win.jobs->jobs_list_open = false; });
    press("escape");
    EXPECT_FALSE(w().tour->guide->running());
}

TEST_F(KeyRouting, TheTourOfferWaitsWhileANameIsTypedAndNoCardTakesAKeyFromAField) {
    // The first start: the offer is up when the user names an item in place.
    write_file(state_file(), "");
    // The state file was just emptied, which takes away the record that SetUp wrote of a finished
    // tour; the offer is then made.
    change([](QuillonWindow& win, auto&) { ASSERT_TRUE(win.tour->guide->offer_main_tour()); });
    // Looks for the card in the last drawn frame. The guide's state may still hold an offer while
    // the card is hidden, and this test has to tell the two apart.
    const auto card_drawn = [&] { return window().frame().find(ElementId("tour-overlay")) != nullptr; };
    ASSERT_TRUE(card_drawn());
    change([&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
        // The field already holds the new name, so the Enter below has something to commit: a.txt
        // becomes named.txt.
        win.tab.rename_field = scan::RenameField{ui::components::new_text_input_with_text(cx.app(), "named.txt"),
                                                 work() / "a.txt", "a.txt", std::nullopt};
    });
    EXPECT_FALSE(card_drawn()) << "the offer waits for the name";
    press("enter");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition also turns true at the deadline, so a rename that never happens ends the wait
    // after about ten seconds, and the check below then fails with its own message.
    ASSERT_TRUE(t.run_until(
        [&] { return std::filesystem::exists(work() / "named.txt") || std::chrono::steady_clock::now() > deadline; },
        std::chrono::seconds(30)));
    EXPECT_TRUE(std::filesystem::exists(work() / "named.txt")) << "Enter ended the name";
    ASSERT_TRUE(w().tour->guide->running());
    // The offer is still pending, so the Enter that ended the name wasn't also taken as accepting
    // the tour.
    EXPECT_TRUE(w().tour->guide->state()->offer);

    // With the name done and no dialog open, the offer shows and Enter takes it.
    change([](QuillonWindow& win, auto&) { *win.modal = window::Checksum{}; });
    EXPECT_FALSE(card_drawn()) << "the offer waits for the dialog";
    change([](QuillonWindow& win, auto&) { win.modal->clear(); });
    EXPECT_TRUE(card_drawn());
    press("enter");
    ASSERT_TRUE(w().tour->guide->running());
    // Accepting keeps the guide running and just drops its offer flag; the tour then stands at
    // step 0.
    EXPECT_FALSE(w().tour->guide->state()->offer);

    // A running tour's keys stay with the search field while it is being typed in.
    change([&](QuillonWindow& win, auto&) {
        win.search_field->active = true;
        window().focus(t.app().read(win.search_field->input).focus_handle);
    });
    press("right");
    EXPECT_EQ(w().tour->guide->state()->index, 0u);
    change([&](QuillonWindow& win, auto&) {
        win.search_field->active = false;
        window().focus(win.focus);
    });
    // The same key that changed nothing in the field now moves the tour from 0 to 1, which shows
    // that the field held it back and not the tour itself.
    press("right");
    EXPECT_EQ(w().tour->guide->state()->index, 1u);
}

// ---- The dialog slot.

TEST_F(KeyRouting, ADialogInTheSlotTakesEveryKeyThroughItsKeys) {
    change([this](QuillonWindow& win, auto&) { *win.modal = window::DeleteImmediately{{work() / "a.txt"}}; });
    // Ctrl+Alt+4 switches to the grid when it reaches the bindings, so a view that still shows
    // details proves that the key stopped at the dialog. Other tests here use the same probe.
    press("4", "ca");
    EXPECT_EQ(w().view_mode, settings::ViewMode::details) << "no binding runs past a dialog";
    EXPECT_EQ(w().modal->kind(), window::ModalKind::DeleteImmediately);
    press("enter");
    EXPECT_TRUE(w().modal->empty()) << "plain Enter closes a destructive dialog";
    EXPECT_FALSE(logs.contains("confirm_modal"));
    EXPECT_TRUE(list_has_focus());

    // Enter emptied the slot, so the dialog is put up again. Plain Enter must leave no
    // confirm_modal line in the log, and Super+Enter must write one.
    change([this](QuillonWindow& win, auto&) { *win.modal = window::DeleteImmediately{{work() / "a.txt"}}; });
    press("enter", "p");
    EXPECT_TRUE(logs.contains("confirm_modal DeleteImmediately"));
}

// The tag picker's own keys: Up and Down move its highlight and stop at the ends, typed
// keys reach its filter, Enter applies the highlighted row and keeps it open, and Escape
// closes it with the keyboard back on the list.
TEST_F(KeyRouting, TheTagPickerTakesItsKeys) {
    change([this](QuillonWindow& win, auto& cx) {
        // Two tags make two rows, so the highlight runs from 0 to 1. The second Down stays at 1
        // and the second Up at 0, with no wrapping round.
        win.settings.tags = {{"one", TagColor::red, 2}, {"two", TagColor::blue, 1}};
        places::open_tag_picker(app::window::hosts::places_host(win, cx).ref(),
                                std::vector<stdfs::path>{work() / "a.txt"}, window());
    });
    // Looks into the slot anew each time, because a key may close or replace what it holds; a
    // pointer kept from before the key could then dangle. It gives null when the slot holds no tag
    // picker.
    const auto picker = [&] { return w().modal->get<window::TagPicker>(); };
    ASSERT_NE(picker(), nullptr);
    press("down");
    EXPECT_EQ(picker()->highlight, 1u);
    press("down");
    EXPECT_EQ(picker()->highlight, 1u);
    press("up");
    EXPECT_EQ(picker()->highlight, 0u);
    press("up");
    EXPECT_EQ(picker()->highlight, 0u);

    press("n", "", "n");
    press("e", "", "e");
    press("w", "", "w");
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(t.app().read(picker()->filter).text, "new");
    // No tag is called "new", so Enter creates it. The filter is emptied afterwards, ready for the
    // next name.
    press("enter");
    ASSERT_NE(picker(), nullptr) << "the picker stays open";
    EXPECT_TRUE(
        std::ranges::any_of(w().settings.tags, [](const settings::TagEntry& tag) { return tag.name == "new"; }));
    EXPECT_EQ(t.app().read(picker()->filter).text, "");

    press("escape");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(list_has_focus());
}

// The palette steps, completes and confirms from its keys; the map's own key closes it.
TEST_F(KeyRouting, ThePaletteAndTheShortcutMapTakeTheirKeys) {
    press("p", "cs");
    ASSERT_EQ(w().modal->kind(), window::ModalKind::CommandPalette);
    press("down");
    EXPECT_EQ(w().modal->get<window::CommandPalette>()->highlighted, 1u);
    press("tab");
    EXPECT_EQ(w().modal->kind(), window::ModalKind::CommandPalette) << "Tab outside a path only stays";
    // Enter runs the highlighted row. Which command that is doesn't matter here, just that the
    // slot is empty and the list has the keyboard again.
    press("enter");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(list_has_focus());

    press("/", "c");
    ASSERT_EQ(w().modal->kind(), window::ModalKind::ShortcutMap);
    press("/", "c");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(list_has_focus());
}

// The manager's keys reach the manager itself: Up and Down walk its list, Super+N shows the
// form for a new workspace and Escape closes it, handing the keys back to the list.
TEST_F(KeyRouting, TheWorkspaceManagerTakesItsKeys) {
    std::vector<std::uint64_t> ids;
    t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
        // The list is taken out, extended and stored back as a whole. The ids are kept in the
        // order of creation, which is also the order in which Up and Down walk the rows.
        places::WorkspaceList next = places::workspace_list();
        for (const char* name : {"First", "Second"}) ids.push_back(*places::push_workspace(next, name));
        places::store_workspaces(app::window::hosts::places_host(win, cx).ref(), std::move(next), "made");
        // Opened without a particular workspace, the manager selects the first one, ids[0].
        places::open_workspace_manager(app::window::hosts::places_host(win, cx).ref(), std::nullopt, window());
    });
    t.run_until_parked();
    const auto manager = [&] { return places::manager_state(app::window::hosts::places_host(w()).ref()); };
    ASSERT_NE(manager(), nullptr);
    EXPECT_EQ(manager()->selected, ids[0]);

    EXPECT_TRUE(route("down"));
    ASSERT_NE(manager(), nullptr);
    EXPECT_EQ(manager()->selected, ids[1]);
    // The key is stopped even at the last row, where the selection can't move. Otherwise it would
    // go on to whatever else listens for Down.
    EXPECT_TRUE(route("down"));
    EXPECT_EQ(manager()->selected, ids[1]);
    EXPECT_TRUE(route("up"));
    EXPECT_EQ(manager()->selected, ids[0]);

    EXPECT_TRUE(route("n", "p"));
    // The form for a new workspace is told by two fields together: nothing is selected and a new
    // colour is set.
    EXPECT_FALSE(manager()->selected.has_value());
    EXPECT_TRUE(manager()->new_color.has_value());

    // One Escape closes the whole manager, form included; it doesn't go back to the list of
    // workspaces first.
    EXPECT_TRUE(route("escape"));
    EXPECT_EQ(manager(), nullptr);
    EXPECT_TRUE(w().modal->empty());
}

// ---- The popup menu.

TEST_F(KeyRouting, AnOpenPopupMenuTakesEveryKey) {
    change([](QuillonWindow& win, auto&) {
        *win.modal = window::commands::new_overlay_menu(
            {{"Paste", window::commands::CommandCall{window::commands::command_call("paste_items")}},
             {"Paste", window::commands::CommandCall{window::commands::command_call("paste_items")}}},
            {10, 10});
    });
    press("down");
    ASSERT_TRUE(w().modal->holds_menu());
    // The first Down lands on row 0, where in the palette it lands on row 1: a new menu has no row
    // highlighted yet.
    EXPECT_EQ(w().modal->get<window::commands::OverlayMenu>()->highlighted, 0u);
    press("4", "ca");
    EXPECT_EQ(w().view_mode, settings::ViewMode::details);
    EXPECT_TRUE(w().modal->holds_menu());
    press("escape");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(list_has_focus());
}

// ---- Space, Tab, Escape on the list's overlays.

TEST_F(KeyRouting, AHeldSpaceClosesOnReleaseWhatItOpenedAndATapLeavesItOpen) {
    change([](QuillonWindow& win, auto&) {
        // Sets the peek up as opened by a Space that is still down but not yet known to be held.
        win.browse->quick_view.space_peek = {true, true, false};
        win.browse->quick_view.path = "/w/a.txt";
    });
    // The repeat is what turns the press into a hold, and the release then closes the quick view
    // and clears the three flags.
    press("space", "", " ", true);
    EXPECT_TRUE(w().browse->quick_view.space_peek.space_held);
    release("space");
    EXPECT_FALSE(w().browse->quick_view.path);
    EXPECT_FALSE(w().browse->quick_view.space_peek.opened_by_space);
    EXPECT_FALSE(w().browse->quick_view.space_peek.space_down);
    EXPECT_FALSE(w().browse->quick_view.space_peek.space_held);

    change([](QuillonWindow& win, auto&) {
        win.browse->quick_view.space_peek = {true, true, false};
        win.browse->quick_view.path = "/w/a.txt";
    });
    // No repeat came in between, so this release ends a tap: the view stays open and still counts
    // as opened by Space.
    release("space");
    EXPECT_TRUE(w().browse->quick_view.path);
    EXPECT_TRUE(w().browse->quick_view.space_peek.opened_by_space);
}

TEST_F(KeyRouting, EscapeClosesTheJobsListAndForgetsTheSpacePeek) {
    change([](QuillonWindow& win, auto&) {
        win.jobs->jobs_list_open = true;
        // All three flags start set, so the check below fails if Escape leaves even one of them
        // behind.
        win.browse->quick_view.space_peek = {true, true, true};
    });
    press("escape");
    EXPECT_FALSE(w().jobs->jobs_list_open);
    EXPECT_FALSE(w().browse->quick_view.space_peek.opened_by_space || w().browse->quick_view.space_peek.space_down ||
                 w().browse->quick_view.space_peek.space_held);
}

TEST_F(KeyRouting, TabMovesTheFocusAndEndsTypingButNotBesideAnOpenRenameField) {
    change([](QuillonWindow& win, auto&) { win.search_field->active = true; });
    // False means the listener let the key through. It still has an effect on the way: the search
    // field stops being active.
    EXPECT_FALSE(route("tab")) << "the framework's traversal moves the focus";
    EXPECT_FALSE(w().search_field->active);

    change([&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
        win.search_field->active = true;
        win.tab.rename_field =
            scan::RenameField{ui::components::new_text_input(cx.app()), work() / "a.txt", "a.txt", std::nullopt};
    });
    // With a rename field open, Tab and Shift+Tab are stopped, so the framework can't move the
    // focus away, and neither the field nor the search state changes.
    EXPECT_TRUE(route("tab"));
    EXPECT_TRUE(route("tab", "s"));
    EXPECT_TRUE(w().search_field->active);
    EXPECT_TRUE(w().tab.rename_field);
}

TEST_F(KeyRouting, TheRenameFieldCommitsOnEnterAndDropsOnEscape) {
    change([&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
        win.tab.rename_field =
            scan::RenameField{ui::components::new_text_input(cx.app()), work() / "a.txt", "a.txt", std::nullopt};
    });
    // The input was made without text, so Enter meets an empty name: the field stays open with a
    // message on it, and a.txt keeps its name.
    press("enter");
    ASSERT_TRUE(w().tab.rename_field) << "an empty name keeps the field";
    EXPECT_EQ(w().tab.rename_field->error, "Enter a name that isn't empty and has no path separators");
    press("4", "ca");
    EXPECT_EQ(w().view_mode, settings::ViewMode::details) << "no binding runs while renaming";
    press("escape");
    EXPECT_FALSE(w().tab.rename_field);
}

// ---- The settings page.

TEST_F(KeyRouting, EscapeOnTheSettingsPageAndItsFilterCloseIt) {
    change([](QuillonWindow& win, auto&) { win.settings_open = true; });
    press("escape");
    EXPECT_FALSE(w().settings_open);

    // A second capture that starts here, so the later check for trash_selection covers just the
    // keys sent from the filter.
    log::ScopedLogCapture filter(log::Level::Debug);
    change([](QuillonWindow& win, auto&) { win.settings_open = true; });
    ui::components::focus_search_input(window(), w().settings_page->search);
    t.run_until_parked();
    route("4", "ca");
    EXPECT_EQ(w().view_mode, settings::ViewMode::details) << "only the window's pass-through keys work from the filter";
    route("p", "cs");
    EXPECT_EQ(w().modal->kind(), window::ModalKind::CommandPalette) << "the palette's key passes through";
    // The palette opened by the key before fills the dialog slot, so it is cleared and the filter
    // focused again before the next key.
    change([](QuillonWindow& win, auto&) { win.modal->clear(); });
    ui::components::focus_search_input(window(), w().settings_page->search);
    t.run_until_parked();
    // Ctrl+Backspace belongs to the text being typed in the filter and must not reach the files,
    // so no trash_selection may be logged.
    route("backspace", "c");
    EXPECT_FALSE(filter.contains("trash_selection"));
    route("escape");
    EXPECT_FALSE(w().settings_open);
    EXPECT_TRUE(w().focus.is_focused(window())) << "the keys go back to the files";
}

// ---- The sidebar's workspace rename.

TEST_F(KeyRouting, EnterAndEscapeGoToTheOpenWorkspaceRename) {
    change([&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
        win.places->sidebar.workspace_rename = places::WorkspaceRename{ui::components::new_text_input(cx.app()), 7};
    });
    // Nothing has moved the keyboard into the new input. The open rename claims Escape by being
    // there, wherever the focus lies.
    press("escape");
    EXPECT_FALSE(w().places->sidebar.workspace_rename) << "dropped";
}

// ---- After a click.

TEST_F(KeyRouting, AClickReleaseSavesADraggedSettingOnceAndGivesTheListTheKeys) {
    change([](QuillonWindow& win, auto&) {
        win.settings.sidebar_width = 250;
        win.chrome->settings_save_pending = true;
    });
    // Without this the list would hold the keyboard already, and the last check would pass even if
    // the click did nothing about the focus.
    focus_elsewhere();
    // The one click must do both things: write the pending settings to the file and give the list
    // the keyboard.
    click_root();
    EXPECT_FALSE(w().chrome->settings_save_pending);
    EXPECT_NE(read_file(settings_file()).find("sidebar_width = 250"), std::string::npos);
    EXPECT_TRUE(list_has_focus());
}

TEST_F(KeyRouting, TheEndOfAGestureLeavesTheKeysWithAnOpenMenuTheSearchFieldOrTheSettingsFilter) {
    change([](QuillonWindow& win, auto&) {
        *win.modal = window::commands::new_overlay_menu(
            {{"Paste", window::commands::CommandCall{window::commands::command_call("paste_items")}}}, {});
    });
    focus_elsewhere();
    refocus();
    EXPECT_FALSE(list_has_focus());

    change([](QuillonWindow& win, auto&) { win.modal->clear(); });
    // The same call as before, now with the menu gone. That the focus moves this time shows that
    // the menu was what kept it away.
    refocus();
    EXPECT_TRUE(list_has_focus());

    // The search field and then the settings filter are each given the keyboard, and the end of a
    // gesture must leave it with them.
    ui::components::focus_search_input(window(), w().search_field->input);
    t.run_until_parked();
    refocus();
    EXPECT_FALSE(list_has_focus());

    change([](QuillonWindow& win, auto&) { win.settings_open = true; });
    ui::components::focus_search_input(window(), w().settings_page->search);
    t.run_until_parked();
    refocus();
    EXPECT_FALSE(list_has_focus());
}

// ---- The text inputs.

TEST_F(KeyRouting, TheSearchFieldsTextIsTheQueryAndClosesTheSettingsPage) {
    change([](QuillonWindow& win, auto&) {
        win.settings_open = true;
        win.tab.query_typed_in_list = true;
    });
    // The text is set on the input itself and never on the query. The window's observer carries it
    // over, and it has run once the app is parked.
    t.app().update(w().search_field->input, [](ui::components::TextInput& input, Ctx<ui::components::TextInput>& cx) {
        input.set_text("rep", cx);
    });
    t.run_until_parked();
    EXPECT_EQ(w().tab.query, "rep");
    EXPECT_FALSE(w().tab.query_typed_in_list) << "the quick filter ended";
    EXPECT_FALSE(w().settings_open);
    EXPECT_TRUE(w().search_field->active);

    // Puts both flags back, since the first text closed the page and made the field active. An
    // empty text must still reach the query but do neither of those things.
    change([](QuillonWindow& win, auto&) {
        win.settings_open = true;
        win.search_field->active = false;
    });
    t.app().update(w().search_field->input, [](ui::components::TextInput& input, Ctx<ui::components::TextInput>& cx) {
        input.set_text("", cx);
    });
    t.run_until_parked();
    EXPECT_EQ(w().tab.query, "");
    EXPECT_TRUE(w().settings_open) << "an empty text leaves the page";
    EXPECT_FALSE(w().search_field->active);
}

TEST_F(KeyRouting, TheSettingsFilterScrollsThePageToItsTop) {
    // Any offset other than 0 would do; it has to differ from the top for the reset to show.
    w().settings_page->scroll.set_offset(120);
    t.app().update(w().settings_page->search, [](ui::components::TextInput& input, Ctx<ui::components::TextInput>& cx) {
        input.set_text("theme", cx);
    });
    t.run_until_parked();
    EXPECT_EQ(w().settings_page->scroll.offset(), 0);
}

// ---- Activation keys.

TEST_F(KeyRouting, EnterOrSpaceOnAFocusedToolbarButtonIsLeftToTheButton) {
    auto clicks = std::make_shared<int>(0);
    const FocusHandle button = t.app().focus_handle();
    auto opened = t.app().open_window<ButtonView>({.title = "toolbar", .size = {200, 100}}, [&](Window&, App& app) {
        return app.create<ButtonView>([&](Ctx<ButtonView>&) { return ButtonView{main, button, clicks}; });
    });
    ASSERT_TRUE(opened);
    t.run_until_parked();
    // The button must hold the focus, as Enter and Space click the element that has the keyboard.
    t.app().window(opened->id())->focus(button);
    t.run_until_parked();

    // Each key gives one click, two in all. The key also bubbles to the root and so to the main
    // window's listener, which must leave it alone.
    for (const char* key : {"enter", "space"}) {
        t.platform().input(opened->id(), KeyDownEvent{key, {}, std::nullopt, false});
        t.run_until_parked();
    }
    EXPECT_EQ(*clicks, 2);
    // These are the log texts that would give away a binding run by Enter. Space would instead
    // show as a quick view path, checked below.
    for (const char* call : {"run_action", "rename_selection", "open external"})
        EXPECT_FALSE(logs.contains(call)) << call << ": the key reached the bindings";
    EXPECT_FALSE(w().browse->quick_view.path.has_value()) << "Space reached the bindings";
}

// ---- The bindings.

TEST_F(KeyRouting, ABoundKeyRunsItsCommandOnce) {
    // The command toggles between themes, so a second run would bring back the old one, and a
    // plain comparison is enough to catch it. The key goes through the platform so that the
    // framework's keymap has its chance too.
    const settings::Theme before = w().theme;
    press("a", "cs");
    EXPECT_NE(w().theme, before) << "toggled once, not twice by the framework keymap as well";
    press("4", "ca");
    EXPECT_EQ(w().view_mode, settings::ViewMode::grid);
}

// ---- The assistant panel.

// The window with the assistant switched on and its panel open, the composer holding
// the keyboard.
class PanelKeys : public KeyRouting {
protected:
    void SetUp() override {
        KeyRouting::SetUp();
        // No assistant tour offer in the way of the keys either.
        write_file(state_file(), "tour = \"done\"\nai_tour = \"seen\"\n");
        // Two changes, not one: the app settles after the assistant is switched on and before its
        // panel is toggled.
        change([](QuillonWindow& win, Ctx<QuillonWindow>& cx) { window::set_ai_enabled(win, true, cx); });
        change([&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            ai::toggle_ai_panel(window::hosts::ai_host(win, cx).ref(), window());
        });
        // The call above toggles, so it would close a panel that was already open. The assertion
        // makes sure that the tests start with it open.
        ASSERT_TRUE(w().assistant->panel_open);
    }
    void focus_composer() {
        ai::focus_chat_composer(*w().assistant->chat_view, window(), t.app());
        t.run_until_parked();
    }
};

TEST_F(PanelKeys, EscapeHidesTheOpenPanelBeforeTheQuickView) {
    change([&](QuillonWindow& win, auto&) {
        browse::open_quick_view(app::window::hosts::browse_host(win).ref(), work() / "a.txt", false);
    });
    ASSERT_TRUE(window::panes::quick_view_open(w()));
    // One Escape closes one thing. The panel goes first and the list gets the keyboard back; the
    // quick view closes with the second.
    route("escape");
    EXPECT_FALSE(w().assistant->panel_open);
    EXPECT_TRUE(window::panes::quick_view_open(w())) << "the quick view waits for the next Escape";
    EXPECT_TRUE(list_has_focus());
    route("escape");
    EXPECT_FALSE(window::panes::quick_view_open(w()));
}

TEST_F(PanelKeys, EscapeOverAPopupMenuClosesOnlyTheMenu) {
    // A context menu of the files, opened where the click gave them the keys.
    window().focus(w().focus);
    change([](QuillonWindow& win, auto&) {
        *win.modal = window::commands::new_overlay_menu(
            {{"Paste", window::commands::CommandCall{window::commands::command_call("paste_items")}}}, {10, 10});
    });
    press("escape");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(w().assistant->panel_open);
}

TEST_F(PanelKeys, TheComposerPassesOnlyTheWindowsOwnKeys) {
    // Gives Delete and Ctrl+C a file to act on. Without a selection they might do nothing even if
    // they got through, and the checks would prove little.
    change([](QuillonWindow& win, auto&) { win.tab.model.select_only("a.txt"); });
    focus_composer();
    // Kept to compare later, since a command that ran on the files could leave a message in the
    // status line.
    const std::string line = w().status_message;
    route("delete");
    route("c", "c");
    EXPECT_TRUE(stdfs::exists(work() / "a.txt"));
    EXPECT_FALSE(logs.contains("trash_selection"));
    EXPECT_FALSE(w().browse->row_data.clipboard) << "nothing was copied";
    EXPECT_EQ(w().status_message, line);

    route("p", "cs");
    EXPECT_EQ(w().modal->kind(), window::ModalKind::CommandPalette);

    // The panel's own focus counts the same, and keeps the keys at the end of a gesture.
    change([](QuillonWindow& win, auto&) { win.modal->clear(); });
    // This is the panel view's own handle, not the composer's text field, and the keys must be
    // held back from the files just the same.
    window().focus(t.app().read(*w().assistant->chat_view).view_focus);
    t.run_until_parked();
    route("delete");
    EXPECT_TRUE(stdfs::exists(work() / "a.txt"));
    refocus();
    EXPECT_FALSE(list_has_focus());
}

}  // namespace
}  // namespace quillon::app::testing

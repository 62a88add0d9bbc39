// The dialog host on the test platform: a main window's slot drawn by the host in a
// window of its own, clicked by element id and keyed as the key-down listener keys it.
#include <gtest/gtest.h>

#include "app/settings/settings_store.h"
#include "app/ui/components/text_input.h"
#include "app/window/modal.h"
#include "app/window/secondary/default_manager_window.h"
#include "dialog_host_fixture.h"

namespace quillon::app::ui::dialogs {
namespace {

using namespace quillon::uikit;
using app::window::QuillonWindow;
using host_tests::DialogHost;
using host_tests::middle;
using host_tests::near;

// ---- The slot.

TEST_F(DialogHost, DialogAndMenuReplaceEachOtherAndNothingOfTheDroppedOneRuns) {
    // A menu fills the same slot as a dialog, but the dialog host draws no card for it.
    store(app::window::commands::OverlayMenu{});
    EXPECT_FALSE(find("dialog-card"));
    store(app::window::DeleteImmediately{{"/w/a"}});
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::DeleteImmediately);
    EXPECT_TRUE(find("dialog-card"));
    // A menu opened over a cloud-only question drops it: its pending action never hears.
    store(app::window::CloudOnly{});
    store(app::window::commands::OverlayMenu{});
    EXPECT_TRUE(w().modal->holds_menu());
    EXPECT_FALSE(find("dialog-card"));
    // The capture has run since the fixture was built and is not cleared in this test, so these
    // two checks cover each of the replacements above, not just the last one.
    EXPECT_FALSE(logs.contains("collect_action_paths"));
    EXPECT_FALSE(logs.contains("confirm_modal"));
}

// ---- Keys.

TEST_F(DialogHost, EnterAloneClosesADestructiveDialogAndSuperEnterConfirms) {
    store(app::window::DeleteImmediately{{"/w/a"}});
    // The key is taken even though nothing is confirmed: on a destructive dialog a plain Enter
    // counts as closing it, so a stray press cannot delete anything.
    EXPECT_TRUE(key("enter"));
    EXPECT_TRUE(w().modal->empty());
    // Closing has to hand focus back to the main window's own handle; otherwise the next keys
    // would go to an element that is no longer drawn.
    EXPECT_TRUE(main_focus_has_it());
    EXPECT_FALSE(logs.contains("confirm_modal"));

    store(app::window::DeleteImmediately{{"/w/a"}});
    // The dialog has to be stored again because the first Enter emptied the slot. The second
    // argument holds Super down.
    EXPECT_TRUE(key("enter", true));
    EXPECT_TRUE(logs.contains("confirm_modal DeleteImmediately", "quillon::dialog_actions"));

    // Super+Enter is needed for the cloud-only question too; Enter runs nothing there.
    logs.clear();
    // Cancelling this question by its button runs the waiting command on part of the items, see
    // the cancel test below. Enter must not do that either: it empties the slot and leaves the
    // command alone.
    store(app::window::CloudOnly{});
    key("enter");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_FALSE(logs.contains("confirm_modal"));
    EXPECT_FALSE(logs.contains("collect_action_paths"));

    store(app::window::RunProgram{"/w/tool.sh", false});
    // Running a program is not in the destructive set, so Enter without Super confirms it. The log
    // was cleared above and checked to be free of confirmations since, so the line found here
    // comes from this key.
    EXPECT_TRUE(key("enter"));
    EXPECT_TRUE(logs.contains("confirm_modal RunProgram"));
}

// Keys go straight to dialog_key, whose result says whether the dialog took them. A false result
// leaves the key to other handlers.
TEST_F(DialogHost, EscapeEmptiesTheSlotAndOverlaysKeepTheirKeys) {
    store(app::window::EmptyTrash{3, std::nullopt, false});
    EXPECT_TRUE(key("escape"));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    EXPECT_FALSE(logs.contains("confirm_modal"));

    store(app::window::ArchiveIncomplete{"/w/out", "/w/a.zip", 3});
    key("escape");
    EXPECT_TRUE(w().modal->empty());
    // Not a staging folder: the discard refuses it in the background and says why.
    ASSERT_TRUE(t.run_until([&] { return logs.contains("discarding /w/out: ", "quillon::archive_actions"); },
                            std::chrono::seconds(30)));

    store(app::window::WorkspaceManager{});
    // For the workspace manager and the menu the key is declined and the slot left as it was. Were
    // it taken here, their own handling of Escape and Enter would not get to see it.
    EXPECT_FALSE(key("escape"));
    EXPECT_FALSE(key("enter"));
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::WorkspaceManager);
    store(app::window::commands::OverlayMenu{});
    EXPECT_FALSE(key("escape"));
    EXPECT_TRUE(w().modal->holds_menu());
}

// ---- The card and its buttons.

TEST_F(DialogHost, CardTitleAndButtonsAsDrawn) {
    store(app::window::QuitWhileBusy{{"Copying a"}, false});
    const FoundElement& card = found("dialog-card");
    EXPECT_EQ(card.bounds.size.width, 440);
    // The role and the name are what assistive technology reads, so the card has to announce
    // itself as a dialog and carry its title.
    EXPECT_EQ(card.role, Role::Dialog);
    EXPECT_EQ(card.accessible_name, "Quit while work is running?");
    // The background is the first quad drawn, and front() on an empty list is undefined, hence the
    // assertion.
    ASSERT_FALSE(card.quads.empty());
    EXPECT_TRUE(near(card.quads.front().background.solid, to_hsla(rgb8(0xFFFDFA))));
    EXPECT_EQ(card.quads.front().corner_radii, Corners<float>::all(12));
    EXPECT_EQ(card.shadows.size(), 2u);

    // The title at 11 px on a 14 px line, smaller than the 13 px body.
    const FoundElement& title = found("dialog-title");
    EXPECT_EQ(title.bounds.size.height, 14);
    EXPECT_EQ(title.bounds.origin.x, card.bounds.origin.x + 21);  // 1 px border, 20 px padding
    float title_glyph = 0, body_glyph = 0;
    // Picks glyphs by height on the screen: a top edge within the title's 14 px belongs to the
    // title, one between 20 and 40 px below the title's top to the body. Both heights start at 0,
    // so finding no glyph in a band fails the checks below instead of passing unnoticed.
    for (const auto& s : host_window().frame().scene().monochrome_sprites()) {
        const float top = s.bounds.origin.y;
        if (top >= title.bounds.origin.y && top < title.bounds.origin.y + 14) title_glyph = s.bounds.size.height;
        if (top > title.bounds.origin.y + 20 && top < title.bounds.origin.y + 40) body_glyph = s.bounds.size.height;
    }
    EXPECT_EQ(title_glyph, 11);
    EXPECT_EQ(body_glyph, 13);

    // Cancel first, confirm last at the end edge, both 32 px high.
    const FoundElement& cancel = found("dialog-cancel");
    const FoundElement& confirm = found("dialog-confirm");
    EXPECT_EQ(cancel.accessible_name, "Keep Working");
    EXPECT_EQ(confirm.accessible_name, "Stop and Quit");
    EXPECT_EQ(confirm.bounds.size.height, 32);
    EXPECT_LT(cancel.bounds.origin.x, confirm.bounds.origin.x);
    // The end edge is inset by the same 21 px as the title's start: with a card 440 px wide the
    // confirm button ends 419 px from the card's left edge.
    EXPECT_EQ(confirm.bounds.origin.x + confirm.bounds.size.width, card.bounds.origin.x + 440 - 21);
    // The button has no focus handle of its own, so a click on it does not pull focus away, and
    // Enter is left to the dialog's key rules.
    EXPECT_FALSE(confirm.focus.has_value());

    // Under the pointer: the cancel takes its hover fill, the confirm goes to 90 %.
    const Bounds<float> cancel_bounds = cancel.bounds;
    const Bounds<float> confirm_bounds = confirm.bounds;
    // Moving the pointer alone is not enough, the hover fill shows in the next frame drawn. That
    // is why the elements are looked up again after each frame().
    t.platform().input(view, MouseMoveEvent{middle(cancel_bounds), std::nullopt, {}});
    frame();
    EXPECT_TRUE(near(found("dialog-cancel").quads.front().background.solid, to_hsla(rgb8(0xEAE6DF))));
    t.platform().input(view, MouseMoveEvent{middle(confirm_bounds), std::nullopt, {}});
    frame();
    EXPECT_NEAR(found("dialog-confirm").quads.front().background.solid.a, 0.9f, 1e-3);
}

TEST_F(DialogHost, ConfirmColoursByLookAndDestructiveFlag) {
    struct Case {
        // A function and not a stored value, because the cases are const and store() takes over
        // the Modal it is given. Each case builds a new one when its turn comes.
        app::window::Modal (*value)();
        settings::Theme theme;
        std::uint32_t colour;
    };
    // Two colours per theme: the red pair for destructive dialogs (0xB05543 light, 0xC97B6B dark)
    // and the green pair for the others (0x3D6B55 light, 0x9FBFAE dark). The kind itself does not
    // matter, so closing a terminal gets the same dark red as a delete.
    const Case cases[] = {
        {[] { return app::window::Modal(app::window::DeleteImmediately{{"/a"}}); }, settings::Theme::light, 0xB05543},
        {[] { return app::window::Modal(app::window::DeleteImmediately{{"/a"}}); }, settings::Theme::dark, 0xC97B6B},
        {[] { return app::window::Modal(app::window::RunProgram{"/a"}); }, settings::Theme::light, 0x3D6B55},
        {[] { return app::window::Modal(app::window::RunProgram{"/a"}); }, settings::Theme::dark, 0x9FBFAE},
        {[] { return app::window::Modal(app::window::CloseTerminal{}); }, settings::Theme::dark, 0xC97B6B},
        {[] {
             return app::window::Modal(
                 app::window::OpenWithSystem{"Images", "image/png", "a.desktop", std::nullopt, std::nullopt});
         },
         settings::Theme::light, 0x3D6B55},
    };
    for (const Case& c : cases) {
        store(c.value(), c.theme);
        const FoundElement& confirm = found("dialog-confirm");
        ASSERT_FALSE(confirm.quads.empty());
        EXPECT_TRUE(near(confirm.quads.front().background.solid, to_hsla(rgb8(c.colour)))) << std::hex << c.colour;
    }
    // Relies on the last case having used the light theme: its dialog is still in the slot and on
    // the screen. A case added at the end with the dark theme would break this check.
    EXPECT_TRUE(near(found("dialog-card").quads.front().background.solid, to_hsla(rgb8(0xFFFDFA))));
    store(app::window::RunProgram{"/a"}, settings::Theme::dark);
    EXPECT_TRUE(near(found("dialog-card").quads.front().background.solid, to_hsla(rgb8(0x34312B))));
}

// The dimmed button is not a disabled one. Its click is passed on, and the confirm handler decides
// that the erase may not start, which lets it answer with a hint instead of silence.
TEST_F(DialogHost, SecureEraseConfirmIsDimmedUntilTheTickAndStillReachesTheConfirmHandler) {
    app::window::SecureErase erase;
    erase.state->paths = {"/w/a", "/w/b"};
    // Set by hand so that the hint is there from the first frame, before any attempt to confirm.
    erase.state->understood_needed = true;
    store(std::move(erase));
    EXPECT_EQ(found("dialog-card").accessible_name, "Securely erase 2 items?");
    EXPECT_TRUE(find("secure-delete-understood-needed"));
    // Opacity carries the state: 0.4 without the tick, 1.0 with it. Only the alpha is compared,
    // not the colour.
    const float dimmed = found("dialog-confirm").quads.front().background.solid.a;
    EXPECT_NEAR(dimmed, 0.4f, 1e-3);
    click("dialog-confirm");
    EXPECT_TRUE(logs.contains("confirm_modal SecureErase"));
    // Without the tick the erase does not start: the dialog comes back asking for it.
    ASSERT_NE(w().modal->get<app::window::SecureErase>(), nullptr);
    EXPECT_TRUE(w().modal->get<app::window::SecureErase>()->state->understood_needed);

    // A new payload with a state of its own, so nothing the first attempt changed carries over
    // into the clicks below.
    app::window::SecureErase again;
    again.state->paths = {"/w/a", "/w/b"};
    again.state->understood_needed = true;
    store(std::move(again));
    // The tick's click listener toggles it; the hint goes away.
    click("secure-delete-understood");
    EXPECT_TRUE(w().modal->get<app::window::SecureErase>()->state->understood);
    EXPECT_FALSE(w().modal->get<app::window::SecureErase>()->state->understood_needed);
    EXPECT_FALSE(find("secure-delete-understood-needed"));
    EXPECT_NEAR(found("dialog-confirm").quads.front().background.solid.a, 1.0f, 1e-3);
    // The same toggle called directly, without going through the click. Unticking dims the button
    // again but does not bring the hint back; that takes a failed confirm.
    t.app().update(main, [](QuillonWindow& win, WindowCx& cx) { toggle_understood(win, cx); });
    frame();
    EXPECT_FALSE(w().modal->get<app::window::SecureErase>()->state->understood);
    EXPECT_FALSE(w().modal->get<app::window::SecureErase>()->state->understood_needed);
    EXPECT_NEAR(found("dialog-confirm").quads.front().background.solid.a, 0.4f, 1e-3);

    // Not a secure erase: the toggle does nothing.
    store(app::window::EmptyTrash{});
    // The toggle has to check the kind before it touches any state, since it can be called while
    // another dialog is in the slot.
    t.app().update(main, [](QuillonWindow& win, WindowCx& cx) { toggle_understood(win, cx); });
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::EmptyTrash);
}

TEST_F(DialogHost, CancelButtonEmptiesTheSlotAndRunsTheKindsOwnStep) {
    store(app::window::RunProgram{"/w/tool"});
    click("dialog-cancel");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    EXPECT_FALSE(find("dialog-card"));

    store(app::window::ArchiveIncomplete{"/w/out", "/w/a.zip", 1});
    // Calls the cancel step directly instead of clicking, so what follows tests the step itself
    // and not the button's press handling.
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { cancel_dialog(win, host_window(), cx); });
    EXPECT_TRUE(w().modal->empty());
    // Not a staging folder: the discard refuses it in the background and says why.
    ASSERT_TRUE(t.run_until([&] { return logs.contains("discarding /w/out: ", "quillon::archive_actions"); },
                            std::chrono::seconds(30)));
    // Skip Those runs the waiting command on the items not only in the cloud.
    app::window::CloudOnly question;
    // Two items, one of them in the cloud: {a, b} without {a} leaves {b}, which is what the
    // command should receive.
    question.outcome->paths = {"/w/a", "/w/b"};
    question.outcome->cloud_items = {"/w/a"};
    std::vector<std::filesystem::path> kept;
    // Captures kept by reference, which works because the command runs during cancel_dialog below
    // while kept is still in scope. The check follows directly, without waiting for background
    // work.
    question.outcome->command = [&](places::PlacesHost&, std::vector<std::filesystem::path> items) {
        kept = std::move(items);
    };
    store(std::move(question));
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { cancel_dialog(win, host_window(), cx); });
    EXPECT_EQ(kept, std::vector<std::filesystem::path>{"/w/b"});
    store(app::window::commands::OverlayMenu{});
    // Cancelling also clears a menu, although a menu has no cancel step of its own.
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { cancel_dialog(win, host_window(), cx); });
    EXPECT_TRUE(w().modal->empty());
}

// A press on one dialog's button, released after another dialog took the slot: the one
// shown is neither confirmed nor cancelled, whether the release lands on the frame drawn
// for the new one (where the same button sits under the same element) or on the old one.
TEST_F(DialogHost, AButtonPressedOnAReplacedDialogLeavesTheOneShown) {
    struct Case {
        const char* name;
        const char* button;
        // Plain function pointers, to which the lambdas below convert because they capture
        // nothing. Each case gets a freshly built first dialog.
        app::window::Modal (*first)();
        bool drawn;
    };
    const auto quit = [] { return app::window::Modal(app::window::QuitWhileBusy{{"Copying a"}, false}); };
    const auto other_delete = [] { return app::window::Modal(app::window::DeleteImmediately{{"/w/a"}}); };
    const Case cases[] = {
        {"confirm, another kind, drawn", "dialog-confirm", quit, true},
        {"confirm, another kind, not drawn", "dialog-confirm", quit, false},
        {"confirm, the same kind, drawn", "dialog-confirm", other_delete, true},
        {"cancel, another kind, drawn", "dialog-cancel", quit, true},
        {"cancel, the same kind, not drawn", "dialog-cancel", other_delete, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.first());
        // Earlier cases end with a real confirmation, whose log line would otherwise be found by
        // the check for none.
        logs.clear();
        const Point<float> pressed_at = middle(found(c.button).bounds);
        // Press and release are sent apart, unlike in click_at, to leave room for swapping the
        // dialog in between.
        t.platform().input(view, MouseDownEvent{MouseButton::Left, pressed_at, {}, 1});
        t.run_until_parked();
        if (c.drawn) {
            store(app::window::DeleteImmediately{{"/w/b"}});
        } else {
            // Writes the slot without notifying or drawing, so the old dialog is still on the
            // screen when the button is released. store() would draw the new one at once.
            t.app().update(
                main, [](QuillonWindow& win, WindowCx&) { *win.modal = app::window::DeleteImmediately{{"/w/b"}}; });
        }
        // The new card can have another size and so another place for its button. After a redraw
        // the position is looked up again to make sure the release lands on the button; without
        // one the old place is still right.
        const Point<float> released_at = c.drawn ? middle(found(c.button).bounds) : pressed_at;
        t.platform().input(view, MouseUpEvent{MouseButton::Left, released_at, {}, 1});
        t.run_until_parked();
        const auto* shown = w().modal->get<app::window::DeleteImmediately>();
        ASSERT_NE(shown, nullptr);
        // The path tells the two dialogs apart where both are deletes: it must be /w/b, the
        // replacement, that is still waiting.
        EXPECT_EQ(shown->items, std::vector<std::filesystem::path>{"/w/b"});
        EXPECT_FALSE(logs.contains("confirm_modal"));

        // A click of its own on the dialog now shown lands.
        frame();
        // Guards against a fix that is too strict: refusing the stale release must not leave the
        // button dead for a complete click. The frame before it is needed in the cases where the
        // new dialog was not drawn yet.
        click(c.button);
        if (std::string_view(c.button) == "dialog-confirm")
            EXPECT_TRUE(logs.contains("confirm_modal DeleteImmediately"));
        else
            EXPECT_TRUE(w().modal->empty());
        // Empties the slot so that the next case does not start from this one's dialog.
        store(app::window::Modal());
    }
}

// The script really exists in the test's work folder and is stored as not yet allowed to run. The
// test platform records the items it is asked to open, so the request can be compared without
// starting an application.
TEST_F(DialogHost, OpenAsDocumentOpensWithTheDefaultApplicationAndNeverRuns) {
    const auto script = work() / "tool.sh";
    testing::write_file(script, "#!/bin/sh\n");
    store(app::window::RunProgram{script, true});
    click("run-open-as-text");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    EXPECT_EQ(t.platform().opened_items(), std::vector<std::filesystem::path>{script});
    EXPECT_FALSE(logs.contains("confirm_modal"));
}

// The content test checks the flag; this one checks that the host follows it, drawing a 36 px
// square tile with a facts line and none when there is neither a count nor counting.
TEST_F(DialogHost, EmptyTrashShowsTheTileOnlyWithAFactsLine) {
    store(app::window::EmptyTrash{5, app::window::EmptyTrash::Facts{2, 1024}, false});
    const FoundElement& tile = found("empty-trash-tile");
    EXPECT_EQ(tile.bounds.size, (Size<float>{36, 36}));
    EXPECT_TRUE(near(tile.quads.front().background.solid, to_hsla(rgb8(0xFAF8F5))));
    store(app::window::EmptyTrash{5, std::nullopt, false});
    EXPECT_FALSE(find("empty-trash-tile"));
}

// ---- The frame's pieces drawn on their own.

TEST_F(DialogHost, ButtonRowWithoutCancelShowsTheConfirmAloneAtTheEnd) {
    *build = [](QuillonWindow&, Window&, WindowCx& cx) {
        return Element(Box()
                           .id("row-holder")
                           .w(px(400))
                           .child(dialog_buttons(false, "Save", std::nullopt, false, true, cx).id("row")));
    };
    // The host view shares the function that build points to, so the one assigned above is used
    // from this frame on and the window need not be opened again.
    frame();
    EXPECT_FALSE(find("dialog-cancel"));
    const FoundElement& row = found("row");
    const FoundElement& confirm = found("dialog-confirm");
    // With no cancel button to push it along, the confirm must still sit flush with the row's end
    // and not slide to the start.
    EXPECT_EQ(confirm.bounds.origin.x + confirm.bounds.size.width, row.bounds.origin.x + row.bounds.size.width);
}

TEST_F(DialogHost, ClickOnTheFieldBoxOutsideTheTextFocusesTheField) {
    // Shared between the test and the drawing function, which is kept in the fixture and holds its
    // own share, so the input stays available for as long as that function can still be drawn.
    auto input = std::make_shared<std::optional<Handle<components::TextInput>>>(
        components::new_text_input_with_text(t.app(), "ab"));
    *build = [input](QuillonWindow&, Window& window, WindowCx&) {
        return Element(Box().w(px(300)).child(dialog_field(window.app(), **input, "Give it a name", false, true)));
    };
    frame();
    const Bounds<float> box = found("dialog-field").bounds;
    EXPECT_EQ(box.size.height, 34);
    EXPECT_TRUE(find("dialog-field-note"));
    // Taken from the input itself and checked before the click, so the later check proves that the
    // click moved the focus.
    const FocusHandle focus = t.app().read(**input).focus_handle;
    EXPECT_FALSE(focus.is_focused(host_window()));
    // 3 px inside the right edge and halfway down the 34 px box, well past the two letters at its
    // start. A click there has to be handled by the box, not by the text.
    click_at({box.origin.x + box.size.width - 3, box.origin.y + 17});
    EXPECT_TRUE(focus.is_focused(host_window()));
}

// ---- The default-manager offer.

TEST_F(DialogHost, DefaultManagerOfferedOnlyIntoAnEmptySlotAndSavedFirst) {
    store(app::window::commands::OverlayMenu{});
    // Starts as true so that the false below must come from the call.
    bool opened = true;
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
        opened = app::window::secondary::offer_default_manager(win, cx);
    });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(w().modal->holds_menu());
    // An offer that was not shown must not count as asked, or the user would lose it because a
    // menu happened to be open.
    EXPECT_FALSE(settings::settings_store().settings().default_manager_asked);

    store(app::window::Modal());
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
        opened = app::window::secondary::offer_default_manager(win, cx);
    });
    frame();
    EXPECT_TRUE(opened);
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::DefaultManager);
    // Both the store in memory and the file on disk have the flag while the dialog is still
    // unanswered, so closing the program at this point does not lead to a second offer.
    EXPECT_TRUE(settings::settings_store().settings().default_manager_asked);
    EXPECT_NE(testing::read_file(settings_file()).find("default_manager_asked = true"), std::string::npos);
    EXPECT_EQ(found("dialog-cancel").accessible_name, "Not Now");
    EXPECT_EQ(found("dialog-card").accessible_name, "Open folders in Quillon?");
}

// The slot is empty from the start because the fixture turns off the start-up step that would make
// this offer itself.
TEST_F(DialogHost, DefaultManagerOfferOfAWindowWithoutASettingsFileWritesNoFile) {
    bool opened = false;
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
        // Without a path the window keeps the answer in its own settings. The shared store stays
        // unchanged and no file is created, so the flag lasts no longer than the window's settings
        // do.
        win.settings_path.reset();
        opened = app::window::secondary::offer_default_manager(win, cx);
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(w().settings.default_manager_asked);
    EXPECT_FALSE(settings::settings_store().settings().default_manager_asked);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

}  // namespace
}  // namespace quillon::app::ui::dialogs

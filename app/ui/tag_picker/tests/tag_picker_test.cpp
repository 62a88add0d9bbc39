// The tag picker: its rows for a typed text as a table, and the picker in a main window on
// the test platform putting tags on real files and taking them off through their extended
// attributes (skipped where the file system has none), drawn with text measured by hand.
#include "app/places/tag_picker.h"
#include "app/places/places_record.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/tags.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "linux/tags.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::ui::tag_picker {
namespace {

namespace stdfs = std::filesystem;
using app::testing::middle;
using app::window::QuillonWindow;
using app::window::TagPicker;
using uikit::ElementId;
using Paths = std::vector<stdfs::path>;

// A row as a short text: "+Name" for the create row, the tag's name otherwise.
std::vector<std::string> shown(const std::vector<places::TagPickerRow>& rows) {
    // The "+" keeps a create row apart from a tag of the same name, so one list of strings checks
    // kind, name and order at once.
    std::vector<std::string> out;
    for (const places::TagPickerRow& row : rows) {
        if (const auto* create = std::get_if<places::CreateTagRow>(&row))
            out.push_back("+" + create->name);
        else
            out.push_back(std::get<settings::TagEntry>(row).name);
    }
    return out;
}

TEST(TagPickerRows, FilterNewestFirstAndOfferANewTagForAnUnknownName) {
    // The last field orders the rows, highest first: Homework 30, Résumé 20, work 10, then old and
    // older, which tie at 0 and keep their list order. Typing "Work" brings two rules together:
    // the filter ignores case and looks inside names, so Homework and work match, but the test for
    // a known name is exact, so "+Work" is offered as well.
    const std::vector<settings::TagEntry> tags = {
        {"work", TagColor::green, 10}, {"Homework", TagColor::red, 30}, {"Résumé", TagColor::blue, 20},
        {"old", TagColor::gray, 0},    {"older", TagColor::gray, 0},
    };
    struct Case {
        const char* name;
        std::vector<settings::TagEntry> tags;
        std::string typed;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"nothing known, nothing typed", {}, "", {}},
        {"nothing typed: every tag, newest first, ties in list order",
         tags,
         "",
         {"Homework", "Résumé", "work", "old", "older"}},
        {"blanks count as nothing typed", tags, " \t\u3000 ", {"Homework", "Résumé", "work", "old", "older"}},
        {"another case of a known name is a new name", tags, "Work", {"+Work", "Homework", "work"}},
        {"a known name exactly: no new tag", tags, "work", {"Homework", "work"}},
        {"the name is trimmed, its case kept", tags, "  New Tag ", {"+New Tag"}},
        {"matching ignores case beyond ASCII", tags, "RÉS", {"+RÉS", "Résumé"}},
        {"trimmed before the exact test", tags, " old ", {"old", "older"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(places::picker_rows(c.tags, c.typed)), c.rows);
    }
}

// The tests read and write the attribute by its own name, past the app's code, so a mistake shared
// by its reader and writer can't hide.
constexpr const char* kAttribute = "user.xdg.tags";

// Gives nullopt when the call fails, which covers a missing attribute and also a value longer than
// the 512 byte buffer. The value has no terminator, so the string is built from the size returned.
// Symbolic links are not followed.
std::optional<std::string> stored(const stdfs::path& path) {
    char buffer[512];
    const ssize_t size = ::lgetxattr(path.c_str(), kAttribute, buffer, sizeof buffer);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(size));
}

class PickerWindow : public app::testing::OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        t.app().set_text_system(text);
    }

    // Skips the test where items cannot carry tags.
    bool tags_supported() {
        // Reads the tags of a throwaway file. Only the error kind Unsupported counts as a lack of
        // support; another error lets the test run, so that it fails openly instead of being
        // skipped.
        const stdfs::path probe = work() / ".probe";
        app::testing::write_file(probe, "x");
        const auto read = quillon_linux::read_tags(probe);
        stdfs::remove(probe);
        return read || read.error().kind != ErrorKind::Unsupported;
    }

    // A file in the shown folder; `tags` is its attribute's value as stored.
    stdfs::path item(const std::string& name, std::optional<std::string> tags = std::nullopt) {
        const stdfs::path path = work() / "Documents" / name;
        app::testing::write_file(path, name);
        if (tags) {
            EXPECT_EQ(::lsetxattr(path.c_str(), kAttribute, tags->data(), tags->size(), 0), 0);
        }
        return path;
    }

    // Puts the list straight into the settings, replacing the old one, so a test fixes names,
    // colours and order without a tag write.
    void set_tags(std::vector<settings::TagEntry> tags) {
        act([&](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
            win.settings.tags = std::move(tags);
        });
    }
    // Opens the picker on `items` and waits until their tags are known.
    [[nodiscard]] ::testing::AssertionResult open_on(std::optional<Paths> items) {
        act([&](QuillonWindow& win, uikit::Window& ui, uikit::Ctx<app::window::QuillonWindow>& cx) {
            places::open_tag_picker(app::window::hosts::places_host(win, cx).ref(), std::move(items), ui);
        });
        // Until `pending` is empty the tags of the items are not all known, and a row could show
        // the wrong state. The wait also succeeds when nothing opened, so callers check the dialog
        // slot themselves.
        if (!t.run_until([&] { return w().places->tag_cache.pending.empty(); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_on: the wait did not end in 30 s";
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }
    // Null while the slot is empty or holds another dialog. filter() reads through it, so it needs
    // an open picker.
    const TagPicker* picker() { return w().modal->get<TagPicker>(); }
    std::string filter() { return t.app().read(picker()->filter).text; }
    // Sends one key press per byte, so it suits ASCII text; a letter of two bytes would arrive as
    // two broken keys.
    void type(const std::string& typed) {
        for (char c : typed) input(uikit::KeyDownEvent{std::string(1, c), {}, std::string(1, c), false});
    }
    // Carries no text, so a named key such as "enter" does not bring characters for the filter.
    void key(const std::string& name) { input(uikit::KeyDownEvent{name, {}, std::nullopt, false}); }
    std::vector<std::string> rows() { return shown(places::tag_picker_rows(picker(), w().settings.tags, t.app())); }
    // Runs `fn` and waits for the result line of the tag write it starts.
    template <typename F>
    [[nodiscard]] ::testing::AssertionResult and_wait(F fn) {
        // The old line has to go before `fn` runs: the end of the write is recognised by a line
        // that is not empty, and a leftover one would end the wait at once.
        act([](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
            win.status_message.clear();
        });
        fn();
        if (!t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "and_wait: the wait did not end in 30 s";
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }
    // Calls the confirm step directly, without a key or a click, so a test can name any row,
    // including an index that no row has.
    void confirm(std::optional<std::size_t> row = std::nullopt) {
        act([&](QuillonWindow& win, uikit::Window& ui, uikit::Ctx<app::window::QuillonWindow>& cx) {
            places::tag_picker_confirm(app::window::hosts::places_host(win, cx).ref(), row, ui);
        });
    }
    // Compares names exactly, so "Work" and "work" are found apart. The pointer leads into the
    // settings' list and is good until that list changes, so the tests look the tag up again after
    // a write.
    const settings::TagEntry* listed(const std::string& name) {
        const auto& tags = w().settings.tags;
        const auto found = std::ranges::find(tags, name, &settings::TagEntry::name);
        return found == tags.end() ? nullptr : &*found;
    }
    // Clears first, because toggling a name that is already selected would take it out.
    void select(const std::vector<std::string>& names) {
        act([&](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
            win.tab.model.clear_selection();
            for (const std::string& name : names) win.tab.model.toggle_selected(name);
        });
    }
    bool drawn(const std::string& line) { return text->family_of.contains(line); }

    std::shared_ptr<app::testing::RecordingText> text = std::make_shared<app::testing::RecordingText>();
};

// ---- Opening.

TEST_F(PickerWindow, OpensOnTheMenusItemsOrTheSelectionWithTheFieldFocused) {
    const stdfs::path a = work() / "Documents" / "a.txt";
    const stdfs::path b = item("b.txt");
    const stdfs::path c = item("c.txt");
    ASSERT_TRUE(start());

    // Nothing selected, nothing given: nothing opens, and what the slot held stays.
    act([](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
        *win.modal = app::window::DeleteWorkspace{"Work", 1, 0};
    });
    ASSERT_TRUE(open_on(std::nullopt));
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::DeleteWorkspace);
    // An empty list is a separate case from nullopt and has the same result: there is nothing to
    // tag, so the slot is left alone.
    ASSERT_TRUE(open_on(Paths{}));
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::DeleteWorkspace);

    // The key binding takes the selection, replacing the dialog.
    select({"a.txt", "b.txt"});
    ASSERT_TRUE(open_on(std::nullopt));
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->items.size(), 2u);
    EXPECT_EQ(picker()->highlight, 0u);
    EXPECT_FALSE(picker()->chosen_color);
    EXPECT_EQ(filter(), "");
    EXPECT_TRUE(t.app().read(picker()->filter).focus_handle.is_focused(window()));
    const uikit::FoundElement& card = found("tag-picker");
    EXPECT_EQ(card.accessible_name, "Tags");
    EXPECT_FLOAT_EQ(card.bounds.size.width, 320);
    EXPECT_FLOAT_EQ(card.bounds.origin.y, 96);
    EXPECT_TRUE(drawn("Find or add a tag"));

    // A menu's command brings its own items: the clicked item alone outside the
    // selection, the selection when the clicked item is in it.
    act([&](QuillonWindow& win, uikit::Window& ui, uikit::Ctx<app::window::QuillonWindow>& cx) {
        // The selection is still a.txt and b.txt. c lies outside it and is taken alone; the next
        // command names b, which is inside, and gets both.
        app::window::commands::dispatch_command(
            win, app::window::commands::command_call("tag_selection", app::window::commands::payload::Entry{c, true}),
            app::settings::CommandFrom::context_menu, ui, cx);
    });
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->items, Paths{c});
    act([&](QuillonWindow& win, uikit::Window& ui, uikit::Ctx<app::window::QuillonWindow>& cx) {
        app::window::commands::dispatch_command(
            win, app::window::commands::command_call("tag_selection", app::window::commands::payload::Entry{b, true}),
            app::settings::CommandFrom::context_menu, ui, cx);
    });
    EXPECT_EQ(picker()->items.size(), 2u);

    // Not over a virtual view.
    act([](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
        // The slot is emptied first, so finding it empty at the end means that no picker opened.
        win.modal->clear();
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{browse::VirtualView::Kind::recents, {}, 0};
    });
    // The items are given outright here, so it is the virtual view that stops the picker and not a
    // lack of items.
    ASSERT_TRUE(open_on(Paths{a}));
    EXPECT_TRUE(w().modal->empty());
}

// ---- Rows, drawn and confirmed.

TEST_F(PickerWindow, AnEmptyListSaysSoAndEnterDoesNothing) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(open_on(Paths{work() / "Documents" / "a.txt"}));
    ASSERT_NE(find("tag-list-empty"), nullptr);
    EXPECT_TRUE(drawn("No tags yet. Type a name to add one."));
    EXPECT_EQ(find(ElementId("tag-row", 0)), nullptr);
    // With no rows the highlight 0 points at nothing, so Enter has no row to apply and the picker
    // stays open.
    key("enter");
    EXPECT_NE(picker(), nullptr);
    EXPECT_TRUE(w().settings.tags.empty());
    // A row index that no longer exists does nothing either.
    confirm(3);
    EXPECT_TRUE(w().settings.tags.empty());
}

TEST_F(PickerWindow, TypingANewNameAndEnterMakesTheTagOnEveryItem) {
    if (!tags_supported()) GTEST_SKIP() << "no user extended attributes here";
    const stdfs::path a = item("one.txt");
    const stdfs::path b = item("two.txt", "work");
    ASSERT_TRUE(start());
    set_tags({{"work", TagColor::green, 5}, {"home", TagColor::blue, 9}});
    ASSERT_TRUE(open_on(Paths{a, b}));

    // The highlight left on a lower row goes back to the first row with the first key.
    key("down");
    EXPECT_EQ(picker()->highlight, 1u);
    type("Work");
    EXPECT_EQ(picker()->highlight, 0u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"+Work", "work"}));
    EXPECT_TRUE(drawn("Add tag \u201cWork\u201d"));
    EXPECT_EQ(found(ElementId("tag-row", 0)).accessible_name, "Add tag \u201cWork\u201d");

    ASSERT_TRUE(and_wait([&] { key("enter"); }));
    ASSERT_NE(picker(), nullptr) << "the picker stays open";
    EXPECT_EQ(filter(), "") << "the field is emptied for the next name";
    EXPECT_EQ(stored(a), "Work");
    // The attribute is a comma-separated list, and the new tag goes at its end; the tag already
    // there is kept, as the two names differ in case.
    EXPECT_EQ(stored(b), "work,Work");
    ASSERT_NE(listed("Work"), nullptr);
    ASSERT_NE(listed("work"), nullptr) << "a second tag beside the first";
    // The colour no tag used yet, and the new tag is the newest.
    EXPECT_EQ(listed("Work")->color, TagColor::gray);
    // The tag just made outranks the 5 and 9 of the others, and with the filter empty again it
    // heads the list.
    EXPECT_EQ(rows().front(), "Work");
}

TEST_F(PickerWindow, EnterOnAKnownNameAppliesTheNewestTagHoldingIt) {
    if (!tags_supported()) GTEST_SKIP() << "no user extended attributes here";
    const stdfs::path a = item("one.txt");
    ASSERT_TRUE(start());
    set_tags({{"work", TagColor::green, 5}, {"homework", TagColor::blue, 9}, {"play", TagColor::red, 20}});
    ASSERT_TRUE(open_on(Paths{a}));
    type("work");
    // The typed name is known exactly, so there is no create row, yet "work" is not moved up:
    // homework has 9 against 5 and stays first. Enter applies the highlighted first row, not the
    // exact match.
    EXPECT_EQ(rows(), (std::vector<std::string>{"homework", "work"}));
    ASSERT_TRUE(and_wait([&] { key("enter"); }));
    EXPECT_EQ(stored(a), "homework");
}

TEST_F(PickerWindow, RowsShowAndChangeEachTagsStateOnTheItems) {
    if (!tags_supported()) GTEST_SKIP() << "no user extended attributes here";
    const stdfs::path a = item("one.txt", "both,some");
    const stdfs::path b = item("two.txt", "both");
    ASSERT_TRUE(start());
    // 30, 20 and 10 fix the order of the rows, so row 0 is on both items, row 1 on one of them and
    // row 2 on neither.
    set_tags({{"both", TagColor::green, 30}, {"some", TagColor::blue, 20}, {"none", TagColor::none, 10}});
    ASSERT_TRUE(open_on(Paths{a, b}));
    ASSERT_EQ(rows(), (std::vector<std::string>{"both", "some", "none"}));

    struct Row {
        std::string mark;
        std::string label;
    };
    const Row expected[] = {
        {"\u2713", "both, on every selected item"},
        {"\u2013", "some, on some selected items"},
        {"", "none"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found(ElementId("tag-row", i)).accessible_name, expected[i].label);
        if (!expected[i].mark.empty()) {
            EXPECT_TRUE(drawn(expected[i].mark));
        }
    }
    EXPECT_EQ(found(ElementId("tag-row", 0)).quads.front().background.solid,
              uikit::to_hsla(settings::theme_palette(w().theme).selection))
        << "the highlighted row";

    // A tag on some items goes on all of them, a tag on every item comes off all of them;
    // each click keeps the picker open.
    ASSERT_TRUE(and_wait([&] { click(middle(found(ElementId("tag-row", 1)).bounds)); }));
    // one.txt already had the tag and keeps its value as it was, without a second "some"; two.txt
    // gains it at the end.
    EXPECT_EQ(stored(a), "both,some");
    EXPECT_EQ(stored(b), "both,some");
    ASSERT_NE(picker(), nullptr);
    // The tag put on the items moves to the top on a later frame.
    EXPECT_EQ(rows(), (std::vector<std::string>{"some", "both", "none"}));
    EXPECT_EQ(found(ElementId("tag-row", 0)).accessible_name, "some, on every selected item");

    // Row 1 is `both` since the order changed, and it is on every item, so this click takes it
    // off.
    ASSERT_TRUE(and_wait([&] { click(middle(found(ElementId("tag-row", 1)).bounds)); }));
    EXPECT_EQ(stored(a), "some");
    EXPECT_EQ(stored(b), "some");
    EXPECT_EQ(found(ElementId("tag-row", 1)).accessible_name, "both");
}

TEST_F(PickerWindow, APickedColourGoesWithATagPutOnButNotWithOneTakenOff) {
    if (!tags_supported()) GTEST_SKIP() << "no user extended attributes here";
    const stdfs::path a = item("one.txt", "green");
    const stdfs::path b = item("two.txt");
    ASSERT_TRUE(start());
    set_tags({{"green", TagColor::green, 20}, {"all", TagColor::blue, 10}});
    ASSERT_TRUE(open_on(Paths{a, b}));

    const ElementId red("tag-color", static_cast<std::uint64_t>(TagColor::red));
    EXPECT_EQ(found(red).accessible_name, "Red");
    click(middle(found(red).bounds));
    ASSERT_TRUE(picker()->chosen_color);
    EXPECT_EQ(*picker()->chosen_color, TagColor::red);
    EXPECT_EQ(found(red).quads.front().border_widths, uikit::Edges<float>::all(2)) << "the picked swatch is ringed";
    EXPECT_EQ(found(ElementId("tag-color", 2)).quads.front().border_widths, uikit::Edges<float>::all(0));
    EXPECT_EQ(listed("green")->color, TagColor::green) << "a swatch alone changes no tag";

    // Row 0 is green, 20 against 10. It goes on two.txt, and the picked red becomes the tag's
    // colour in the settings.
    ASSERT_TRUE(and_wait([&] { confirm(0); }));
    EXPECT_EQ(stored(b), "green");
    EXPECT_EQ(listed("green")->color, TagColor::red);

    // On every item now: Enter only takes it off, the colour stays.
    ASSERT_TRUE(and_wait([&] { confirm(0); }));
    // Taking off the last tag removes the attribute itself; an empty value would come back as an
    // empty string, not as nullopt.
    EXPECT_EQ(stored(a), std::nullopt);
    EXPECT_EQ(stored(b), std::nullopt);
    EXPECT_EQ(listed("green")->color, TagColor::red);
}

TEST_F(PickerWindow, ANewTagTakesAColourNoTagUses) {
    ASSERT_TRUE(start());
    std::vector<settings::TagEntry> all;
    for (std::uint8_t c = 1; c <= 7; ++c) all.push_back({"t" + std::to_string(c), static_cast<TagColor>(c), c});
    std::vector<settings::TagEntry> purple_free = all;
    std::erase_if(purple_free, [](const settings::TagEntry& t) { return t.color == TagColor::purple; });
    struct Case {
        const char* name;
        std::vector<settings::TagEntry> tags;
        std::optional<TagColor> picked;
        TagColor made;
    };
    const Case cases[] = {
        {"all seven in use: (7 mod 7) + 1", all, std::nullopt, TagColor::gray},
        {"one colour free", purple_free, std::nullopt, TagColor::purple},
        {"a picked colour wins", purple_free, TagColor::orange, TagColor::orange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the list also removes the "fresh" of the case before, so the name is unknown
        // again and gets a create row; the picker opened next starts with an empty filter and no
        // picked colour.
        set_tags(c.tags);
        ASSERT_TRUE(open_on(Paths{work() / "Documents" / "a.txt"}));
        if (c.picked)
            act([&](QuillonWindow& win, uikit::Window&, uikit::Ctx<app::window::QuillonWindow>&) {
                win.modal->get<TagPicker>()->chosen_color = c.picked;
            });
        type("fresh");
        ASSERT_EQ(rows().front(), "+fresh");
        // The create row's dot shows the colour the tag will get.
        const auto dots = frame().find_all("tag-dot");
        ASSERT_FALSE(dots.empty());
        EXPECT_EQ(dots.front()->quads.front().background.solid, uikit::to_hsla(uikit::rgb8(tag_display_rgb(c.made))));
        // Only the settings are checked after this, not the file's attribute, so the test needs no
        // tags_supported() guard.
        ASSERT_TRUE(and_wait([&] { key("enter"); }));
        ASSERT_NE(listed("fresh"), nullptr);
        EXPECT_EQ(listed("fresh")->color, c.made);
    }
}

// ---- Keys and closing.

TEST_F(PickerWindow, TheHighlightStopsAtTheEnds) {
    ASSERT_TRUE(start());
    set_tags({{"a", TagColor::red, 3}, {"b", TagColor::red, 2}, {"c", TagColor::red, 1}});
    ASSERT_TRUE(open_on(Paths{work() / "Documents" / "a.txt"}));
    // Starting at 0, Up stays at 0; Down goes to 1 and 2 and then stays at 2, the last of three
    // rows; Up returns to 1 and 0 and stays there. There is no wrapping round.
    const std::size_t walk[][2] = {{0, 0}, {1, 1}, {1, 2}, {1, 2}, {0, 1}, {0, 0}, {0, 0}};  // {down?, then}
    for (const auto& [down, then] : walk) {
        key(down ? "down" : "up");
        EXPECT_EQ(picker()->highlight, then);
    }
    EXPECT_EQ(found(ElementId("tag-row", 0)).quads.front().background.solid,
              uikit::to_hsla(settings::theme_palette(w().theme).selection));
}

TEST_F(PickerWindow, TheRowThePointerEntersIsKeptAndNeitherHighlightsNorApplies) {
    ASSERT_TRUE(start());
    set_tags({{"a", TagColor::red, 3}, {"b", TagColor::red, 2}, {"c", TagColor::red, 1}});
    ASSERT_TRUE(open_on(Paths{work() / "Documents" / "a.txt"}));
    EXPECT_FALSE(picker()->pointer_row);
    // A finished tag write leaves a line here, as and_wait relies on, so an unchanged line shows
    // that hovering applied nothing.
    const std::string echo = w().echo();
    for (std::size_t row : {2, 0, 1}) {
        move(app::testing::middle(found(ElementId("tag-row", row)).bounds));
        ASSERT_TRUE(picker());
        EXPECT_EQ(picker()->pointer_row, row);
    }
    EXPECT_EQ(picker()->highlight, 0u);
    EXPECT_EQ(w().echo(), echo) << "no tag was written";
}

TEST_F(PickerWindow, EscapeOrAPressBesideTheCardClosesItAndGivesTheKeyboardBack) {
    ASSERT_TRUE(start());
    const Paths items{work() / "Documents" / "a.txt"};
    ASSERT_TRUE(open_on(items));
    key("escape");
    EXPECT_TRUE(w().modal->empty());
    // The focus was on the filter field, which goes away with the picker; without handing it back,
    // later keys would miss the window.
    EXPECT_TRUE(w().focus.is_focused(window()));
    EXPECT_EQ(find("tag-picker"), nullptr);

    ASSERT_TRUE(open_on(items));
    const uikit::Bounds<float> card = found("tag-picker").bounds;
    // A press on the card must not reach the backdrop. The last point is near a corner rounded by
    // 12 px: 4 px in both ways it is about 11.3 px from the centre of the rounding, so still on
    // the card.
    for (const uikit::Point<float> inside : {middle(card), middle(found("tag-colors").bounds),
                                             uikit::Point<float>{card.origin.x + 4, card.origin.y + 4}}) {
        press(inside);
        release(inside);
        EXPECT_NE(picker(), nullptr);
    }
    // The point lies beside the card and is the one pressed next, so the same place is shown to
    // block the window and to close the picker.
    EXPECT_TRUE(hits_stop_at({20, 300}, "tag-picker-dim")) << "the backdrop keeps presses from the window";
    press({20, 300});
    release({20, 300});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(w().focus.is_focused(window()));
}

}  // namespace
}  // namespace quillon::app::ui::tag_picker

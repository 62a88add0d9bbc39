// The command palette over a main window on the test platform: the rows built for the
// typed text from the window's state and real folders, the keys that step, complete and
// confirm, and what its overlay draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/places/pins.h"
#include "app/scan/navigation.h"
#include "app/settings/keybindings.h"
#include "app/settings/menus/palette_commands.h"
#include "app/settings/start_paths.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/palette.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "listing_settled.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
namespace act = quillon::app::window::commands::palette_action;
namespace stdfs = std::filesystem;

// Fixture whose helpers reach the palette in two ways: entries() calls the row builder directly,
// while open_palette_with(), key() and type() go through the modal and its input field. Both work
// on the same window and its palette_memory, so a folder listing or recent action left by one step
// is still there for the next step of the same test.
class Palette : public OverlayWindow {
protected:
    // The recording text system is installed before start(), so the started window draws its text
    // through it. A failed start() ends SetUp early, and gtest then skips the test body.
    void SetUp() override {
        OverlayWindow::SetUp();
        t.app().set_text_system(text);
        ASSERT_TRUE(start());
        // The pins are the process's one list: each test starts without any.
        places::pin_store().set({});
    }

    // The rows for `typed`, once the folder listing they ask for has come back.
    std::vector<window::commands::PaletteEntry> entries(const std::string& typed) {
        // The builder runs twice. The first call matters for its side effect, asking for the
        // folder named by the typed text, and its rows are overwritten. The second call sees the
        // listing that has arrived. When no request is pending, the wait between them ends at
        // once.
        std::vector<window::commands::PaletteEntry> out;
        act([&](QuillonWindow& win, Window&, WindowCx& cx) {
            out = window::commands::palette_entries(win, typed, cx);
        });
        // This throws instead of using ASSERT_TRUE because gtest's fatal assertions need a
        // function that returns void, and this one returns the rows.
        if (!t.run_until([&] { return !w().chrome->palette_memory.requested_folder; }, std::chrono::seconds(30)))
            throw std::runtime_error("the folder asked for by \"" + typed + "\" was not read in 30 s");
        act([&](QuillonWindow& win, Window&, WindowCx& cx) {
            out = window::commands::palette_entries(win, typed, cx);
        });
        return out;
    }

    // The typed argument is the text the key press produces. It stays empty for named keys such as
    // "down" or "enter" and for shortcuts.
    void key(std::string name, Modifiers modifiers = {}, std::optional<std::string> typed = std::nullopt) {
        input(KeyDownEvent{std::move(name), modifiers, std::move(typed), false});
    }
    void type(const std::string& text) {
        // Sends one key event per byte, so the text must be ASCII; a multi-byte UTF-8 character
        // would be split into broken pieces.
        for (char c : text) key(std::string(1, c), {}, std::string(1, c));
    }
    static Modifiers ctrl_shift() {
        Modifiers m;
        m.ctrl = true;
        m.shift = true;
        return m;
    }
    // Opens the palette and sets the field's text in one go, without key events. It returns an
    // AssertionResult so that callers can wrap it in ASSERT_TRUE and stop at their own line, with
    // the message attached.
    [[nodiscard]] ::testing::AssertionResult open_palette_with(const std::string& text) {
        act([&](QuillonWindow& win, Window& ui, WindowCx& cx) {
            window::commands::open_palette(win, window::commands::PalettePrefill::none, ui, cx);
            const auto* state = win.modal->get<window::CommandPalette>();
            cx.app().update(state->input, [&](ui::components::TextInput& field, ui::components::TextInput::Cx& fcx) {
                field.set_text(text, fcx);
            });
        });
        // A typed path asks for its folder's listing; wait for it.
        if (!t.run_until([&] { return !w().chrome->palette_memory.requested_folder; }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_palette_with: the wait did not end in 30 s";
        // The listing may have arrived after the last drawing, so a new frame is requested and run
        // before a test looks for elements or drawn text.
        window().request_frame();
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }
    bool palette_open() { return w().modal->kind() == window::ModalKind::CommandPalette; }
    // The result is empty both for an empty field and when the palette is not the open modal, so a
    // test that cares about the difference also checks palette_open().
    std::string field_text() {
        const auto* state = w().modal->get<window::CommandPalette>();
        return state ? t.app().read(state->input).text : std::string();
    }
    // The fallback 99 lies beyond any row index these tests compare with, so a missing highlight
    // fails a check against 0 instead of passing as the first row.
    std::size_t highlighted() { return window::commands::palette_highlighted(w()).value_or(99); }
    // Shortcut for changes to window state that need neither the UI window nor the context.
    void set(const std::function<void(QuillonWindow&)>& fn) {
        act([&](QuillonWindow& win, Window&, WindowCx&) { fn(win); });
    }
    // create_directories also makes the parent folder and accepts one that already exists, so this
    // works for nested targets such as home() / "Documents".
    void mkdirs(const stdfs::path& folder, std::initializer_list<const char*> names) {
        for (const char* name : names) stdfs::create_directories(folder / name);
    }

    // Held by the fixture as well as handed to the app, so tests can read family_of to learn which
    // strings were drawn.
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    log::ScopedLogCapture logs{log::Level::Debug};
};

// Keeps the row order, so comparing the result with a list checks order as well as content.
std::vector<std::string> titles(const std::vector<window::commands::PaletteEntry>& entries) {
    std::vector<std::string> out;
    for (const window::commands::PaletteEntry& e : entries) out.push_back(e.title);
    return out;
}

// The command the palette offers under that label key.
settings::CommandId palette_command(std::string_view label) {
    // The search goes by label key, not by the title on screen. An unknown key throws, so a
    // mistyped or renamed label fails the test instead of yielding some other command's id.
    for (const settings::CommandRow* row : settings::palette_rows())
        if (row->label == label) return row->id;
    throw std::runtime_error("no command");
}

// ---- The rows.

TEST_F(Palette, AnEmptyQueryListsRecentsThenPinsThenPlacesNineAtMost) {
    set([&](QuillonWindow& win) {
        // Two pins and three recent actions are set up, and one of the recents opens a pin,
        // "Gone", that is not in the pin list.
        places::pin_store().set({{home() / "Projects", std::nullopt}, {home() / "notes.txt", std::nullopt}});
        win.chrome->palette_memory.recent = {
            window::commands::palette_action::RunBinding{palette_command("new_folder")},
            window::commands::palette_action::OpenPin{home() / "Gone"},
            window::commands::palette_action::OpenPlace{settings::PlaceKind::Desktop}};
    });
    // Text made only of spaces must count as an empty query, which is the case that produces
    // groups.
    const std::vector<window::commands::PaletteEntry> rows = entries("   ");
    ASSERT_EQ(rows.size(), window::commands::kPaletteRows);
    // Of the three recents, "Gone" drops out, leaving two. Two pins follow, and places fill the
    // remaining five of the nine rows.
    const std::vector<std::string_view> groups = {"group_recent", "group_recent", "group_pinned",
                                                  "group_pinned", "group_places", "group_places",
                                                  "group_places", "group_places", "group_places"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].group, groups[i]) << i;
    EXPECT_EQ(rows[0].title, "New Folder");
    EXPECT_EQ(rows[1].action, window::commands::PaletteAction(
                                  window::commands::palette_action::OpenPlace{settings::PlaceKind::Desktop}));
    EXPECT_EQ(rows[2].title, "Projects");
    EXPECT_EQ(rows[2].icon, fs::Icon::Folder);
    EXPECT_NE(rows[3].icon, fs::Icon::Folder) << "a pin whose name has a dot is taken for a file";
    EXPECT_EQ(rows[3].detail, "~/notes.txt");
    for (const window::commands::PaletteEntry& row : rows) {
        EXPECT_NE(row.action,
                  window::commands::PaletteAction(window::commands::palette_action::OpenPin{home() / "Gone"}))
            << "a recent pin that is gone";
        if (row.group == "group_places") {
            EXPECT_NE(row.title, "Desktop") << "a recent place is not listed twice";
        }
    }

    set([](QuillonWindow& win) {
        places::pin_store().set({});
        win.chrome->palette_memory.recent.clear();
    });
    // With no recents and no pins, places take all nine rows, and Desktop is back because no
    // recent row shows it any more.
    const std::vector<window::commands::PaletteEntry> places = entries("");
    ASSERT_EQ(places.size(), window::commands::kPaletteRows);
    EXPECT_EQ(titles(places), (std::vector<std::string>{"Recents", "Shared", "Home", "Desktop", "Documents",
                                                        "Downloads", "Music", "Pictures", "Videos"}));
    EXPECT_EQ(places[2].detail, "~");
    EXPECT_EQ(places[0].detail, "");
}

TEST_F(Palette, ATypedWordIsRankedWithoutGroupsAndCommandsShowTheirKeys) {
    // "docs" is not a substring of "Documents", though its letters occur there in that order, so
    // this row depends on matching looser than a substring test on the title.
    const std::vector<window::commands::PaletteEntry> docs = entries("docs");
    ASSERT_FALSE(docs.empty());
    EXPECT_LE(docs.size(), window::commands::kPaletteRows);
    EXPECT_EQ(docs.front().title, "Documents");
    for (const window::commands::PaletteEntry& row : docs) EXPECT_TRUE(row.group.empty());

    const std::vector<window::commands::PaletteEntry> go = entries("Go to Folder");
    ASSERT_FALSE(go.empty());
    EXPECT_EQ(go.front().action, window::commands::PaletteAction(
                                     window::commands::palette_action::RunBinding{palette_command("go_to_path")}));
    EXPECT_EQ(go.front().hint, "Ctrl+Shift+G");

    set([](QuillonWindow& win) { win.bindings = settings::effective_bindings({{"go_to_path", {}}}); });
    // The override gives go_to_path an empty list of keys. The command must still be found and
    // ranked first; only its hint disappears.
    EXPECT_EQ(entries("Go to Folder").front().hint, "") << "an unbound command shows no key";
}

TEST_F(Palette, TheAssistantCommandsAndTheAskEntryFollowTheAssistantSwitch) {
    // Looks for the action anywhere among the rows, so the check does not depend on how the
    // command ranks for "AI Window".
    const auto has_command = [&](std::string_view name) {
        const window::commands::PaletteAction wanted =
            window::commands::palette_action::RunBinding{palette_command(name)};
        return std::ranges::any_of(entries("AI Window"),
                                   [&](const window::commands::PaletteEntry& e) { return e.action == wanted; });
    };
    // Nothing has touched the switch yet, so this also relies on the assistant being off in a
    // freshly started test window.
    EXPECT_FALSE(has_command("open_ai_window"));

    // The ask entry needs both the switch and enough words. Four words give it only with the
    // assistant on, while "  big files ", two words once the spaces are ignored, gives none even
    // then. The three-word query further down does give it, so the threshold lies between two and
    // three.
    struct Case {
        const char* typed;
        bool assistant;
        bool ask;
    };
    for (const Case c : {Case{"find big old files", true, true}, Case{"find big old files", false, false},
                         Case{"  big files ", true, false}}) {
        SCOPED_TRACE(c.typed);
        set([&](QuillonWindow& win) { win.settings.ai_enabled = c.assistant; });
        const std::vector<window::commands::PaletteEntry> rows = entries(c.typed);
        // The entry is looked for in the last row only: it comes after any matches and still has
        // to fit within kPaletteRows. The emptiness test comes first because back() on an empty
        // vector is undefined.
        const bool asks =
            !rows.empty() && std::holds_alternative<window::commands::palette_action::Ask>(rows.back().action);
        EXPECT_EQ(asks, c.ask);
        // The checks below describe the ask entry, and rows may be empty here, so the cases
        // without one stop at this point.
        if (!asks) continue;
        EXPECT_LE(rows.size(), window::commands::kPaletteRows);
        EXPECT_EQ(rows.back().title, "Ask AI: \u201cfind big old files\u201d");
        EXPECT_EQ(rows.back().action,
                  window::commands::PaletteAction(window::commands::palette_action::Ask{"find big old files"}));
        EXPECT_TRUE(rows.back().ai_mark);
        EXPECT_TRUE(rows.back().hint.empty());
    }
    // Relies on the last case of the loop having left the assistant switched on; reordering the
    // cases could break this line.
    EXPECT_TRUE(has_command("open_ai_window"));

    // Three words that match nothing: the ask entry alone, or nothing at all.
    EXPECT_EQ(entries("qqq zzz xxx").size(), 1u);
    set([](QuillonWindow& win) { win.settings.ai_enabled = false; });
    EXPECT_TRUE(entries("qqq zzz xxx").empty());
}

TEST_F(Palette, AnAddressGivesTheConnectEntryAndAPlainNameIsMatched) {
    // Text with a scheme is taken as an address and yields the connect entry alone, with no ranked
    // matches beside it.
    const std::vector<window::commands::PaletteEntry> rows = entries("smb://nas/share");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Connect to Server");
    EXPECT_EQ(rows[0].detail, "smb://nas/share");
    EXPECT_EQ(rows[0].action,
              window::commands::PaletteAction(window::commands::palette_action::Connect{"smb://nas/share"}));

    set([](QuillonWindow& win) { win.settings.recent_servers = {"smb://nas.local"}; });
    const std::vector<window::commands::PaletteEntry> named = entries("nas.local");
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named[0].title, "nas.local");
    EXPECT_EQ(named[0].detail, "smb://nas.local");
    EXPECT_TRUE(named[0].group.empty());
}

// ---- Typed paths.

TEST_F(Palette, TildeListsTheHomeFolderThenItsSubfoldersInCaseInsensitiveOrder) {
    // The mixed case exposes the sort order: comparing bytes would put Alpha, Charlie and Foxtrot
    // ahead of beta. The ten subfolders and the home entry make eleven candidates for nine rows,
    // so india and Juliet are cut.
    mkdirs(home(), {"beta", "Alpha", "delta", "Charlie", "echo", "Foxtrot", "golf", "Hotel", "india", "Juliet"});
    // A plain file whose name would sort before Alpha, so it would show up near the top if files
    // were not filtered out.
    write_file(home() / "aardvark.txt", "not a folder");
    const std::vector<window::commands::PaletteEntry> rows = entries("~");
    ASSERT_EQ(rows.size(), window::commands::kPaletteRows);
    EXPECT_EQ(rows[0].title, "~");
    EXPECT_EQ(rows[0].hint, "\u21b5");
    EXPECT_EQ(rows[0].action, window::commands::PaletteAction(window::commands::palette_action::Navigate{home()}));
    EXPECT_EQ(titles(rows),
              (std::vector<std::string>{"~", "Alpha", "beta", "Charlie", "delta", "echo", "Foxtrot", "golf", "Hotel"}));
    // A subfolder's detail is the folder that holds it, in the short "~" form.
    EXPECT_EQ(rows[1].detail, "~");
    EXPECT_EQ(rows[1].action,
              window::commands::PaletteAction(window::commands::palette_action::Navigate{home() / "Alpha"}));
}

TEST_F(Palette, APrefixMatchesInAnyCaseAndATypedFolderComesFirstOnce) {
    // "Desktop" is the counterexample: it shares only the "D" with the typed "Do", so it must not
    // be offered.
    mkdirs(home(), {"Documents", "downloads", "DOCS", "Desktop"});
    EXPECT_EQ(titles(entries("~/Do")), (std::vector<std::string>{"DOCS", "Documents", "downloads"}))
        << "no folder entry: ~/Do does not exist";

    // "foo" exists, so it leads as the typed folder and is not repeated among the prefix matches.
    // "foobar" matches the prefix, and "fo" is shorter than the typed name, so two rows remain.
    mkdirs(work() / "srv", {"foo", "foobar", "fo"});
    const std::vector<window::commands::PaletteEntry> rows = entries((work() / "srv" / "foo").string());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].action,
              window::commands::PaletteAction(window::commands::palette_action::Navigate{work() / "srv" / "foo"}));
    EXPECT_EQ(rows[0].hint, "\u21b5");
    EXPECT_EQ(rows[1].title, "foobar");
}

TEST_F(Palette, TheHiddenModeDecidesWhetherDotFoldersAreOffered) {
    mkdirs(home(), {".config", ".cache", "code"});
    set([](QuillonWindow& win) { win.hidden = settings::HiddenMode::hide; });
    // Typing the leading dot does not override the hide mode.
    EXPECT_TRUE(entries("~/.c").empty());

    set([](QuillonWindow& win) {
        win.hidden = settings::HiddenMode::show;
        // Forgetting the listed folder makes entries() ask for it again. Otherwise the listing
        // read in hide mode, without the dot folders, could be used for the same path.
        win.chrome->palette_memory.listed_folder.clear();
    });
    EXPECT_EQ(titles(entries("~/.c")), (std::vector<std::string>{".cache", ".config"}));
}

TEST_F(Palette, OnlyTheListingAskedForLastIsKept) {
    mkdirs(home(), {"one"});
    // Called only for its effect of leaving home() as the listed folder; the rows are not needed.
    entries("~/");
    ASSERT_EQ(w().chrome->palette_memory.listed_folder, home());
    act([&](QuillonWindow& win, Window&, WindowCx& cx) {
        // Stages a late answer: the window waits for work() when a listing for work() /
        // "Documents" arrives. Neither the kept listing nor the pending request may change.
        win.chrome->palette_memory.requested_folder = work();
        window::commands::palette_folder_listed(win, work() / "Documents", {"stale"}, cx);
    });
    EXPECT_EQ(w().chrome->palette_memory.listed_folder, home()) << "a listing nobody waits for is dropped";
    EXPECT_EQ(w().chrome->palette_memory.requested_folder, work());
}

// Calls the listing function directly on a real folder, without a window, because the limit
// applies to what is read and not just to the rows shown.
TEST(PaletteListing, AFolderOfSixThousandSubfoldersOffersTheFirstFiveThousand) {
    TempDir dir;
    for (int i = 0; i < 6000; ++i) stdfs::create_directory(dir.path() / ("d" + std::to_string(i)));
    EXPECT_EQ(window::commands::list_palette_folder(dir.path(), settings::HiddenMode::show).size(),
              settings::menus::kPaletteSubfolderLimit);
    // A folder that cannot be found gives an empty list, not an exception.
    EXPECT_TRUE(window::commands::list_palette_folder(dir.path() / "missing", settings::HiddenMode::show).empty());
}

// ---- Keys and confirmation.

TEST_F(Palette, GoToPathOpensOnTheCurrentFolderWithTheCaretAtTheEnd) {
    // The shortcut fills the field from the window's current folder, so the navigation has to
    // settle before the key is sent.
    act([&](QuillonWindow& win, Window&, WindowCx&) { scan::navigate_to(win, home()); });
    ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
    key("g", ctrl_shift());
    ASSERT_TRUE(palette_open());
    EXPECT_EQ(field_text(), "~/");
    const auto* state = w().modal->get<window::CommandPalette>();
    // "~/" is two characters long, so a caret position of 2 is the end of the text.
    EXPECT_EQ(t.app().read(state->input).head(), 2u);
    EXPECT_TRUE(t.app().read(state->input).focus_handle.is_focused(window()));
}

TEST_F(Palette, TheHighlightStopsAtBothEndsAndGoesBackToTheTopOnTyping) {
    key("p", ctrl_shift());
    ASSERT_TRUE(palette_open());
    // Twelve steps are more than the nine rows. A highlight that wrapped around would end on index
    // 3, while one that stops stays on the last index, 8.
    for (int i = 0; i < 12; ++i) key("down");
    EXPECT_EQ(highlighted(), window::commands::kPaletteRows - 1);
    for (int i = 0; i < 12; ++i) key("up");
    EXPECT_EQ(highlighted(), 0u);
    // Moves off the first row so that the reset caused by typing can be seen.
    key("down");
    key("down");
    EXPECT_EQ(highlighted(), 2u);
    type("d");
    EXPECT_EQ(highlighted(), 0u);
    EXPECT_EQ(field_text(), "d");

    // The field now holds "dqqqzzz", which matches nothing.
    type("qqqzzz");
    key("down");
    // An index of 0 therefore does not prove that a row exists; confirming has to cope with an
    // empty list by itself.
    EXPECT_EQ(highlighted(), 0u) << "no rows";
    key("enter");
    EXPECT_TRUE(palette_open()) << "Enter on an empty list keeps the palette open";
}

TEST_F(Palette, TabCompletesTheHighlightedFolder) {
    mkdirs(home() / "Documents", {"Letters", "Bills"});
    // "~/Doc" is not an existing folder, so there is no entry for the typed path itself and the
    // highlighted first row is Documents.
    ASSERT_TRUE(open_palette_with("~/Doc"));
    key("tab");
    // The trailing slash turns the completed name into the folder to list, so the next rows are
    // its subfolders.
    EXPECT_EQ(field_text(), "~/Documents/");
    // Completing the path asks for the listing of the new folder, which must arrive before the
    // rows are compared.
    ASSERT_TRUE(t.run_until([&] { return !w().chrome->palette_memory.requested_folder; }, std::chrono::seconds(30)));
    EXPECT_EQ(titles(entries("~/Documents/")), (std::vector<std::string>{"~/Documents", "Bills", "Letters"}));

    ASSERT_TRUE(open_palette_with("New Folder"));
    key("tab");
    EXPECT_EQ(field_text(), "New Folder") << "Tab outside a typed path does nothing";
}

TEST_F(Palette, ConfirmingRecordsTheActionOnceNewestFirstAndEightAtMost) {
    // Nine commands are confirmed against a limit of eight, so the first one, view_compact, has to
    // fall out of the recent list.
    const std::vector<std::string_view> names = {"view_compact", "view_details", "view_preview",
                                                 "view_grid",    "icon_larger",  "icon_smaller",
                                                 "cycle_sort",   "cycle_group",  "toggle_hidden"};
    const auto confirm = [&](std::string_view name) {
        const window::commands::PaletteAction wanted =
            window::commands::palette_action::RunBinding{palette_command(name)};
        // The title comes from the window's catalog, so the palette is given the text a user would
        // see.
        const std::string title(settings::copy_str(w().catalog, "commands", name));
        ASSERT_TRUE(open_palette_with(title));
        const std::vector<window::commands::PaletteEntry> rows = entries(title);
        // The row is found by its action because other rows may match the same title. Its index is
        // valid for the open palette since both were built from the same text.
        const auto found = std::ranges::find(rows, wanted, &window::commands::PaletteEntry::action);
        ASSERT_NE(found, rows.end()) << name;
        act([&](QuillonWindow& win, Window& ui, WindowCx& cx) {
            window::commands::palette_confirm(win, static_cast<std::size_t>(found - rows.begin()), ui, cx);
        });
        EXPECT_FALSE(palette_open());
    };
    // A fatal assertion inside the lambda only returns from the lambda, so this wrapper is what
    // stops the whole test.
    for (std::string_view name : names) ASSERT_NO_FATAL_FAILURE(confirm(name));
    ASSERT_EQ(w().chrome->palette_memory.recent.size(), window::commands::kPaletteRecentLimit);
    EXPECT_EQ(w().chrome->palette_memory.recent.front(),
              window::commands::PaletteAction(
                  window::commands::palette_action::RunBinding{palette_command("toggle_hidden")}));
    EXPECT_EQ(std::ranges::count(w().chrome->palette_memory.recent,
                                 window::commands::PaletteAction(
                                     window::commands::palette_action::RunBinding{palette_command("view_compact")})),
              0);

    // cycle_sort is already in the recent list, so confirming it again must move it to the front
    // and not add a second copy.
    ASSERT_NO_FATAL_FAILURE(confirm("cycle_sort"));
    EXPECT_EQ(
        w().chrome->palette_memory.recent.front(),
        window::commands::PaletteAction(window::commands::palette_action::RunBinding{palette_command("cycle_sort")}));
    EXPECT_EQ(std::ranges::count(w().chrome->palette_memory.recent, w().chrome->palette_memory.recent.front()), 1);
    EXPECT_EQ(entries("").front().group, "group_recent");
    EXPECT_EQ(entries("").front().title, "Change Sort Order");
}

TEST_F(Palette, EnterRunsTheRowInsteadOfTheFileListsEnter) {
    mkdirs(home(), {"Target"});
    // With a file selected, the file list's own Enter would have something to rename, which gives
    // the rename_field check below its meaning.
    act([&](QuillonWindow& win, Window&, WindowCx&) { win.tab.model.select_only("a.txt"); });
    ASSERT_TRUE(open_palette_with("~/Target"));
    key("enter");
    EXPECT_FALSE(palette_open());
    EXPECT_FALSE(w().tab.rename_field.has_value()) << "the list's Enter did not run";
    ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().tab.folder, home() / "Target");
    // Closing the palette hands keyboard focus back to the main window.
    EXPECT_TRUE(w().focus.is_focused(window()));

    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) { window::set_ai_enabled(win, true, cx); });
    ASSERT_TRUE(open_palette_with("  find big old files "));
    // The ask entry is the last row, and the highlight stops at the end, so ten steps reach it
    // however many matches come before it.
    for (int i = 0; i < 10; ++i) key("down");
    key("enter");
    EXPECT_FALSE(palette_open());
    // The request went to the assistant, which has no provider here: its refusal is the
    // request's one line.
    t.run_until_parked();
    EXPECT_TRUE(w().status_message.starts_with("AI could not turn that into an action: ")) << w().status_message;
}

// ---- The overlay.

TEST_F(Palette, RowsShowKeysMarksAndCutDetails) {
    ASSERT_TRUE(open_palette_with("Go to Folder"));
    ASSERT_NE(find("palette"), nullptr);
    EXPECT_TRUE(text->family_of.contains("Ctrl+Shift+G"));
    // Row elements are numbered from zero, so this is the first row, which is also the highlighted
    // one.
    const FoundElement& row = found(ElementId("palette-row", std::uint64_t{0}));
    const FoundElement& hint = found("palette-hint");
    EXPECT_GE(hint.bounds.origin.y, row.bounds.origin.y);
    EXPECT_LE(hint.bounds.origin.y, row.bounds.origin.y + row.bounds.size.height) << "the first row holds the hint";
    EXPECT_EQ(row.quads.empty(), false) << "the highlighted row is filled";

    set([](QuillonWindow& win) { win.settings.ai_enabled = true; });
    ASSERT_TRUE(open_palette_with("qqq zzz xxx"));
    // The only row left is the ask entry, which carries the assistant mark and no key hint.
    EXPECT_NE(find("ai-mark-palette"), nullptr);
    EXPECT_EQ(find("palette-hint"), nullptr);

    // The path is long enough to be cut in the detail column. The pin has a title of its own, so
    // the path is drawn only as a detail.
    const std::string deep =
        "/a-rather-long-folder-name/another-long-folder-name/yet-another-long-folder-name/"
        "and-one-more-long-folder-name/the-last-one-of-them";
    set([&](QuillonWindow&) { places::pin_store().set({{deep, std::string("Deep")}}); });
    ASSERT_TRUE(open_palette_with(""));
    // family_of is keyed by the drawn text, so a key with the path's beginning and a final
    // ellipsis shows that the cut string itself was drawn.
    const bool cut = std::ranges::any_of(text->family_of, [](const auto& line) {
        return line.first.starts_with("/a-rather-long") && line.first.ends_with("\u2026");
    });
    EXPECT_TRUE(cut) << "the detail ends in an ellipsis";
    EXPECT_TRUE(text->family_of.contains("Deep"));
}

TEST_F(Palette, AClickedRowRunsThatRowNotTheHighlightedOne) {
    ASSERT_TRUE(open_palette_with("view"));
    const std::vector<window::commands::PaletteEntry> rows = entries("view");
    ASSERT_GE(rows.size(), 2u);
    ASSERT_EQ(highlighted(), 0u);
    // The highlight is still on row 0, so clicking row 1 tells the two apart. The recent list,
    // which records what was confirmed, then shows which one ran.
    click(middle(found(ElementId("palette-row", std::uint64_t{1})).bounds));
    EXPECT_FALSE(palette_open());
    ASSERT_EQ(w().chrome->palette_memory.recent.size(), 1u);
    EXPECT_EQ(w().chrome->palette_memory.recent.front(), rows[1].action);
    // Were both actions equal, the check above would pass whichever row had run.
    EXPECT_NE(rows[1].action, rows[0].action);
}

TEST_F(Palette, APressOnThePanelKeepsItOpenAndOneOnTheDimLayerClosesIt) {
    ASSERT_TRUE(open_palette_with(""));
    const Bounds<float> panel = found("palette").bounds;
    // Just inside the panel's bottom edge; both the press and the release must leave the palette
    // open.
    press({panel.origin.x + 300, panel.origin.y + panel.size.height - 3});
    release({panel.origin.x + 300, panel.origin.y + panel.size.height - 3});
    EXPECT_TRUE(palette_open());
    // Below the panel, on the dim layer. The press alone closes the palette, with no release
    // needed.
    press({30, panel.origin.y + panel.size.height + 40});
    EXPECT_FALSE(palette_open());
    EXPECT_TRUE(w().chrome->palette_memory.recent.empty()) << "nothing ran";

    // With a different kind of modal in place, neither the palette's panel nor its dim layer may
    // be found.
    act([&](QuillonWindow& win, Window&, WindowCx&) { *win.modal = window::DeleteFromTrash{home() / "x"}; });
    EXPECT_EQ(find("palette"), nullptr);
    EXPECT_EQ(find("palette-dim"), nullptr);
}

}  // namespace
}  // namespace quillon::app::testing

// Colour tags in a main window on the test platform: changes over real files carrying
// real extended attributes in a temporary folder (skipped where the file system has
// none), the tag list as settings.toml keeps it, the window's tag cache, the Tags
// submenu, the rename-tag dialog and the tag picker's actions.
#include "app/places/tags.h"
#include "app/places/places_record.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/files/files_record.h"
#include "app/files/job_endings.h"
#include "app/files/undo/undo_steps.h"
#include "app/places/tag_cache.h"
#include "app/places/tag_menu.h"
#include "app/scan/navigation.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_store.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/state.h"
#include "core/log.h"
#include "places_window.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using window::commands::command_call;
namespace payload = window::commands::payload;
using window::QuillonWindow;
using window::commands::OverlayMenu;
using window::commands::OverlayMenuItem;
using Paths = std::vector<stdfs::path>;

// The extended attribute in which an item keeps its tags, as one comma-separated value. The tests
// read and write it with system calls of their own, so most checks compare the bytes on disk and
// not just what the window believes.
constexpr const char* kAttribute = "user.xdg.tags";

// No value stands for any failed read, above all a missing attribute, but also a value longer than
// the buffer. The system adds no terminating zero, so the string is built from the returned size.
// The l-variant looks at a link itself and does not follow it.
std::optional<std::string> stored(const stdfs::path& path) {
    char buffer[512];
    const ssize_t size = ::lgetxattr(path.c_str(), kAttribute, buffer, sizeof buffer);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(size));
}

std::vector<std::string> names_of(const std::vector<ItemTag>& tags) {
    std::vector<std::string> out;
    for (const ItemTag& tag : tags) out.push_back(tag.name);
    return out;
}

// Gives the form in which tags are stored, {"Home", "Work"} becoming "Home,Work", so cached tags
// can be compared with an attribute's value. An empty list gives an empty string, which the tests
// match with a missing attribute through value_or("").
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
}

std::vector<std::string> entry_names(const std::vector<settings::TagEntry>& entries) {
    std::vector<std::string> out;
    for (const settings::TagEntry& entry : entries) out.push_back(entry.name);
    return out;
}

// Each row as the menu shows it: its label, "[x]" when checked, "(off)" for a disabled
// entry; "--" for a separator.
std::vector<std::string> rows_of(const std::vector<OverlayMenuItem>& rows) {
    std::vector<std::string> out;
    for (const OverlayMenuItem& row : rows) {
        std::string text = row.kind == OverlayMenuItem::Kind::Separator ? "--" : row.label;
        if (row.checked) text += " [x]";
        if (row.is_entry() && !row.enabled) text += " (off)";
        out.push_back(std::move(text));
    }
    return out;
}

// Gives the first match, or null. The pointer leads into `rows`, so the caller has to keep that
// vector alive while using it.
const OverlayMenuItem* row_labelled(const std::vector<OverlayMenuItem>& rows, std::string_view label) {
    for (const OverlayMenuItem& row : rows)
        if (row.label == label) return &row;
    return nullptr;
}

// Tag changes and loads finish after the call that starts them has returned. The helpers start one
// through act() and then wait for its visible end: change() for a result line, load() for the
// cache's pending set to run empty.
class TagWindow : public testing::PlacesWindow {
protected:
    void SetUp() override {
        PlacesWindow::SetUp();
        // The skip also leaves SetUp here, so no window is opened, and gtest does not run the
        // test's body.
        if (const auto missing = app::testing::user_attributes_missing(work()))
            GTEST_SKIP() << "no user extended attributes here: " << *missing;
        main = open(work());
        // Lets the first scan of the folder end before the test begins, so its late result cannot
        // mix with the test's own steps.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
        // The settings page hides the file list, whose rows would load tags of their own.
        act([](QuillonWindow& w, auto&, auto&) { w.settings_open = true; });
    }

    // A file in the work folder; `tags` is its attribute's value as stored.
    stdfs::path item(const std::string& name, std::optional<std::string> tags = std::nullopt) {
        const stdfs::path path = work() / name;
        app::testing::write_file(path, name);
        if (tags) {
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
            // function returns a path. The bytes go in as given, so a test can store blanks, empty
            // pieces or invalid UTF-8.
            EXPECT_EQ(::lsetxattr(path.c_str(), kAttribute, tags->data(), tags->size(), 0), 0);
        }
        return path;
    }
    // The target does not exist, so the link dangles. Linux takes no user attributes on a symbolic
    // link itself, which makes such an item one whose tags cannot be written.
    stdfs::path link(const std::string& name) {
        const stdfs::path path = work() / name;
        stdfs::create_symlink(work() / "nowhere", path);
        return path;
    }

    QuillonWindow& win() { return const_cast<QuillonWindow&>(w()); }
    // The newest step is kept apart from the older ones, so the total is the older steps plus one
    // when there is a top.
    std::size_t undo_steps() {
        return (w().files->undo_history.undo_top ? 1 : 0) + w().files->undo_history.undo_history.size();
    }

    // Runs the change and waits for its result line.
    [[nodiscard]] ::testing::AssertionResult change(Paths paths, TagChange what) {
        act([&](QuillonWindow& w, auto&, auto&) {
            // The wait below ends at the first non-empty line. Without clearing, the result line
            // of an earlier change would end it before this change has done anything.
            w.status_message.clear();
            toggle_tag(app::window::hosts::places_host(w).ref(), std::move(paths), std::move(what));
        });
        if (!t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "change: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    // Sends the command the way a context menu does, so the tests go through the real dispatch and
    // not straight to the handler behind it.
    void run(window::commands::CommandCall c) {
        act([&](QuillonWindow& w, uikit::Window& ui, auto& cx) {
            window::commands::dispatch_command(w, std::move(c), app::settings::CommandFrom::context_menu, ui, cx);
        });
    }
    // Loads the items' tags and waits until they are cached.
    [[nodiscard]] ::testing::AssertionResult load(const Paths& paths) {
        act([&](QuillonWindow& w, auto&, auto&) { load_tags(app::window::hosts::places_host(w).ref(), paths); });
        // Items that are already cached do not become pending, so this can end at once. An empty
        // set means no read is outstanding; it says nothing about what was found.
        if (!t.run_until([&] { return w().places->tag_cache.pending.empty(); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "load: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    std::vector<std::string> cached(const stdfs::path& path) {
        return names_of(cached_tags(w().places->tag_cache, path));
    }
    // Null unless the open modal is a menu. The pointer leads into the window's modal, so it has
    // to be asked for again after a command that opens or closes one.
    const OverlayMenu* popup() { return w().modal->get<OverlayMenu>(); }
    void select(const std::vector<std::string>& names) {
        act([&](QuillonWindow& w, auto&, auto&) {
            // Toggling would deselect a name that is already selected, so the selection must be
            // emptied first for exactly `names` to end up in it.
            w.tab.model.clear_selection();
            for (const std::string& name : names) w.tab.model.toggle_selected(name);
        });
    }
};

// ---- Changes.

TEST_F(TagWindow, ChangesWriteTheItemsAndSayWhatTheyDid) {
    // The system's error text is not known in advance. This marker holds its place in the expected
    // line until the loop has got the real text from the first link.
    const std::string link_text = "{first link's error}";
    struct Case {
        std::string name;
        std::vector<std::optional<std::string>> before;  // "->" makes a dangling link
        TagChange change;
        std::vector<std::optional<std::string>> after;
        std::string echo;
        std::size_t undone;  // items in the undo step
    };
    const std::vector<Case> cases = {
        {"add to three, two carry it",
         {"Work", "Home,Work", std::nullopt},
         tag_change::Add{"Work", TagColor::red},
         {"Work", "Home,Work", "Work"},
         "Tagged 3 with Work",
         3},
        {"remove what none carries", {"Home"}, tag_change::Remove{"Work"}, {"Home"}, "Removed Work from 1", 0},
        {"rename merges or keeps the place",
         {"a,b", "a,c"},
         tag_change::Rename{"a", "b"},
         {"b", "b,c"},
         "Renamed the tag to b on 2",
         2},
        {"clear",
         {"p,q", std::nullopt},
         tag_change::Clear{},
         {std::nullopt, std::nullopt},
         "Removed all tags from 1",
         1},
        {"two links of five fail",
         {"Home", "->", std::nullopt, "->", "Other"},
         tag_change::Add{"Work", TagColor::none},
         {"Home,Work", "->", "Work", "->", "Other,Work"},
         "Couldn't tag 2 items: " + link_text,
         3},
    };
    // The result line and the undo step count differently. Removing Work from an item without it
    // says "from 1" but records no step. Clearing "p,q" and an untagged item says 1 and records 1.
    // With two links among five items, the line reports the 2 failures with the first one's error,
    // while the 3 items written can still be undone.
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& test = cases[c];
        SCOPED_TRACE(test.name);
        Paths paths;
        std::optional<std::string> first_link_error;
        for (std::size_t i = 0; i < test.before.size(); ++i) {
            // All cases share one folder, window and tag cache, so the names carry the case and
            // the item, as in "c1-0", to keep an earlier case's tags out of a later one.
            const std::string name = "c" + std::to_string(c) + "-" + std::to_string(i);
            if (test.before[i] == "->") {
                paths.push_back(link(name));
                // Tries the write on the first link beforehand to learn its error text. The write
                // fails, so the link enters the change unaltered.
                if (!first_link_error)
                    first_link_error = quillon_linux::write_tags(paths.back(), {{"Work", {}}}).error().text;
            } else {
                paths.push_back(item(name, test.before[i]));
            }
        }
        // The history grows over the cases, so only the difference to this count tells whether the
        // change recorded a step.
        const std::size_t steps = undo_steps();
        ASSERT_TRUE(change(paths, test.change));

        std::string echo = test.echo;
        if (first_link_error) echo.replace(echo.find(link_text), link_text.size(), *first_link_error);
        EXPECT_EQ(w().echo(), echo);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (test.after[i] == "->") continue;
            EXPECT_EQ(stored(paths[i]), test.after[i]) << paths[i];
            // Every item read is cached as it is now.
            const std::optional<std::string>& now = test.after[i];
            // A missing attribute is cached as an empty list, which joins to "" and so equals
            // value_or("") here.
            EXPECT_EQ(joined(cached(paths[i])), now.value_or("")) << paths[i];
        }
        EXPECT_EQ(undo_steps(), steps + (test.undone > 0 ? 1 : 0));
        // With no step recorded, the top would still be the one of the case before, and the checks
        // below would look at the wrong change.
        if (test.undone == 0) continue;
        const auto& step = std::get<files::undo::ItemTags>(w().files->undo_history.undo_top->kind);
        EXPECT_EQ(step.items.size(), test.undone);
        // The result line doubles as the label of the undo step, including the failure text when
        // some of the items could not be written.
        EXPECT_EQ(w().files->undo_history.undo_top_label, echo);
    }
}

TEST_F(TagWindow, ChangesStartedTogetherOnOneItemKeepBoth) {
    const stdfs::path a = item("a");
    act([&](QuillonWindow& w, auto&, auto&) {
        // Both changes start in one update, so the second begins before the loop can apply the
        // first one's result. If it worked from the tags the window knew at that moment, it would
        // lose the other tag.
        toggle_tag(app::window::hosts::places_host(w).ref(), {a}, tag_change::Add{"x", TagColor::none});
        toggle_tag(app::window::hosts::places_host(w).ref(), {a}, tag_change::Add{"y", TagColor::none});
    });
    // Counts undo steps rather than waiting for a result line, because the line of whichever
    // change ends first would stop the wait too early.
    ASSERT_TRUE(t.run_until([&] { return undo_steps() == 2; }, std::chrono::seconds(30)));
    // Either may run first; the later one reads what the earlier one wrote.
    const std::optional<std::string> both = stored(a);
    EXPECT_TRUE(both == "x,y" || both == "y,x") << both.value_or("(none)");
    EXPECT_EQ(joined(cached(a)), both.value_or(""));
}

// The first read on the gated thread waits until the second change has started, then up
// to 300 ms for a write by it, which must not come while the first change is between its
// read and its write.
std::atomic<bool> gate_open{false};
// Counts the attribute writes made by threads other than the gated one; more than zero ends the
// gated read's timed wait.
std::atomic<int> foreign_writes{0};
std::atomic<std::thread::id> gated_thread;
std::mutex gate_mutex;
std::condition_variable gate_moved;
// A plain bool, so it may be read or written by the two threads only while gate_mutex is held.
bool second_started = false;

// Stands in for the system's read. The thread is compared first, so another thread cannot close
// the gate; the exchange then lets only the gated thread's first read wait and, by closing the
// gate, tells the test that this read has begun.
ssize_t gated_get(const char* path, const char* name, void* value, size_t size) {
    if (std::this_thread::get_id() == gated_thread.load() && gate_open.exchange(false)) {
        std::unique_lock lock(gate_mutex);
        // Waiting on a condition means that a notification sent before this point is not missed
        // and a spurious wake-up does no harm.
        gate_moved.wait(lock, [] { return second_started; });
        // With changes properly serialised no foreign write arrives and the full 300 ms pass.
        // Otherwise the second change writes "y" in this time, and the first, going on from what
        // it read, can put "x" over it or end up in the wrong order.
        gate_moved.wait_for(lock, std::chrono::milliseconds(300), [] { return foreign_writes.load() > 0; });
    }
    return ::lgetxattr(path, name, value, size);
}

int gated_set(const char* path, const char* name, const void* value, size_t size, int flags) {
    // The write comes before the count, so a reader that sees the count above zero also finds the
    // written value on disk.
    const int result = ::lsetxattr(path, name, value, size, flags);
    // The caller judges a failed write by errno, which the notification below could change, so it
    // is saved here and put back before returning.
    const int saved = errno;
    if (std::this_thread::get_id() != gated_thread.load()) {
        ++foreign_writes;
        gate_moved.notify_all();
    }
    errno = saved;
    return result;
}

TEST_F(TagWindow, AChangeReadsOnlyAfterTheOneBeforeItWrote) {
    const stdfs::path a = item("a");
    static const quillon_linux::XattrCalls calls{&gated_get, &gated_set, &::lremovexattr};
    // The shared state has to be set before either thread starts; when the test is repeated in one
    // process it would otherwise begin with the gate closed and the second change marked as
    // started.
    gate_open = true;
    foreign_writes = 0;
    second_started = false;
    std::thread first([&] {
        // Set inside the thread and before the change, so that the thread's very first read
        // already meets the gate.
        gated_thread = std::this_thread::get_id();
        (void)apply_tag_change(Paths{a}, tag_change::Add{"x", TagColor::none}, calls);
    });
    // The first change is waiting inside its read once the gate has closed again.
    while (gate_open.load()) std::this_thread::yield();
    // Starts only once the first change is held in its read, which is the moment between its read
    // and its write that the test is about.
    std::thread second([&] {
        {
            // Setting the flag under the mutex keeps it from changing between the waiter's check
            // and its going to sleep, where the notification would be lost.
            std::lock_guard lock(gate_mutex);
            second_started = true;
        }
        gate_moved.notify_all();
        (void)apply_tag_change(Paths{a}, tag_change::Add{"y", TagColor::none}, calls);
    });
    first.join();
    second.join();
    // Unlike in the test before, the order is fixed here: the first change is already under way,
    // so its x must come before the y. A lone "x" or "y" would mean that one change overwrote the
    // other.
    EXPECT_EQ(stored(a), "x,y");
}

TEST_F(TagWindow, StoredBytesThatAreNotUtf8SurviveAChange) {
    // In UTF-8 the bytes 0xE8 and 0xE9 open a three-byte sequence. With nothing fitting behind
    // them these values are not valid text, and converting them to text and back would alter the
    // file's data.
    const stdfs::path a = item("a", "caf\xE9");
    const stdfs::path b = item("b", "caf\xE9,caf\xE8");
    ASSERT_TRUE(change({a, b}, tag_change::Add{"Work", TagColor::none}));
    EXPECT_EQ(stored(a), "caf\xE9,Work");
    EXPECT_EQ(stored(b), "caf\xE9,caf\xE8,Work");
    // Shown as text, the two pieces are one tag.
    EXPECT_EQ(cached(b), (std::vector<std::string>{"caf\xEF\xBF\xBD", "Work"}));
    // The cache goes by the shown text, in which each bad byte has become the replacement
    // character. Both pieces of b therefore fall under the same key.
    EXPECT_TRUE(w().places->tag_cache.by_tag.at("caf\xEF\xBF\xBD").contains(b));

    // Undo writes back the bytes as they were.
    ASSERT_TRUE(files::undo::apply_undo_step(*w().files->undo_history.undo_top).complete());
    // The undo step must hold the raw bytes; rebuilt from the shown names, both files would get
    // replacement characters instead.
    EXPECT_EQ(stored(a), "caf\xE9");
    EXPECT_EQ(stored(b), "caf\xE9,caf\xE8");

    // A change of the tag as shown reaches both pieces; other pieces stay as they are.
    app::testing::write_file(work() / "c", "c");
    const std::string mixed = "caf\xE9,na\xEFve,caf\xE8";
    ASSERT_EQ(::lsetxattr((work() / "c").c_str(), kAttribute, mixed.data(), mixed.size(), 0), 0);
    ASSERT_TRUE(change({work() / "c"}, tag_change::Rename{"caf\xEF\xBF\xBD", "cafe"}));
    // Both pieces shown as the renamed tag match: the first becomes "cafe" in its place and the
    // second merges into it. The middle piece is not valid UTF-8 either but shows as a different
    // name, so its bytes stay.
    EXPECT_EQ(stored(work() / "c"), "cafe,na\xEFve");
}

// ---- The tag list.

TEST(TagList, NextColourAndDisplayOrder) {
    // Builds entries named t0, t1 and so on, so that only the colours and the number of entries
    // differ between the checks.
    auto list = [](std::vector<TagColor> colours) {
        std::vector<settings::TagEntry> out;
        for (TagColor colour : colours) out.push_back({"t" + std::to_string(out.size()), colour, 0});
        return out;
    };
    using enum TagColor;
    EXPECT_EQ(next_tag_color({}), gray);
    // The colours are tried in a fixed order: gray, green, purple, blue, yellow, red, orange. The
    // order of the list does not matter; gray and green are taken, so purple is the first one
    // free.
    EXPECT_EQ(next_tag_color(list({green, gray})), purple);
    EXPECT_EQ(next_tag_color(list({gray, green, purple, blue, yellow, red, orange})), gray);
    EXPECT_EQ(next_tag_color(list({gray, green, purple, blue, red, orange})), yellow);
    // With all seven taken the length of the list fits the choice: ten entries leave 3 when
    // divided by seven, and blue is the third after gray. The seven entries above leave 0 and give
    // gray. The entry without a colour counts towards the ten.
    EXPECT_EQ(next_tag_color(list({gray, green, purple, blue, yellow, red, orange, none, red, red})), blue);
    // Entries without a colour take none of the seven.
    EXPECT_EQ(next_tag_color(list({none, none})), gray);

    const std::vector<settings::TagEntry> entries = {{"a", none, 5}, {"b", none, 0}, {"c", none, 9}, {"d", none, 5}};
    // The highest last field comes first: c with 9, a and d with 5, b with 0. The equal pair keeps
    // its order from the list, so a stays ahead of d.
    EXPECT_EQ(entry_names(sort_tags(entries)), (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST_F(TagWindow, TheTagListFollowsAddsAndEditsAndIsSaved) {
    const stdfs::path a = item("a");
    const stdfs::path b = item("b");

    // No items: not even the tag list changes.
    act([&](QuillonWindow& w, auto&, auto&) {
        toggle_tag(app::window::hosts::places_host(w).ref(), {}, tag_change::Add{"Lost", TagColor::red});
    });
    EXPECT_TRUE(w().settings.tags.empty());

    // A name with a comma is kept in the list and stored without it.
    ASSERT_TRUE(change({a}, tag_change::Add{"a,b", TagColor::none}));
    // The comma separates tags in the attribute, so storing "a,b" as it is would make two tags of
    // it. The item gets "ab", while the list keeps the name as typed.
    EXPECT_EQ(stored(a), "ab");
    ASSERT_EQ(w().settings.tags.size(), 1u);
    EXPECT_EQ(w().settings.tags[0].name, "a,b");
    // Added without a colour, the new entry gets the first free one, gray for an empty list. Its
    // `used` field must no longer be 0 after the add.
    EXPECT_EQ(w().settings.tags[0].color, TagColor::gray);
    EXPECT_GT(w().settings.tags[0].used, 0u);

    ASSERT_TRUE(change({b}, tag_change::Add{"Work", TagColor::red}));
    ASSERT_TRUE(change({b}, tag_change::Add{"Work", TagColor::blue}));  // a new colour of a known tag
    ASSERT_EQ(w().settings.tags.size(), 2u);
    EXPECT_EQ(w().settings.tags[1].color, TagColor::blue);
    reload_settings();
    // The store has just read the file again, so equal lists mean that names, colours and uses all
    // came through saving.
    EXPECT_EQ(settings::settings_store().settings().tags, w().settings.tags);

    // Renaming: blanks trimmed; the old name or only blanks change nothing.
    act([&](QuillonWindow& w, auto&, auto& cx) {
        // Two renames that must do nothing: one to the same name, and one that is empty once
        // trimmed, which would leave a tag without a name.
        rename_tag(app::window::hosts::places_host(w, cx).ref(), "Work", "Work");
        rename_tag(app::window::hosts::places_host(w, cx).ref(), "Work", "   ");
    });
    EXPECT_EQ(entry_names(w().settings.tags), (std::vector<std::string>{"a,b", "Work"}));
    act([&](QuillonWindow& w, auto&, auto& cx) {
        rename_tag(app::window::hosts::places_host(w, cx).ref(), "Work", "  Job \t");
    });
    EXPECT_EQ(entry_names(w().settings.tags), (std::vector<std::string>{"a,b", "Job"}));
    // The entry is changed in place, so it keeps both its position and the blue from the second
    // add.
    EXPECT_EQ(w().settings.tags[1].color, TagColor::blue);
    // The list changes within the update, but the items are written later, so b's attribute has to
    // be waited for.
    ASSERT_TRUE(t.run_until([&] { return stored(b) == "Job"; }, std::chrono::seconds(30)));

    // Onto an existing tag: that tag and its colour stay.
    act([&](QuillonWindow& w, auto&, auto& cx) {
        rename_tag(app::window::hosts::places_host(w, cx).ref(), "Job", "a,b");
    });
    // "a,b" is already in the list, so the Job entry goes and no second "a,b" appears. The gray
    // shows that the surviving entry did not take over Job's blue.
    ASSERT_EQ(entry_names(w().settings.tags), std::vector<std::string>{"a,b"});
    EXPECT_EQ(w().settings.tags[0].color, TagColor::gray);

    // Recolouring and deleting a tag the list does not hold leave the list alone.
    act([&](QuillonWindow& w, auto&, auto&) {
        set_tag_color(app::window::hosts::places_host(w).ref(), "a,b", TagColor::orange);
        set_tag_color(app::window::hosts::places_host(w).ref(), "nothing", TagColor::red);
        delete_tag(app::window::hosts::places_host(w).ref(), "nothing");
    });
    ASSERT_EQ(w().settings.tags.size(), 1u);
    EXPECT_EQ(w().settings.tags[0].color, TagColor::orange);
    act([&](QuillonWindow& w, auto&, auto&) { delete_tag(app::window::hosts::places_host(w).ref(), "a,b"); });
    EXPECT_TRUE(w().settings.tags.empty());
    reload_settings();
    EXPECT_TRUE(settings::settings_store().settings().tags.empty());
}

TEST_F(TagWindow, RenamingReachesTaggedItemsAndTheTagView) {
    const stdfs::path seen = item("seen");
    const stdfs::path elsewhere = item("elsewhere", "Old,Other");  // not under the home folder
    const stdfs::path homed = home() / "Documents" / "homed";
    app::testing::write_file(homed, "x");
    // The 3 is the length of "Old" without its terminating zero, which must not become part of the
    // tag.
    ASSERT_EQ(::lsetxattr(homed.c_str(), kAttribute, "Old", 3, 0), 0);
    // Tagging through the window makes the cache note `seen` under "Old". That is how the rename
    // can reach it although it lies outside the home folder; `elsewhere` was tagged behind the
    // window's back and is not known.
    ASSERT_TRUE(change({seen}, tag_change::Add{"Old", TagColor::red}));
    act([&](QuillonWindow& w, auto&, auto& cx) {
        window::panes::reload_virtual_view(w, browse::VirtualView{browse::VirtualView::Kind::tag, "Old", 0}, cx);
    });
    act([&](QuillonWindow& w, auto&, auto& cx) {
        w.status_message.clear();
        rename_tag(app::window::hosts::places_host(w, cx).ref(), "Old", "New");
    });
    // Checked before the wait: the open tag view has to follow the new name at once, not only when
    // the items have been written.
    EXPECT_EQ(w().browse->virtual_views.at(w().tab.id).text, "New");
    ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)));
    // Two of the three files carrying "Old" are reached: the one the cache knows and the one under
    // the home folder.
    EXPECT_EQ(w().echo(), "Renamed the tag to New on 2");
    EXPECT_EQ(stored(seen), "New");
    EXPECT_EQ(stored(homed), "New");
    EXPECT_EQ(stored(elsewhere), "Old,Other");
    // The old tag's set is emptied but its key stays in the map, so at() finds it instead of
    // throwing.
    EXPECT_TRUE(w().places->tag_cache.by_tag.at("Old").empty());
    EXPECT_EQ(w().places->tag_cache.by_tag.at("New").size(), 2u);
}

// ---- The cache.

TEST_F(TagWindow, LoadingReadsEachItemOnceAndDropsReadsOfAFolderLeft) {
    // The start of a read shows only as a debug message, so the capture has to take in that level
    // for the reads to be counted.
    log::ScopedLogCapture logs(log::Level::Debug);
    // Empty pieces and the repeated "work" have to go, leaving work and Home in the order of their
    // first appearance. The blank that begins the other file's tag is part of its name and stays.
    const stdfs::path a = item("a", ",work,,Home,work,");
    const stdfs::path b = item("b", " spaced");
    ASSERT_TRUE(load({a, b}));
    EXPECT_EQ(cached(a), (std::vector<std::string>{"work", "Home"}));
    EXPECT_EQ(cached(b), std::vector<std::string>{" spaced"});
    // New names enter the tag list, each with the next free colour; loads fill no tag's set.
    EXPECT_EQ(entry_names(w().settings.tags), (std::vector<std::string>{"work", "Home", " spaced"}));
    // The three names new to the list take gray, green and purple in turn, so the third one is
    // purple.
    EXPECT_EQ(w().settings.tags[2].color, TagColor::purple);
    EXPECT_TRUE(w().places->tag_cache.by_tag.empty());
    EXPECT_TRUE(logs.contains("reading the tags of 2 items", "quillon::tags"));

    // Cached (also under another spelling) or pending: no read starts.
    logs.clear();
    const stdfs::path c = item("c", "x");
    act([&](QuillonWindow& w, auto&, auto&) {
        // In the first call "a/" is cached under its plain spelling, so only c is read. In the
        // second call a is still cached and c is pending, so the two calls together start one read
        // of one item.
        load_tags(app::window::hosts::places_host(w).ref(), {work() / "a/", c});
        load_tags(app::window::hosts::places_host(w).ref(), {a, c});
    });
    EXPECT_TRUE(logs.contains("reading the tags of 1 items"));
    ASSERT_TRUE(t.run_until([&] { return w().places->tag_cache.pending.empty(); }, std::chrono::seconds(30)));
    const auto reads = std::ranges::count_if(
        logs.records(), [](const auto& record) { return record.message.starts_with("reading the tags"); });
    EXPECT_EQ(reads, 1);

    // A folder switch while a read runs: its late result is dropped, and the items are
    // read again when asked.
    stdfs::create_directories(work() / "sub");
    act([&](QuillonWindow& w, auto&, auto&) {
        load_tags(app::window::hosts::places_host(w).ref(), {a});  // cached: nothing
        // Forgets what was read, so the next call starts a real read of a, which is still under
        // way when the folder changes.
        w.places->tag_cache.by_path.clear();
        load_tags(app::window::hosts::places_host(w).ref(), {a});
        // Leaving the folder has to empty the pending set in the same step, because that set
        // decides whether a result is still wanted when it arrives.
        scan::navigate_to(w, work() / "sub");
        EXPECT_TRUE(w.places->tag_cache.pending.empty());
    });
    update_record([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        // Delivers a late result by hand, so the test does not depend on when the real read ends.
        // As a is no longer pending, "stale" must not enter the cache.
        finish_tag_load(record, cx, {{a, {{"stale", TagColor::none}}}});
        EXPECT_TRUE(record.tag_cache.by_path.empty());
    });
    t.run_until_parked();
    EXPECT_EQ(std::ranges::count(entry_names(w().settings.tags), "stale"), 1) << "the list still learns it";
    ASSERT_TRUE(load({a}));
    EXPECT_EQ(cached(a), (std::vector<std::string>{"work", "Home"}));
}

TEST_F(TagWindow, SelectionStatesComeFromTheCacheAlone) {
    act([&](QuillonWindow& w, auto&, auto&) {
        TagCache& cache = w.places->tag_cache;
        set_cached_tags(cache, "/w/one", std::vector<ItemTag>{{"a", TagColor::none}, {"b", TagColor::red}});
        // The trailing separator is on purpose: the item has to be stored as "/w/two", the
        // spelling used by the lookups and sets below.
        set_cached_tags(cache, "/w/two/", std::vector<ItemTag>{{"b", TagColor::none}});
        // The first set holds the tags found on every item, the second those on only some. b is on
        // both items although its colours differ, so the name alone counts.
        EXPECT_EQ(tag_states_for_selection(cache, Paths{"/w/one", "/w/two"}), (TagStates{{"b"}, {"a"}}));
        EXPECT_EQ(tag_states_for_selection(cache, Paths{"/w/one"}), (TagStates{{"a", "b"}, {}}));
        // Nothing is cached for "/w/three", so it counts as an item without tags, and both a and b
        // drop from "every" to "some".
        EXPECT_EQ(tag_states_for_selection(cache, Paths{"/w/one", "/w/three"}), (TagStates{{}, {"a", "b"}}));
        EXPECT_EQ(tag_states_for_selection(cache, Paths{}), TagStates{});

        // Storing a list moves the item between the tags' sets; an emptied set stays.
        EXPECT_EQ(cache.by_tag.at("b"), (std::set<stdfs::path>{"/w/one", "/w/two"}));
        set_cached_tags(cache, "/w/one", {});
        EXPECT_EQ(cache.by_tag.at("b"), std::set<stdfs::path>{"/w/two"});
        EXPECT_TRUE(cache.by_tag.at("a").empty());
        EXPECT_TRUE(cached_tags(cache, "/w//one/.").empty());
        // An emptied list still leaves the item's entry in place. This keeps "known to have no
        // tags" apart from "not read yet".
        EXPECT_TRUE(cache.by_path.contains("/w/one"));
    });
}

// A move or a rename takes what the cache knows of each item and of everything inside a
// moved folder to the new paths; an item whose list was read from disk joins its tags'
// sets there. What was known of an item the move replaced goes; a swap swaps.
TEST_F(TagWindow, TheCacheFollowsMovedAndRenamedItems) {
    const auto tags = [](std::initializer_list<const char*> names) {
        std::vector<ItemTag> out;
        for (const char* name : names) out.push_back({name, TagColor::none});
        return out;
    };
    act([&](QuillonWindow& w, auto&, auto&) {
        TagCache& cache = w.places->tag_cache;
        set_cached_tags(cache, "/w/a", tags({"red"}));
        set_cached_tags(cache, "/w/b", tags({"old"}));
        // This entry and the next two are planted in just one part of the cache each, to check
        // that the paths in by_path, by_tag and pending are all moved and not only those present
        // in every part.
        cache.by_path["/w/dir/inner"] = tags({"blue"});  // read from disk only
        cache.by_tag["green"].insert("/w/dir/deep/x");   // seen carrying it, not shown now
        cache.pending.insert("/w/dir/late");
        set_cached_tags(cache, "/w/dirt", tags({"grey"}));
        set_cached_tags(cache, "/w/s1", tags({"one"}));
        set_cached_tags(cache, "/w/s2", tags({"two"}));
        // In turn: a move onto an existing item, a folder with its contents and an unusual
        // spelling, the two halves of a swap, and a move of a path onto itself, which must change
        // nothing.
        const std::vector<std::pair<stdfs::path, stdfs::path>> moves = {
            {"/w/a", "/w/b"}, {"/w/dir/", "/v//dir"}, {"/w/s1", "/w/s2"}, {"/w/s2", "/w/s1"}, {"/w/same", "/w/same/"}};
        // The moves have to be applied as one set. Taken one after the other, s1 would replace s2
        // and then move straight back, and the tags of s2 would be lost.
        follow_moved_tags(cache, moves);

        EXPECT_EQ(names_of(cached_tags(cache, "/w/b")), std::vector<std::string>{"red"});
        EXPECT_FALSE(cache.by_path.contains("/w/a"));
        EXPECT_EQ(cache.by_tag.at("red"), std::set<stdfs::path>{"/w/b"});
        EXPECT_TRUE(cache.by_tag.at("old").empty()) << "the replaced item's tags went with it";
        EXPECT_EQ(names_of(cached_tags(cache, "/v/dir/inner")), std::vector<std::string>{"blue"});
        EXPECT_EQ(cache.by_tag.at("blue"), std::set<stdfs::path>{"/v/dir/inner"});
        EXPECT_EQ(cache.by_tag.at("green"), std::set<stdfs::path>{"/v/dir/deep/x"});
        // The pending entry is dropped instead of being renamed, so the item at its new path can
        // be asked for again.
        EXPECT_TRUE(cache.pending.empty()) << "a read of the old place is not waited for";
        EXPECT_EQ(cache.by_tag.at("grey"), std::set<stdfs::path>{"/w/dirt"}) << "a name that only starts the same";
        EXPECT_EQ(names_of(cached_tags(cache, "/w/s1")), std::vector<std::string>{"two"});
        EXPECT_EQ(cache.by_tag.at("one"), std::set<stdfs::path>{"/w/s2"});
        EXPECT_EQ(cache.by_tag.at("two"), std::set<stdfs::path>{"/w/s1"});
    });
}

// Renaming a tag everywhere reaches a tagged item outside the home folder that was moved
// since its tag was put on, at the place it was moved to.
TEST_F(TagWindow, ATaggedItemMovedOutsideHomeIsReachedWhereItWent) {
    const stdfs::path before = item("elsewhere");
    // Tagging through the window is what puts this item into the set of "Old"; being outside the
    // home folder, it can be reached only through that entry.
    ASSERT_TRUE(change({before}, tag_change::Add{"Old", TagColor::red}));
    stdfs::create_directories(work() / "moved");
    const stdfs::path after = work() / "moved" / "elsewhere";
    // A rename on disk takes the extended attributes along, but the window does not know of it yet
    // and its cache still holds the old path.
    stdfs::rename(before, after);
    act([&](QuillonWindow& w, auto&, auto&) {
        // Reports the move as a finished transfer would, with the pair of old and new path. This
        // is the step that makes the cache follow; without it the rename would go to a path that
        // no longer exists.
        files::TransferResult moved;
        moved.kind = files::TransferOp::move;
        moved.results = {{before, after}};
        moved.destination = work() / "moved";
        files::transfer_done(app::window::hosts::files_host(w).ref(), std::move(moved), w.tab.id);
    });
    act([&](QuillonWindow& w, auto&, auto& cx) {
        w.status_message.clear();
        rename_tag(app::window::hosts::places_host(w, cx).ref(), "Old", "New");
    });
    ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Renamed the tag to New on 1");
    EXPECT_EQ(stored(after), "New");
    EXPECT_EQ(w().places->tag_cache.by_tag.at("New"), std::set<stdfs::path>{after});
}

// ---- The Tags submenu.

TEST_F(TagWindow, TheSubmenuOfAnEmptyTagList) {
    const stdfs::path a = item("a");
    run(window::commands::command_call("tags_menu", window::commands::payload::Items{{a}}));
    ASSERT_TRUE(popup());
    // With an empty tag list there are no tag rows and just one separator. Removing all tags is
    // off, as no tag is known for the item, while editing stays possible.
    EXPECT_EQ(rows_of(popup()->items), (std::vector<std::string>{"Tags", "--", "Remove All Tags (off)", "Edit Tags…"}));
    EXPECT_EQ(popup()->items[0].kind, OverlayMenuItem::Kind::Heading);
    EXPECT_EQ(popup()->items[3].command, window::commands::CommandCall(window::commands::command_call(
                                             "tag_selection", window::commands::payload::Entry{a, false})));
}

TEST_F(TagWindow, TheSubmenuActsOnTheClickedItemOrTheSelection) {
    const stdfs::path a = item("a", "Urgent");
    const stdfs::path b = item("b");
    const stdfs::path c = item("c");
    // Read the folder again rather than wait for its watch to report three quick writes.
    act([](QuillonWindow& w, auto&, auto&) { scan::rescan_folder(w); });
    ASSERT_TRUE(
        t.run_until([&] { return w().tab.model.has_entry("c") && !w().tab.scanning; }, std::chrono::seconds(30)));
    select({"a", "b"});

    // A missing row gives a default command, so the comparisons below fail with a readable
    // difference instead of dereferencing null.
    auto tags_row = [&](const stdfs::path& clicked) {
        const auto rows = window::commands::collection_menu_items(w(), clicked);
        const OverlayMenuItem* row = row_labelled(rows, "Tags");
        return row ? row->command : window::commands::CommandCall{};
    };
    // c is not part of the selection, so its menu acts on c alone. b is, so the one clicked item
    // stands for both a and b.
    EXPECT_EQ(tags_row(c), window::commands::CommandCall(
                               window::commands::command_call("tags_menu", window::commands::payload::Items{{c}})));
    EXPECT_EQ(tags_row(b), window::commands::CommandCall(
                               window::commands::command_call("tags_menu", window::commands::payload::Items{{a, b}})));

    act([&](QuillonWindow& w, auto&, auto&) {
        settings::save_settings(w, [](settings::Settings& s) {
            // The list is saved with Home first, but Urgent has the higher `used`, 7 against 1,
            // and is therefore expected as the first tag row.
            s.tags = {{"Home", TagColor::none, 1}, {"Urgent", TagColor::red, 7}};
        });
    });
    // The submenu takes its marks from the cache alone. Opened without this load, it would show
    // Urgent as if neither item had it.
    ASSERT_TRUE(load({a, b}));
    run(tags_row(b));
    ASSERT_TRUE(popup());
    // The dash marks a tag that only some of the items carry: a has Urgent and b has none.
    EXPECT_EQ(rows_of(popup()->items),
              (std::vector<std::string>{"Tags", "\u2013 Urgent", "Home", "--", "Remove All Tags", "Edit Tags…"}));
    // A copy, because the row lives inside the open menu and its command is used further down,
    // where the menu may have closed.
    const OverlayMenuItem urgent = popup()->items[1];
    ASSERT_TRUE(urgent.icon);
    EXPECT_EQ(std::get<window::commands::MenuColorDot>(*urgent.icon).color,
              (window::commands::MenuColorDot::Rgb{0xFF, 0x3B, 0x30}));
    EXPECT_FALSE(popup()->items[2].icon) << "no swatch without a colour";

    // Some carry it: choosing it tags every item.
    act([](QuillonWindow& w, auto&, auto&) { w.status_message.clear(); });
    run(urgent.command);
    ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(stored(a), "Urgent");
    EXPECT_EQ(stored(b), "Urgent");

    // Every one carries it: checked, and choosing it takes it off every item.
    run(tags_row(a));
    EXPECT_EQ(rows_of(popup()->items)[1], "Urgent [x]");
    // Cleared again, as the line left by the first choice would end the next wait at once.
    act([](QuillonWindow& w, auto&, auto&) { w.status_message.clear(); });
    run(popup()->items[1].command);
    ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Removed Urgent from 2");
    // Taking the last tag off removes the attribute itself; an attribute left behind empty would
    // read as "" and not as no value.
    EXPECT_EQ(stored(a), std::nullopt);
    EXPECT_EQ(stored(b), std::nullopt);
}

// ---- The rename-tag dialog and the picker's actions.

TEST_F(TagWindow, TheRenameDialogHoldsTheNameAndConfirmsIntoARename) {
    act([&](QuillonWindow& w, auto&, auto&) {
        settings::save_settings(w, [](settings::Settings& s) { s.tags = {{"Work", TagColor::red, 0}}; });
    });
    run(window::commands::command_call("rename_tag", window::commands::payload::Named{"Work"}));
    const auto* dialog = w().modal->get<window::RenameTag>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->tag, "Work");
    const ui::components::TextInput& field = t.app().read(dialog->name_input);
    EXPECT_EQ(field.text, "Work");
    // Head and tail both stand at 4, the end of "Work". Nothing is selected, so typing adds to the
    // name instead of replacing it.
    EXPECT_EQ(field.head(), 4u);
    EXPECT_EQ(field.tail(), 4u);
    EXPECT_TRUE(field.focus_handle.is_focused(ui()));

    act([&](QuillonWindow& w, uikit::Window& window, auto& cx) {
        cx.app().update(w.modal->get<window::RenameTag>()->name_input,
                        [](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) {
                            // With the caret at the end this appends to "Work", and the confirmed
                            // rename must therefore produce "Work Job".
                            in.replace_selection(std::nullopt, " Job", icx);
                        });
        window::dialogs::confirm_modal(w, window, cx);
    });
    // Confirming has to close the dialog as well as rename the tag.
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(entry_names(w().settings.tags), std::vector<std::string>{"Work Job"});
}

TEST_F(TagWindow, ThePickersColourActionKeepsItsColourOnlyWhileItIsOpen) {
    act([](QuillonWindow& w, auto&, auto& cx) {
        *w.modal = window::TagPicker{};
        pick_tag_picker_color(app::window::hosts::places_host(w, cx).ref(), TagColor::green);
    });
    ASSERT_TRUE(w().modal->get<window::TagPicker>());
    EXPECT_EQ(w().modal->get<window::TagPicker>()->chosen_color, TagColor::green);

    act([](QuillonWindow& w, auto&, auto& cx) {
        // Takes the picker out of the modal first, so the action arrives when there is no picker
        // left to keep the colour.
        w.modal->take();
        const std::uint64_t before = w.redraw_count;
        pick_tag_picker_color(app::window::hosts::places_host(w, cx).ref(), TagColor::red);
        EXPECT_TRUE(w.modal->empty());
        // The action still asks for one redraw, but it must not bring a picker back to hold the
        // colour.
        EXPECT_EQ(w.redraw_count, before + 1);
    });
}

}  // namespace
}  // namespace quillon::app::places

/*
 * Checks how a tab's state is built, when a finished transfer leaves its listing out of date, and
 * how its folder is named in crumbs and titles. No window is involved: the functions get plain
 * values, and most tests walk a table whose text names the failing case. Tab ids come from one
 * counter for the whole process, so tests compare them with each other or start a fresh process.
 * Listings of a sort thread arrive on a channel from another thread and are polled for with a time
 * limit.
 */
#include "app/browse/browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/scan/tests/test_host.h"

namespace quillon::app::browse {
namespace {

using namespace std::chrono_literals;
namespace fsys = std::filesystem;
using scan::testing::file_entry;
using scan::testing::TempTree;

// ---- Building a tab's state.

TEST(TabIds, TheFirstTabOfARunIsOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, counter untouched
    // The child process hands its first id back as its exit status, so status 1 means id 1. In
    // this process other tests may already have drawn ids.
    EXPECT_EXIT(std::exit(static_cast<int>(next_tab_id())), ::testing::ExitedWithCode(1), "");
}

// The first id is only bounded from below because earlier tests in the same process draw from the
// counter too; just the step of one between two neighbouring calls is fixed.
TEST(TabIds, EveryStateTakesTheNextIdAndNoneIsReused) {
    const uikit::TimePoint now = uikit::Clock::now();
    const std::uint64_t first = init_browser_state("/a", FolderModel(), {}, 0, 0, true, false, now).id;
    const std::uint64_t second = init_browser_state("/b", FolderModel(), {}, 0, 0, true, false, now).id;
    EXPECT_GE(first, 1u);
    EXPECT_EQ(second, first + 1);
}

// Asks again about every millisecond for up to ten seconds and gives false when time runs out. The
// condition is called many times, so it may do work such as receiving, but must keep what it
// received. The steady clock keeps the limit unaffected by changes of the system time.
template <typename Done>
bool eventually(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The new tab has no scan behind it, so its counters are 0 and its listing is empty. Its
// folder_changed is true because the sort thread has not been told the folder yet; the flag of the
// same name inside sort_worker is a separate one, shared with that thread, and starts false.
TEST(NewTabBrowser, StartsEmptyWithASortThreadOfItsOwn) {
    const uikit::TimePoint now = uikit::Clock::now();
    NewTab made = new_tab_browser("/srv/data", now);
    const scan::TabState& tab = made.tab;
    EXPECT_EQ(tab.folder, "/srv/data");
    EXPECT_EQ(tab.scan_generation, 0u);
    EXPECT_EQ(tab.resort_number, 0u);
    EXPECT_EQ(tab.applied_request, 0u);
    EXPECT_FALSE(tab.applied_hidden);
    EXPECT_TRUE(tab.folder_changed);
    EXPECT_FALSE(tab.scanning);
    EXPECT_EQ(tab.load_started, now);
    EXPECT_EQ(tab.shown_listing.entry_count(), 0u);
    EXPECT_TRUE(tab.model.entries().empty());
    EXPECT_FALSE(tab.sort_worker.folder_changed->load());

    // The reset that names the folder is sent before the request, and the sort thread's answer
    // carries the request's number, so 1 here must come back as 1 below.
    scan::SorterResort request;
    request.number = 1;
    request.flags = scan::ResortFlags::all();
    (void)made.tab.sort_worker.channel.send(scan::SorterReset{"/srv/data", 1, true});
    (void)made.tab.sort_worker.channel.send(request);
    // Lives outside the lambda so that the received listing survives the polling; try_receive
    // returns at once when nothing has arrived.
    std::optional<scan::SortedListing> listing;
    ASSERT_TRUE(eventually([&] {
        if (auto got = made.listings.try_receive()) listing = std::move(*got);
        return listing.has_value();
    }));
    EXPECT_EQ(listing->request_number, 1u);
}

// Runs the real warm-up over a folder on disk with two entries, then turns its result into a tab
// without a second scan.
TEST(NewTabBrowser, TheFirstTabAdoptsWhatTheWarmUpPrepared) {
    TempTree tree;
    scan::WarmUpRequest request;
    request.folder = tree.folder("start", {"a", "b"});
    scan::WarmListing warm = scan::sort_warm_up(request);
    ASSERT_EQ(warm.outcome, scan::WarmListing::Outcome::finished);
    // Becomes the tab's resort_number, so the tab goes on counting where the warm-up stopped and
    // its next request does not reuse a number the sort thread has already seen.
    const std::uint64_t requests = warm.requests_sent;

    const scan::TabState tab = adopt_warm_listing(warm, uikit::Clock::now());
    EXPECT_EQ(tab.folder, request.folder);
    EXPECT_EQ(tab.scan_generation, scan::kWarmUpGeneration);
    EXPECT_EQ(tab.resort_number, requests);
    EXPECT_FALSE(tab.folder_changed);  // the sort thread already holds the folder
    EXPECT_FALSE(tab.scanning);
    EXPECT_EQ(tab.model.entries().size(), 2u);
    EXPECT_FALSE(tab.sort_worker.channel.is_closed());
    // Adopting leaves the prepared listing with the warm-up's result, where the caller can still
    // use it.
    EXPECT_TRUE(warm.listing);
}

// ---- Listings after a transfer.

scan::TabState tab_on(fsys::path folder, std::initializer_list<std::string> names) {
    // Fills the model as a finished scan would: begin, one batch for each name, finish, in this
    // order and all under generation 1. Each step reports whether the model took it, so a mismatch
    // fails here and not in the test that uses the tab. The folder need not exist on disk.
    scan::TabState tab = init_browser_state(std::move(folder), FolderModel(), {}, 1, 0, false, false, {});
    EXPECT_TRUE(tab.model.begin_scan(1));
    for (const auto& name : names) EXPECT_TRUE(tab.model.apply_scan_batch(1, file_entry(name)));
    EXPECT_TRUE(tab.model.finish_scan(1));
    return tab;
}

// A tab is stale when its folder gained a name it does not list, or lost one it still lists.
// Moving x from /data/a to /data/b therefore makes both stale, while copying it makes only the
// destination stale, and a copy over a listed name changes no names at all.
TEST(ListingStaleAfterTransfer, OnlyTabsMissingAnArrivalOrStillListingADepartureAreStale) {
    using Pairs = std::vector<std::pair<fsys::path, fsys::path>>;
    // The trailing slash is deliberate: the parent of /data/a/n1 is /data/a, and the two spellings
    // must count as the same folder.
    const scan::TabState a = tab_on("/data/a/", {"x", "kept"});
    const scan::TabState b = tab_on("/data/b", {});
    const scan::TabState root = tab_on("/", {});
    struct Case {
        const char* what;
        Pairs items;
        bool is_move;
        // Points at the states above, which must outlive the table.
        const scan::TabState* tab;
        bool stale;
    };
    const std::vector<Case> cases = {
        {"copy of new names into the folder", {{"/src/n1", "/data/a/n1"}, {"/src/n2", "/data/a/n2"}}, false, &a, true},
        {"copy into another folder", {{"/src/n1", "/data/a/n1"}}, false, &b, false},
        {"copy over a listed name", {{"/src/x", "/data/a/x"}}, false, &a, false},
        {"move away of a listed name", {{"/data/a/x", "/data/b/x"}}, true, &a, true},
        {"move into a folder not listing it", {{"/data/a/x", "/data/b/x"}}, true, &b, true},
        {"copy out of the folder", {{"/data/a/x", "/data/b/x"}}, false, &a, false},
        {"move onto itself", {{"/data/a/x", "/data/a/x"}}, true, &a, false},
        {"a root destination", {{"/src/x", "/"}}, false, &root, false},
        {"no items", {}, true, &a, false},
    };
    for (const Case& c : cases) {
        // A stale answer is the id of the tab, not just a yes, so the caller can find the tab
        // again.
        const auto stale = listing_stale_after_transfer({c.items, c.is_move}, *c.tab, false);
        EXPECT_EQ(stale.has_value(), c.stale) << c.what;
        if (stale) {
            EXPECT_EQ(*stale, c.tab->id) << c.what;
        }
    }
    // The same kind of arrival makes this tab stale as a plain folder; the last argument alone
    // turns that off.
    const Pairs arrival = {{"/src/n1", "/data/a/n1"}};
    EXPECT_FALSE(listing_stale_after_transfer({arrival, false}, a, true)) << "a virtual view";
}

// ---- Where a tab is.

TabWhereabouts at(fsys::path folder) {
    // Only the folder and the home are set. Aliases, volumes, mounts, trash and virtual view stay
    // empty unless a case fills them in, so each case shows the effect of one of them.
    TabWhereabouts where;
    where.folder = std::move(folder);
    where.home = "/home/user";
    return where;
}

using Segments = std::vector<BreadcrumbSegment>;

// The row begins at the nearest known place above the folder: an alias on /home/user/code comes
// before home, so Home does not appear. An alias on Documents, in contrast, only renames that
// crumb and leaves Home in front.
TEST(BreadcrumbSegments, StartAtTheClosestAnchor) {
    struct Case {
        const char* what;
        TabWhereabouts where;
        Segments segments;
    };
    TabWhereabouts projects = at("/home/user/code/app");
    // Stored with a trailing slash, yet the crumb's path is expected without one.
    projects.aliases = {{"/home/user/code/", "Projects"}};
    TabWhereabouts documents = at("/home/user/Documents/Reports");
    documents.aliases = {{"/home/user/Documents", "Papers"}};
    TabWhereabouts home_alias = at("/home/user/Music");
    home_alias.aliases = {{"/home/user", "Me"}};
    TabWhereabouts stick = at("/run/media/user/STICK/photos");
    stick.volumes = {{"STICK", "/run/media/user/STICK"}};
    TabWhereabouts mounted = at("/mnt/backup/2026");
    mounted.mounts = {{"Backup", "/mnt/backup"}};
    TabWhereabouts trash = at("/home/user/.local/share/Trash/files");
    trash.virtual_view = VirtualView{VirtualView::Kind::trash, {}, 0};
    const fsys::path trash_items = "/home/user/.local/share/Trash/files";
    // No virtual view here: the label Trash comes from the folder being equal to the trash's items
    // folder.
    TabWhereabouts trash_folder = at(trash_items);
    trash_folder.trash = trash_items;
    // Appending an empty name adds a trailing slash, to both the folder and the trash path, and
    // neither may show up in the crumbs.
    TabWhereabouts in_trash = at(trash_items / "old" / "");
    in_trash.trash = trash_items / "";

    const std::vector<Case> cases = {
        {"under home",
         at("/home/user/Documents/Reports"),
         {{"Home", "/home/user"}, {"Documents", "/home/user/Documents"}, {"Reports", "/home/user/Documents/Reports"}}},
        {"outside home", at("/etc/ssh"), {{"/", "/"}, {"etc", "/etc"}, {"ssh", "/etc/ssh"}}},
        {"home itself", at("/home/user"), {{"Home", "/home/user"}}},
        {"the root", at("/"), {{"/", "/"}}},
        {"an aliased parent", projects, {{"Projects", "/home/user/code"}, {"app", "/home/user/code/app"}}},
        {"an alias on a standard place",
         documents,
         {{"Home", "/home/user"}, {"Papers", "/home/user/Documents"}, {"Reports", "/home/user/Documents/Reports"}}},
        {"an alias on home", home_alias, {{"Me", "/home/user"}, {"Music", "/home/user/Music"}}},
        {"a volume root", stick, {{"STICK", "/run/media/user/STICK"}, {"photos", "/run/media/user/STICK/photos"}}},
        {"a mount point", mounted, {{"Backup", "/mnt/backup"}, {"2026", "/mnt/backup/2026"}}},
        {"a virtual view", trash, {{"Trash", "/home/user/.local/share/Trash/files"}}},
        {"the trash's items folder", trash_folder, {{"Trash", trash_items}}},
        {"a folder in the trash", in_trash, {{"Trash", trash_items}, {"old", trash_items / "old"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(breadcrumb_segments(c.where), c.segments) << c.what;
}

// The byte E9 would start a three-byte UTF-8 sequence, but a slash follows, so the label gets a
// replacement character. The path keeps the raw byte, as a path built from the label would name a
// different folder.
TEST(BreadcrumbSegments, NamesThatAreNotUtf8ShowReplacementsAndKeepTheirBytes) {
    const Segments segments = breadcrumb_segments(at("/srv/caf\xe9/x"));
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[2].label, "caf\uFFFD");
    EXPECT_EQ(segments[2].path.native(), "/srv/caf\xe9");
    EXPECT_EQ(segments[3].path.native(), "/srv/caf\xe9/x");
}

// A server's label keeps the host and port: what stands up to the @ is dropped, and so is
// everything from the next slash on. The address may lack a scheme, and an IPv6 host keeps its
// brackets.
TEST(VirtualViewLabel, NamesEachView) {
    const PlaceTexts texts = PlaceTexts::from(scan::testing::catalog());
    using Kind = VirtualView::Kind;
    struct Case {
        VirtualView view;
        std::string label;
    };
    const std::vector<Case> cases = {
        {{Kind::recents, "", 0}, "Recents"},
        {{Kind::shared, "", 0}, "Shared"},
        {{Kind::network, "", 0}, "Network"},
        {{Kind::trash, "", 0}, "Trash"},
        {{Kind::server, "sftp://ann@nas:22/x", 0}, "Shares on nas:22"},
        {{Kind::server, "smb://dom;ann@files.local/share/deep", 0}, "Shares on files.local"},
        {{Kind::server, "nas/share", 0}, "Shares on nas"},
        {{Kind::server, "smb://ann@[fe80::1]:445/share", 0}, "Shares on [fe80::1]:445"},
        {{Kind::tag, "Red", 0}, "Red"},
        {{Kind::tag, "", 0}, ""},
        {{Kind::workspace, "Launch plan", 7}, "Launch plan"},
    };
    for (const Case& c : cases) EXPECT_EQ(virtual_view_label(c.view, texts), c.label) << c.view.text;
}

TEST(FolderDisplayName, NamesTheInnermostVolumeOrTheFolder) {
    // Again repeats Inner's mount point with a trailing slash, so the two tie only if the slash is
    // ignored.
    const std::vector<PlaceVolume> volumes = {{"Outer", "/media/a"}, {"Inner", "/media/a/b"}, {"Again", "/media/a/b/"}};
    const std::map<std::string, std::string> none;
    // Only the first two volumes are passed, as the third would win over Inner. The folder lies in
    // both, and the deeper mount point names it.
    EXPECT_EQ(folder_display_name("/media/a/b/c", std::span(volumes).first(2), none), "Inner");
    EXPECT_EQ(folder_display_name("/media/a/x", volumes, none), "Outer");
    // Of two entries for one mount point the later one names it.
    EXPECT_EQ(folder_display_name("/media/a/b/c", volumes, none), "Again");
    // An alias for the folder itself goes before the volume's name.
    EXPECT_EQ(folder_display_name("/media/a/b", volumes, {{"/media/a/b", "Photos"}}), "Photos");
    // /media/ab begins with the characters of /media/a but is not inside it, so whole path
    // components have to be compared.
    EXPECT_EQ(folder_display_name("/media/ab", volumes, none), "ab");
    EXPECT_EQ(folder_display_name("/", {}, none), "/");
    EXPECT_EQ(folder_display_name("/srv/caf\xe9", {}, none), "caf\uFFFD");
}

}  // namespace
}  // namespace quillon::app::browse

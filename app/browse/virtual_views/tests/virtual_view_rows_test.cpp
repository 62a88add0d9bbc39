// The rows of the virtual views built from real files: recently-used.xbel in a temporary
// data folder, "net usershare info" answered by the fake program, tags in real extended
// attributes (skipped where the file system refuses them) and the details of a list of
// paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/virtual_views/view_rows.h"
#include "core/tests/support/test_paths.h"
#include "linux/tags.h"
#include "test_support.h"

namespace quillon::app::browse::virtual_views {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::search::SearchHit;
using Kind = VirtualView::Kind;

// The texts that stand before the slash in the labels of shared and network rows. {protocol} is
// filled in per place, so a place found over smb reads "Found on network · SMB".
const ViewLabels kLabels{"iCloud Drive", "Shared on network", "Connected", "Recent server",
                         "Found on network · {protocol}"};

// Gives each test its own home and data folder inside a temporary directory and points the
// environment there, so the rows come from files the test wrote and not from the user's.
class ViewRows : public ::testing::Test {
protected:
    // The variables are noted before they are changed, since restore can bring back only what was
    // kept. PATH and FAKE_STDOUT are kept here for the one test that sets them.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "PATH", "FAKE_STDOUT"}) env.keep(name);
        stdfs::create_directories(home());
        stdfs::create_directories(data());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data().c_str(), 1);
    }
    // The environment belongs to the whole process, so changes left in place would reach the tests
    // that run after this one.
    void TearDown() override { env.restore(); }

    stdfs::path home() const { return dir.path() / "home"; }
    stdfs::path data() const { return dir.path() / "data"; }

    // The least a view needs: a home folder and labels. Tests add shares, servers, places or paths
    // to the copy they get.
    RowSources sources() const {
        RowSources out;
        out.home = home();
        out.labels = clone_view_labels(kLabels);
        return out;
    }
    std::vector<SearchHit> rows_of(const VirtualView& view, const RowSources& from) {
        return virtual_view_rows(view, from);
    }
    // For views that are fully described by their kind; those with a name or an address go through
    // the overload above.
    std::vector<SearchHit> rows_of(Kind kind) { return virtual_view_rows(VirtualView{kind, {}, 0}, sources()); }

    static std::vector<std::string> labels(const std::vector<SearchHit>& rows) {
        std::vector<std::string> out;
        for (const SearchHit& row : rows) out.push_back(row.label);
        return out;
    }
    // The times go into the tag as written, so an empty string makes a bookmark without any date.
    static std::string bookmark(const std::string& href, const std::string& times) {
        return "  <bookmark href=\"" + href + "\" " + times + ">\n    <info/>\n  </bookmark>\n";
    }
    void write_xbel(const std::string& bookmarks, const stdfs::path& folder) {
        testing::write_file(folder / "recently-used.xbel",
                            "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n" + bookmarks + "</xbel>\n");
    }
    // The file's content is its own relative path, which gives it a size the tests can work out
    // from the name.
    stdfs::path touch(const std::string& relative) {
        const stdfs::path path = home() / relative;
        testing::write_file(path, relative);
        return path;
    }

    testing::TempDir dir;

private:
    testing::ScopedEnv env;
};

// The visited time decides before the modified one: the report has a modified time of 2020 but
// stands first by its visit in June 2025. Its second bookmark, from February, keeps a row of its
// own behind the song from March. The file without dates comes last, web and trash addresses give
// no row, and %20 in an address becomes a space.
TEST_F(ViewRows, RecentsAreNewestFirstWithTheirFoldersShownFromHome) {
    const stdfs::path report = touch("Documents/report.pdf");
    const stdfs::path spaced = touch("Music/my song.ogg");
    const stdfs::path old = touch("old.txt");
    const stdfs::path undated = touch("undated.txt");
    const std::string h = "file://" + home().string();
    // The bookmarks are written out of order, so the expected order can only come from sorting.
    write_xbel(bookmark(h + "/undated.txt", "") +
                   bookmark(h + "/old.txt", "added=\"2024-05-01T00:00:00Z\" modified=\"2024-01-01T00:00:00Z\"") +
                   bookmark("https://example.com/page.html", "visited=\"2025-09-01T00:00:00Z\"") +
                   bookmark("trash:///gone.txt", "visited=\"2025-09-02T00:00:00Z\"") +
                   bookmark(h + "/Music/my%20song.ogg", "modified=\"2025-03-01T00:00:00Z\"") +
                   bookmark(h + "/Documents/report.pdf",
                            "visited=\"2025-06-01T00:00:00Z\" modified=\"2020-01-01T00:00:00Z\"") +
                   bookmark(h + "/Documents/report.pdf", "visited=\"2025-02-01T00:00:00Z\""),
               data());

    const std::vector<SearchHit> rows = rows_of(Kind::recents);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"~/Documents/report.pdf", "~/Music/my song.ogg",
                                                      "~/Documents/report.pdf", "~/old.txt", "~/undated.txt"}));
    // The rows are indexed below, which needs all five.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].path, spaced);
    EXPECT_EQ(rows[0].path, report);
    EXPECT_FALSE(rows[0].is_dir);
    // name_start is the offset of the file name in the label: in "~/Documents/report.pdf" it is
    // 12, after the 2 characters of "~/" and the 10 of "Documents/".
    EXPECT_EQ(rows[0].label.substr(rows[0].name_start), "report.pdf");
    EXPECT_EQ(rows[3].path, old);
    EXPECT_EQ(rows[4].path, undated);
}

// The cut to the newest ones comes before the check that a file exists. Were it the other way
// round, the older files would fill the places of the deleted ones and the list would not be
// empty.
TEST_F(ViewRows, OnlyTheNewest200RecentsAreLookedAt) {
    // 500 bookmarks: the 200 newest name files that were deleted, the 300 older ones exist.
    std::string bookmarks;
    // A lower number is a newer file. File 0 is visited 999 seconds after midnight, at 00:16:39,
    // and file 499 at 500 seconds, 00:08:20. Files 0 to 199 are never created.
    for (int i = 0; i < 500; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        if (i >= 200) touch(name);
        char time[32];
        std::snprintf(time, sizeof time, "2025-01-01T00:%02d:%02dZ", (999 - i) / 60, (999 - i) % 60);
        bookmarks += bookmark("file://" + (home() / name).string(), std::string("visited=\"") + time + "\"");
    }
    write_xbel(bookmarks, data());
    EXPECT_TRUE(rows_of(Kind::recents).empty());
    // Reading the bookmarks alone still gives the full number, so the empty list above comes from
    // the missing files and not from the parsing.
    EXPECT_EQ(recent_files_of(testing::read_file(data() / "recently-used.xbel")).size(), kMaxRecentFiles);
}

// An empty XDG_DATA_HOME counts as one that is not set, so the file is looked for in .local/share
// under the home folder.
TEST_F(ViewRows, RecentsReadTheDefaultDataFolderWhenTheVariableIsEmpty) {
    touch("a.txt");
    write_xbel(bookmark("file://" + (home() / "a.txt").string(), "visited=\"2025-01-01T00:00:00Z\""),
               home() / ".local/share");
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(labels(rows_of(Kind::recents)), (std::vector<std::string>{"~/a.txt"}));

    // A file that is not UTF-8 gives no rows.
    testing::write_file(home() / ".local/share/recently-used.xbel",
                        "<bookmark href=\"file://" + (home() / "a.txt").string() + "\" \xff\xfe>");
    EXPECT_TRUE(rows_of(Kind::recents).empty());
}

TEST_F(ViewRows, SharedFoldersComeFromNetUsershare) {
    const stdfs::path bin = dir.path() / "bin";
    stdfs::create_directories(bin);
    const stdfs::path net = bin / "net";
    stdfs::copy_file(stdfs::path(QUILLON_FAKE_PROGRAM), net);
    // The copy has to be executable, or it could not be started as a program.
    stdfs::permissions(net, stdfs::perms::owner_all);
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("FAKE_STDOUT", "[music]\npath=/srv/Music\ncomment=\n[docs]\npath=/home/me/Docs\n", 1);
    const std::vector<SearchHit> rows = rows_of(Kind::shared);
    // The label takes the last part of the shared path and not the share's name: [music] with
    // /srv/Music reads "Music". The rows keep the order of the output, as Music stands before
    // Docs.
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"Shared on network/Music", "Shared on network/Docs"}));
    // The first row is read next, so an empty list has to end the test here.
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows[0].is_dir);
    EXPECT_EQ(rows[0].path, "/srv/Music");

    // Without the program there are none.
    ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
    EXPECT_TRUE(rows_of(Kind::shared).empty());
}

// A place found on the network is left out when it is already a recent server: box appears once,
// although one address ends in a slash and the other does not. The nas stays, because the recent
// entry is the music share on it and not the server itself.
TEST_F(ViewRows, NetworkListsMountedSharesRecentServersThenNewPlaces) {
    RowSources from = sources();
    from.mounted_shares = {{"/run/user/1/gvfs/smb-share:server=nas,share=music", "Living room"}};
    from.recent_servers = {"smb://nas/music", "sftp://box/"};
    from.network_places = {
        {"box", "sftp://box", "sftp"},
        {"printer", "smb://printer/", "smb"},
        {"nas", "smb://nas/", "smb"},
    };
    // The groups come in a fixed order, and inside a group the rows keep the order they were given
    // in: printer stays before nas.
    const std::vector<SearchHit> rows = rows_of(VirtualView{Kind::network, {}, 0}, from);
    EXPECT_EQ(labels(rows), (std::vector<std::string>{
                                "Connected/Living room",
                                "Recent server/music",
                                "Recent server/box",
                                "Found on network · SMB/printer",
                                "Found on network · SMB/nas",
                            }));
    ASSERT_EQ(rows.size(), 5u);
    // The row of a place that is not mounted carries its address where other rows have a file
    // path.
    EXPECT_EQ(rows[3].path, "smb://printer/");
    for (const SearchHit& row : rows) EXPECT_TRUE(row.is_dir) << row.label;
}

// The shares come from the view itself; the sources hold nothing but home and labels here.
TEST_F(ViewRows, AServersSharesAreSharedOnNetwork) {
    VirtualView view{Kind::server, "smb://nas", 0};
    view.shares = {{"music", "smb://nas/music"}, {"photos", "smb://nas/photos"}};
    const std::vector<SearchHit> rows = rows_of(view, sources());
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"Shared on network/music", "Shared on network/photos"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].path, "smb://nas/photos");
}

// The rows come from two places: the walk through the home folder, which finds the tag written on
// plan.txt, and the list of paths passed in. plan.txt is in both and still gets one row.
TEST_F(ViewRows, ExtraTaggedPathsComeFirstWithoutRepeatingAWalkedItem) {
    const stdfs::path walked = touch("Documents/plan.txt");
    // The tag is stored in the file's extended attributes, without which the walk would have
    // nothing to find.
    if (auto written = quillon_linux::write_tags(walked, {{"Work", TagColor::none}}); !written)
        GTEST_SKIP() << "the file system keeps no extended attributes here";
    const stdfs::path outside = dir.path() / "elsewhere";
    testing::write_file(outside / "a.txt", "a");
    stdfs::create_directories(outside / "b");

    RowSources from = sources();
    // a.txt and b carry no tag on disk and are listed because they are passed in. gone.txt does
    // not exist and gets no row.
    from.paths = {outside / "a.txt", walked, outside / "gone.txt", outside / "b"};
    const std::vector<SearchHit> rows = rows_of(VirtualView{Kind::tag, "Work", 0}, from);
    ASSERT_EQ(rows.size(), 3u);
    // Folders come before files, so b moves ahead of a.txt although it was passed in last.
    EXPECT_EQ(rows[0].path, outside / "b");
    EXPECT_TRUE(rows[0].is_dir);
    // Outside the home folder the label is the full path, without the tilde.
    EXPECT_EQ(rows[0].label, outside.string() + "/b");
    EXPECT_EQ(rows[1].path, outside / "a.txt");
    EXPECT_EQ(rows[2].path, walked);
}

// The rows and the details run in parallel, one of each per path in the order given, so the same
// index is used for both below.
TEST_F(ViewRows, EntriesForPathsKeepGoneItemsAndDescribeTheRest) {
    const stdfs::path file = touch("Documents/report.pdf");
    const stdfs::path folder = home() / "Projects";
    stdfs::create_directories(folder);
    const stdfs::path dangling = home() / "link";
    // The target does not exist but the link does. It has to be described as an item that is there
    // and is not a folder, and must stay out of the missing set.
    stdfs::create_symlink(home() / "nowhere", dangling);
    const stdfs::path gone = home() / "Documents/deleted.txt";

    const PathEntries entries = entries_for_paths({file, folder, dangling, gone}, home());
    ASSERT_EQ(entries.rows.size(), 4u);
    ASSERT_EQ(entries.details.size(), 4u);
    EXPECT_EQ(entries.missing, (std::set<stdfs::path>{gone}));

    EXPECT_EQ(entries.rows[0].label, "~/Documents/report.pdf");
    const PathDetails& report = entries.details[0];
    // The file holds its own relative path, "Documents/report.pdf", which makes 20 bytes.
    EXPECT_EQ(report.size, std::optional<std::uint64_t>(std::string("Documents/report.pdf").size()));
    EXPECT_EQ(report.name, "report.pdf");
    EXPECT_EQ(report.parent, home() / "Documents");
    EXPECT_EQ(report.parent_label, "~/Documents");
    EXPECT_EQ(report.parent_name, "Documents");
    EXPECT_TRUE(report.modified.has_value());
    EXPECT_FALSE(report.missing);

    EXPECT_TRUE(entries.rows[1].is_dir);
    // A folder has no size, which is different from a size of 0.
    EXPECT_EQ(entries.details[1].size, std::nullopt);
    // The folder lies directly in home, so its parent is shown as a bare tilde.
    EXPECT_EQ(entries.details[1].parent_label, "~");

    EXPECT_FALSE(entries.rows[2].is_dir);
    EXPECT_FALSE(entries.details[2].is_dir);
    EXPECT_FALSE(entries.details[2].missing);

    // A deleted item keeps its row and label, so that it can still be seen in the list; only its
    // size and time are absent.
    EXPECT_EQ(entries.rows[3].label, "~/Documents/deleted.txt");
    EXPECT_TRUE(entries.details[3].missing);
    EXPECT_EQ(entries.details[3].modified, std::nullopt);
    EXPECT_EQ(entries.details[3].size, std::nullopt);

    // The workspace view's rows are these rows.
    RowSources from = sources();
    // One path exists and one does not; both have to come back as rows.
    from.paths = {file, gone};
    EXPECT_EQ(rows_of(VirtualView{Kind::workspace, "Work", 1}, from).size(), 2u);
}

}  // namespace
}  // namespace quillon::app::browse::virtual_views

/*
 * Checks what the program works out while it starts: paths, standard places, the git program, the
 * logo, timing and diagnostic reports, and the clean mode's private folder. Rules that need no
 * outside state are tested by passing values straight to functions such as settings_path_from or
 * perf_report_with. Tests that change the environment run inside expect_in_child, because it is
 * shared by the whole process. Some functions also keep their first answer, as the user folder
 * list and the swipe trace do, so a second scenario needs another child.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings/logging/diagnostics.h"
#include "app/settings/process_cells.h"
#include "app/startup/clean_mode.h"
#include "app/startup/diagnostics.h"
#include "app/startup/logger.h"
#include "app/startup/logo.h"
#include "app/startup/perf/perf.h"
#include "app/startup/start_paths.h"
#include "core/log.h"
#include "fs/trash_dir.h"
#include "test_support.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;
using testing::expect_in_child;
using testing::TempDir;
using testing::write_file;

TEST(StartPaths, HomeStartFolderAndSettingsFileFromTheEnvironment) {
    expect_in_child([] {
        unsetenv("HOME");
        unsetenv("QUILLON_START_DIR");
        unsetenv("QUILLON_SETTINGS_PATH");
        startup::StartPaths paths = startup::start_paths();
        // Without HOME the root folder stands in for it, so places still resolve, but no settings
        // path is built on that substitute.
        EXPECT_EQ(paths.home, "/");
        EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Desktop, paths.home).path, "/Desktop");
        EXPECT_FALSE(paths.start_dir.has_value());
        EXPECT_FALSE(paths.settings_file.has_value());  // no home, no default settings path
        EXPECT_TRUE(paths.refresh_network_mounts);
        EXPECT_TRUE(paths.run_window_start_step);

        setenv("HOME", "/home/ann", 1);
        setenv("QUILLON_SETTINGS_PATH", "", 1);
        setenv("QUILLON_START_DIR", "", 1);
        paths = startup::start_paths();
        EXPECT_EQ(paths.settings_file, stdfs::path());  // set but empty: no fallback
        EXPECT_EQ(paths.start_dir, stdfs::path());

        setenv("QUILLON_SETTINGS_PATH", "rel/settings.toml", 1);
        EXPECT_EQ(startup::start_paths().settings_file, stdfs::path("rel/settings.toml"));
        unsetenv("QUILLON_SETTINGS_PATH");
        setenv("XDG_CONFIG_HOME", "", 1);
        // An empty XDG_CONFIG_HOME counts as unset, so .config under home is used.
        // QUILLON_SETTINGS_PATH had to be removed first, as it takes precedence.
        EXPECT_EQ(startup::start_paths().settings_file, stdfs::path("/home/ann/.config/quillon/settings.toml"));
    });
}

TEST(StartPaths, SettingsPathRule) {
    using P = std::optional<stdfs::path>;
    const std::optional<std::string> none;
    EXPECT_EQ(startup::settings_path_from(std::string("/h"), std::string("")), P("/h/.config/quillon/settings.toml"));
    EXPECT_EQ(startup::settings_path_from(std::string("/h"), std::string("/cfg")), P("/cfg/quillon/settings.toml"));
    // An empty home yields no path at all, even though the absolute config folder alone would be
    // enough to build one.
    EXPECT_EQ(startup::settings_path_from(std::string(""), std::string("/cfg")), std::nullopt);
    EXPECT_EQ(startup::settings_path_from(none, none), std::nullopt);
}

TEST(Places, KeysAndTargets) {
    // The list follows the enum's order, because each value is used as an index. A new place needs
    // its key at the matching position; the vector's [] does not check the range.
    const std::vector<std::string_view> keys = {"recents",   "shared",  "home",     "desktop", "documents",
                                                "downloads", "music",   "pictures", "videos",  "applications",
                                                "airdrop",   "network", "trash"};
    for (int i = 0; i < startup::standard_place_count; ++i)
        EXPECT_EQ(startup::place_key(static_cast<startup::StandardPlace>(i)), keys[static_cast<std::size_t>(i)]);

    using Kind = startup::PlaceTarget::Kind;
    const stdfs::path home = "/home/ann";
    // Recents, Shared and Network aren't folders and carry an empty path, so the kind has to be
    // looked at before the path is used.
    EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Recents, home),
              (startup::PlaceTarget{Kind::Recents, {}}));
    EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Shared, home),
              (startup::PlaceTarget{Kind::Shared, {}}));
    EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Network, home),
              (startup::PlaceTarget{Kind::Network, {}}));
    EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Home, home),
              (startup::PlaceTarget{Kind::Folder, home}));
    EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Downloads, home),
              (startup::PlaceTarget{Kind::Folder, home / "Downloads"}));
    EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Applications, home),
              (startup::PlaceTarget{Kind::Folder, "/Applications"}));
    EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Airdrop, home).kind, Kind::Launch);
}

TEST(Places, MediaFoldersFollowTheUserFolderListForTheSameHome) {
    expect_in_child([] {
        TempDir dir;
        const stdfs::path home = dir / "home";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // Has to exist before the first lookup, since the list is read once. Music points at the
        // home folder itself, which counts as no choice and gives the plain home/Music;
        // $HOME/Bilder is expanded and /media/films is taken as it is.
        write_file(dir / "config" / "user-dirs.dirs",
                   "# written by the desktop\n"
                   "XDG_MUSIC_DIR=\"$HOME\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                   "XDG_VIDEOS_DIR=\"/media/films\"\n");
        using Kind = startup::PlaceTarget::Kind;
        EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Music, home),
                  (startup::PlaceTarget{Kind::Folder, home / "Music"}));
        EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Pictures, home),
                  (startup::PlaceTarget{Kind::Folder, home / "Bilder"}));
        EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Videos, home),
                  (startup::PlaceTarget{Kind::Folder, "/media/films"}));
        // Another home folder than the list was read for gets the plain names.
        EXPECT_EQ(startup::user_dir(startup::UserMedia::Videos, "/home/bob"), stdfs::path("/home/bob/Videos"));
        // The list is read once.
        write_file(dir / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
        EXPECT_EQ(startup::user_dir(startup::UserMedia::Pictures, home), home / "Bilder");
    });
}

TEST(Places, UserDirsParsing) {
    const std::optional<stdfs::path> home = stdfs::path("/h");
    // Spaces around the line and the equals sign are allowed, and escaped quotes inside the value
    // are unescaped, giving My "Pics". A relative path or an unquoted value drops just its own
    // entry; the lines after it are still read.
    const settings::UserFolders folders = settings::parse_user_dirs(
        "XDG_MUSIC_DIR=\"relative/Music\"\n"
        "  XDG_PICTURES_DIR = \"$HOME/My \\\"Pics\\\"\"  \n"
        "XDG_VIDEOS_DIR=$HOME/Unquoted\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
        "XDG_DOWNLOAD_DIR=\"/data/Downloads\"\n",
        home);
    EXPECT_FALSE(folders.music.has_value());
    EXPECT_EQ(folders.pictures, stdfs::path("/h/My \"Pics\""));
    EXPECT_FALSE(folders.videos.has_value());
    EXPECT_EQ(folders.download, stdfs::path("/data/Downloads"));
    // $HOME can't be expanded without a home, so the entry is left out instead of becoming /M.
    EXPECT_FALSE(settings::parse_user_dirs("XDG_MUSIC_DIR=\"$HOME/M\"\n", std::nullopt).music.has_value());
}

// A relative XDG_DATA_HOME is ignored, as its meaning would shift with the current folder: "data"
// gives the default under /h, while "/d" is used.
TEST(Places, TrashPlaceUsesAnAbsoluteDataHomeOnly) {
    expect_in_child([] {
        setenv("XDG_DATA_HOME", "data", 1);
        EXPECT_EQ(startup::standard_folder_path(startup::StandardPlace::Trash, "/h").path,
                  stdfs::path("/h/.local/share/Trash/files"));
        setenv("XDG_DATA_HOME", "/d", 1);
        EXPECT_EQ(fs::trash_files_dir("/h"), stdfs::path("/d/Trash/files"));
    });
}

class GitProgram : public ::testing::Test {
protected:
    // Empty files are enough, as the lookup does not go by content. In dir, git is itself a
    // folder, and links stays empty until a test adds to it.
    void SetUp() override {
        for (const char* folder : {"usr/bin", "opt/tools", "bin", "dir/git", "links"})
            stdfs::create_directories(dir / folder);
        write_file(dir / "usr/bin/git", "");
        write_file(dir / "opt/tools/git", "");
        write_file(dir / "bin/git", "");
    }
    std::string at(const char* folder) { return (dir / folder).string(); }
    // The second argument stands in for the system's /usr/bin, so a git installed there can't
    // affect the result.
    std::optional<stdfs::path> find(const std::optional<std::string>& path) {
        return settings::find_git_program(path, dir / "usr/bin");
    }

    TempDir dir;
};

TEST_F(GitProgram, AnyGitOnThePathWinsOverUsrBin) {
    // usr/bin comes first on the path and still loses: it is passed over in the search and serves
    // as the fallback.
    EXPECT_EQ(find(at("usr/bin") + ":" + at("opt/tools")), dir / "opt/tools/git");
    // Trailing slashes must not hide that this is the same usr/bin; a plain text comparison would
    // return its git here.
    EXPECT_EQ(find(at("usr/bin") + "//:" + at("opt/tools")), dir / "opt/tools/git");
    EXPECT_EQ(find(std::nullopt), dir / "usr/bin/git");
    EXPECT_EQ(find(":" + at("dir")), dir / "usr/bin/git");  // a folder named git is no program
    stdfs::remove(dir / "usr/bin/git");
    EXPECT_EQ(find(std::nullopt), std::nullopt);
    stdfs::create_symlink(dir / "opt/tools/git", dir / "links/git");
    // A link to a file counts as a program and is returned under its own path, not its target's.
    EXPECT_EQ(find(at("links")), dir / "links/git");
}

// Shells resolve relative entries against the current folder. Skipping them keeps the result from
// depending on where the process happens to stand.
TEST_F(GitProgram, RelativePathEntriesAreNeverSearched) {
    const stdfs::path previous = stdfs::current_path();
    stdfs::current_path(dir.path());  // "bin/git" and "./git" would be found from here
    write_file(dir / "git", "");
    EXPECT_EQ(find("bin:" + at("usr/bin")), dir / "usr/bin/git");
    EXPECT_EQ(find(".:bin"), dir / "usr/bin/git");
    // The current folder is process-wide, so it is restored for later tests.
    stdfs::current_path(previous);
}

// The first flag stands for GNOME and Unity, the second for KDE. Entries are separated by colons,
// trimmed and compared without case, so " Unity : kde " sets both.
TEST(ProcessCells, DesktopKind) {
    EXPECT_EQ(settings::desktop_kind_of("ubuntu:GNOME"), (settings::DesktopKind{true, false}));
    EXPECT_EQ(settings::desktop_kind_of("KDE"), (settings::DesktopKind{false, true}));
    EXPECT_EQ(settings::desktop_kind_of("X-Cinnamon"), (settings::DesktopKind{false, false}));
    EXPECT_EQ(settings::desktop_kind_of(" Unity : kde "), (settings::DesktopKind{true, true}));
    EXPECT_EQ(settings::desktop_kind_of(""), (settings::DesktopKind{false, false}));
    // One invalid UTF-8 byte discards the whole value, including the valid KDE entry.
    EXPECT_EQ(settings::desktop_kind_of("KDE:\xff"), (settings::DesktopKind{false, false}));
}

// The answer from the first call is kept: removing the variable afterwards changes nothing. The
// unset case therefore needs a child of its own.
TEST(ProcessCells, SwipeTraceIsReadOnceAndAnEmptyValueCounts) {
    expect_in_child([] {
        setenv("QUILLON_SWIPE_LOG", "", 1);
        EXPECT_TRUE(settings::swipe_trace_enabled());
        unsetenv("QUILLON_SWIPE_LOG");
        EXPECT_TRUE(settings::swipe_trace_enabled());
    });
    expect_in_child([] {
        unsetenv("QUILLON_SWIPE_LOG");
        EXPECT_FALSE(settings::swipe_trace_enabled());
    });
}

TEST(Logo, DecodesToA256SquareRgbaImage) {
    const auto& logo = startup::product_logo();
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->width, 256u);
    EXPECT_EQ(logo->height, 256u);
    EXPECT_EQ(logo->pixels.size(), 256u * 256u * 4u);
    EXPECT_EQ(logo->pixels[3], 0);                           // a transparent corner
    // Four bytes per pixel with alpha last: row 128, column 40 is pixel 32,808, whose alpha sits
    // at index 32,808 * 4 + 3 = 131,235.
    EXPECT_EQ(logo->pixels[(128 * 256 + 40) * 4 + 3], 255);  // an opaque middle
    // Comparing addresses shows that callers share one decoded image instead of getting a new one
    // per call.
    EXPECT_EQ(&startup::product_logo(), &logo);

    // Starts like a PNG but ends after 7 bytes, shorter than the format's 8-byte signature; the
    // decoder has to answer with an empty result.
    const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(startup::decode_png_rgba(junk).has_value());
}

TEST(Perf, SummaryOfSamples) {
    // The samples may come unsorted. Sorted they are 1, 2, 3, 4, and p50 is the upper of the two
    // middle ones, 3, not their average 2.5.
    EXPECT_EQ(startup::perf::perf_summary({4, 1, 3, 2}), "n=4 p50=3.00ms p95=4.00ms max=4.00ms");
    EXPECT_EQ(startup::perf::perf_summary({}), "n=0");
    EXPECT_EQ(startup::perf::perf_summary({2.5}), "n=1 p50=2.50ms p95=2.50ms max=2.50ms");
}

TEST(Perf, MarksNeedTheStartClockAndKeepTheFirstOccurrence) {
    expect_in_child([] {
        // Marks are measured from the start clock; before it runs there is nothing to measure
        // from, and the mark is dropped without an error.
        startup::perf::perf_mark("too_early");
        EXPECT_TRUE(startup::perf::perf_marks().empty());
        startup::perf::process_start_instant();
        startup::perf::perf_mark("first_frame");
        const double first = startup::perf::perf_marks().at(0).ms;
        startup::perf::perf_mark("first_frame");
        startup::perf::perf_mark("dbus");
        const auto marks = startup::perf::perf_marks();
        ASSERT_EQ(marks.size(), 2u);
        EXPECT_STREQ(marks[0].name, "first_frame");
        EXPECT_EQ(marks[0].ms, first);
        EXPECT_STREQ(marks[1].name, "dbus");
    });
}

TEST(Perf, ReportLines) {
    startup::perf::PerfStats stats;
    stats.sort_calls_total = 3;
    stats.frames = {10, 20, 40};
    stats.outline_apply_ui_thread = {1};
    // Each step is the time since the previous mark, rounded after subtracting: dbus is 25.2 -
    // 10.4 = 14.8, printed 15, and first_frame is 100.6 - 25.2 = 75.4, printed 75. Subtracting
    // rounded values would give 76. The total is the last mark, 100.6, printed 101.
    const std::vector<startup::perf::PerfMark> marks = {
        {"settings_and_log", 10.4}, {"dbus", 25.2}, {"first_frame", 100.6}};
    const std::string report = startup::perf::perf_report_with(stats, marks);
    // Times that were not set print n/a, while counters print 0. Of the frames 10, 20 and 40, two
    // exceed 16.7 ms and one exceeds 33 ms. There is no map_render line, because it has no
    // samples.
    EXPECT_EQ(report,
              "PERF startup settings_and_log_ms=10 dbus_ms=15 first_frame_ms=75 total_ms=101\n"
              "PERF load ready_ms=n/a icons_ready_ms=n/a sort_calls_total=3 sort_applied_total=0\n"
              "PERF frames n=3 p50=20.00ms p95=40.00ms max=40.00ms\n"
              "PERF frames_over_16.7ms=2 frames_over_33ms=1 of 3\n"
              "PERF sync_display_ui_thread n=0\n"
              "PERF list_closure n=0\n"
              "PERF rows_replacements_during_scroll=0 metadata_batches_during_scroll=0\n"
              "PERF app_glyph_misses_during_scroll=0\n"
              "PERF keystroke_to_results n=0\n"
              "PERF outline_expand n=0\n"
              "PERF outline_apply_ui_thread n=1 p50=1.00ms p95=1.00ms max=1.00ms");
    stats.ready_ms = 12.6;
    stats.map_render = {3};
    stats.frames.clear();
    // No marks leave only a total of 0, and empty frames still get their count line. With one
    // sample map_render becomes the last line, without a newline after it.
    const std::string with_map = startup::perf::perf_report_with(stats, {});
    EXPECT_TRUE(with_map.starts_with("PERF startup total_ms=0\nPERF load ready_ms=13 ")) << with_map;
    EXPECT_NE(with_map.find("PERF frames n=0\nPERF frames_over_16.7ms=0 frames_over_33ms=0 of 0\n"), std::string::npos);
    EXPECT_TRUE(with_map.ends_with("\nPERF map_render n=1 p50=3.00ms p95=3.00ms max=3.00ms")) << with_map;
}

TEST(Diagnostics, ReportLines) {
    startup::SystemFacts facts;
    facts.os_release = "NAME=Fedora\nPRETTY_NAME=\"Fedora Linux 41 (Workstation Edition)\"\nID=fedora\n";
    // The leading space and the newline are there to be trimmed; otherwise the newline would split
    // the system line.
    facts.kernel_release = " 6.11.4-301.fc41.x86_64\n";
    facts.executable = "/opt/quillon/bin/quillon";
    facts.lang = "de_DE.UTF-8";
    facts.session = "wayland";
    facts.wayland = true;
    startup::DiagnosticsSettings settings;
    settings.view = "Details";
    settings.editor = "code";
    const std::string report = startup::format_diagnostics(facts, settings, true);
    const std::string expected_tail =
        "\nsystem: Fedora Linux 41 (Workstation Edition), kernel 6.11.4-301.fc41.x86_64\n"
        "install: system package (/opt/quillon/bin/quillon)\n"
        "locale: de_DE.UTF-8\n"
        "desktop: - session=wayland wayland=true x11=false\n"
        "settings: view=Details sort=Name hidden=Hide enter=Rename scope=Folder icons=Glass editor=code "
        "terminal=auto auto_update=true debug=true";
    EXPECT_TRUE(report.starts_with(std::string("Quillon ") + QUILLON_VERSION + " (")) << report;
    EXPECT_TRUE(report.ends_with(expected_tail)) << report;
    EXPECT_EQ(report.find('\n'), report.find(")\n") + 1);

    // The AppImage flag outranks the path, which alone would say system package, and the path is
    // no longer printed.
    facts.appimage = true;
    EXPECT_NE(startup::format_diagnostics(facts, settings, false).find("\ninstall: AppImage\n"), std::string::npos);
}

TEST(Diagnostics, SystemNameAndInstallKind) {
    EXPECT_EQ(startup::os_pretty_name(std::nullopt), "Linux");
    EXPECT_EQ(startup::os_pretty_name("NAME=x\n"), "Linux");
    // A present but empty name stays empty; the fallback Linux applies only if the key or the
    // whole text is missing.
    EXPECT_EQ(startup::os_pretty_name("PRETTY_NAME=\n"), "");
    EXPECT_EQ(startup::os_pretty_name("PRETTY_NAME=Debian GNU/Linux 12 (bookworm)"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(startup::install_kind("/usr/bin/quillon"), "system package");
    EXPECT_EQ(startup::install_kind("/opt/q/quillon"), "system package");
    // The folder name has to match in full: /usrlocal merely begins like /usr.
    EXPECT_EQ(startup::install_kind("/usrlocal/quillon"), "portable");
    EXPECT_EQ(startup::install_kind("/home/ann/src/quillon/target/release/quillon"), "development build");
    EXPECT_EQ(startup::install_kind("/home/ann/src/quillon/build/dev/app/quillon"), "development build");
    EXPECT_EQ(startup::install_kind("/home/ann/Apps/quillon"), "portable");
    EXPECT_EQ(startup::install_kind(""), "portable");
}

TEST(Diagnostics, ProgramPathIsCleanedOfTheHomeFolder) {
    expect_in_child([] {
        // The cleaning goes by HOME of the running process, so the test sets it to the folder the
        // program path starts with.
        setenv("HOME", "/home/ann", 1);
        startup::SystemFacts facts;
        facts.executable = "/home/ann/Apps/quillon";
        EXPECT_NE(startup::format_diagnostics(facts, {}, false).find("install: portable (~/Apps/quillon)"),
                  std::string::npos);
    });
}

TEST(Diagnostics, SessionHeaderLogsEveryReportLineAtWarn) {
    log::ScopedLogCapture capture(log::Level::Warn);
    startup::log_session_header(startup::DiagnosticsSettings{});
    const auto records = capture.records();
    // One entry per report line: version, system, install, locale, desktop and settings. The check
    // is fatal because records[5] is read below.
    ASSERT_EQ(records.size(), 6u);
    for (const auto& record : records) {
        EXPECT_EQ(record.level, log::Level::Warn);
        EXPECT_EQ(record.target, "quillon::session");
    }
    EXPECT_TRUE(records[0].message.starts_with("Quillon "));
    EXPECT_TRUE(records[5].message.starts_with("settings: view="));
}

// ---- The clean mode's folder without a runtime folder.

// Each run in the shared temporary folder gets a new private folder and removes the ones
// this user's earlier runs left there; folders it did not make itself stay.
TEST(CleanFolder, ARunInTheTemporaryFolderRemovesTheEarlierRunsFoldersOnly) {
    TempDir dir;
    const std::string name = "quillon-clean-tester";
    const auto folders = [&] {
        std::vector<std::string> out;
        for (const auto& entry : stdfs::directory_iterator(dir.path())) out.push_back(entry.path().filename().string());
        std::ranges::sort(out);
        return out;
    };
    const auto first = prepare_clean_folder(name, std::nullopt, dir.path().string());
    ASSERT_TRUE(first) << first.error().reason;
    write_file(*first / "settings.toml", "theme = \"dark\"\n");
    EXPECT_EQ(stdfs::status(*first).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
    EXPECT_TRUE(stdfs::is_directory(*first / "logs"));

    // Not a run's: no mark, not private, another name, a link to a run's folder, a file.
    stdfs::create_directory(dir / (name + "-nomark"));
    ::chmod((dir / (name + "-nomark")).c_str(), 0700);
    // Marked and rightly named, but readable by the group (0750), so it isn't taken for a run's
    // private folder.
    stdfs::create_directory(dir / (name + "-shared"));
    write_file(dir / (name + "-shared") / ".quillon-clean", "");
    stdfs::permissions(dir / (name + "-shared"),
                       stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec);
    stdfs::create_directory(dir / "quillon-clean-other-abcdef");
    write_file(dir / "quillon-clean-other-abcdef" / ".quillon-clean", "");
    ::chmod((dir / "quillon-clean-other-abcdef").c_str(), 0700);
    // Following this link would lead to the first run's folder. The link itself stays, though its
    // target is deleted and it then points nowhere.
    stdfs::create_directory_symlink(*first, dir / (name + "-linked"));
    write_file(dir / (name + "-file00"), "f");

    const auto second = prepare_clean_folder(name, std::nullopt, dir.path().string());
    ASSERT_TRUE(second) << second.error().reason;
    EXPECT_NE(*second, *first);
    // symlink_status does not follow links, so a dangling link left in this place would also be
    // noticed.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(*first))) << "the earlier run's folder is removed";
    // The new folder's suffix is known only at run time, so the list is sorted after adding it.
    // Comparing the full list shows both that the other entries remain and that nothing extra was
    // left.
    std::vector<std::string> expected = {name + "-file00",
                                         name + "-linked",
                                         name + "-nomark",
                                         name + "-shared",
                                         second->filename().string(),
                                         "quillon-clean-other-abcdef"};
    std::ranges::sort(expected);
    EXPECT_EQ(folders(), expected);
    EXPECT_TRUE(stdfs::is_empty(*second / "logs"));
}

}  // namespace
}  // namespace quillon::app::startup

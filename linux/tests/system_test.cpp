/*
 * Runs the Linux desktop code against test folders, literal texts and fake command line tools,
 * covering service menus, clipboard, file URIs, desktop detection, recent files and usershares.
 * Lookups mostly receive an EnvBlock, so they see the test's variables and not the machine's. A
 * test that runs a fake tool installs it in bin, then calls handed_to_child with the environment
 * to set and returns if that gives true; the checks below it run where it gives false. fake_runs
 * then tells which tools were started and with what arguments.
 */
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "env_block.h"
#include "fs/dir_fd.h"
#include "fs/system_calls.h"
#include "linux/desktop_launch.h"
#include "linux/exec.h"
#include "linux/system.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EnvBlock;
using testing::FakeSystemTest;

// Mode 0744: the owner's execute bit is enough for a user's menu or script to count. kReadable
// below is 0640, with no execute bit at all.
constexpr auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// A file that does not exist yet reads as an empty string. The polling loop of the shell action
// test needs this, as it may start reading before the command has created its output.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr std::string_view kOpenMenu =
    "[Desktop Entry]\n"
    "Type=Service\n"
    "MimeType=image/png;\n"
    "X-KDE-ServiceTypes=KonqPopupMenu/Plugin,video/*\n"
    "Actions=open;missing\n"
    "\n"
    "[Desktop Action open]\n"
    "Name=Open here\n"
    "Name[de]=Hier öffnen\n"
    "Exec=viewer %F\n";

class ServiceMenus : public FakeSystemTest {
protected:
    // The base set-up has to run first, since the paths are built from its home and root. The
    // kservices5 and scripts folders are not created, so lookups also meet missing folders.
    void SetUp() override {
        FakeSystemTest::SetUp();
        data_home = home / ".local/share";
        system_data = root / "usr/share";
        user_menus = data_home / "kio/servicemenus";
        system_menus = system_data / "kio/servicemenus";
        scripts = data_home / "nautilus/scripts";
        for (const fs::path& dir : {user_menus, system_menus}) fs::create_directories(dir);
    }

    // XDG_DATA_HOME is not set, so the data home has to come from HOME as .local/share. PATH holds
    // just bin, so a program is found when install_fake has put it there.
    EnvBlock env() const {
        return EnvBlock{{"HOME", home.native()}, {"XDG_DATA_DIRS", system_data.native()}, {"PATH", bin.native()}};
    }

    // Passes true for a system menu, so the missing execute bit does not matter and the text alone
    // decides. Calls with the default name reuse one menu.desktop, replacing the earlier text.
    std::optional<ServiceMenu> parse_text(std::string_view text, const std::string& name = "menu.desktop") {
        write_file(system_menus / name, text, kReadable);
        const EnvBlock block = env();
        return parse_service_menu(system_menus / name, true, block.view());
    }

    fs::path data_home, system_data, user_menus, system_menus, scripts;
};

TEST_F(ServiceMenus, FoldersInOrder) {
    const EnvBlock block = env();
    const ServiceMenuDirs dirs = service_menu_dirs(block.view());
    const std::vector<ServiceMenuDir> expected = {
        {data_home / "kio/servicemenus", false},
        {data_home / "kservices5/ServiceMenus", false},
        {system_data / "kio/servicemenus", true},
        {system_data / "kservices5/ServiceMenus", true},
    };
    EXPECT_EQ(dirs.menus, expected);
    EXPECT_EQ(dirs.scripts, scripts);
}

TEST_F(ServiceMenus, UserFilesMustBeExecutable) {
    const EnvBlock block = env();
    write_file(user_menus / "open.desktop", kOpenMenu, kReadable);
    write_file(system_menus / "open.desktop", kOpenMenu, kReadable);
    EXPECT_FALSE(parse_service_menu(user_menus / "open.desktop", false, block.view()));
    const auto menu = parse_service_menu(system_menus / "open.desktop", true, block.view());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->mime_types, (std::vector<std::string>{"image/png", "video/*"}));
    EXPECT_EQ(menu->actions, (std::vector<ServiceAction>{{"open", "Open here", "viewer %F"}}));

    // The mode is the whole change. The result then equals the system menu, so the comparison does
    // not depend on the folder a menu came from.
    fs::permissions(user_menus / "open.desktop", kExecutable);
    EXPECT_EQ(parse_service_menu(user_menus / "open.desktop", false, block.view()), menu);
}

TEST_F(ServiceMenus, WhatMakesAFileUnusable) {
    // The entry text stops inside its group, so a key appended to it still belongs to [Desktop
    // Entry]. The action text has to follow such keys, because its header starts a new group.
    const std::string entry = "[Desktop Entry]\nMimeType=text/plain\nActions=a\n";
    const std::string action = "[Desktop Action a]\nName=A\nExec=a %f\n";
    EXPECT_FALSE(parse_text(entry + "Hidden=TRUE\n" + action));
    EXPECT_TRUE(parse_text(entry + "Hidden=1\n" + action));
    EXPECT_FALSE(parse_text(entry + "TryExec=not-installed\n" + action));
    install_fake("installed");
    EXPECT_TRUE(parse_text(entry + "TryExec=installed\n" + action));
    // Types only from a plugin marker; actions without Exec; no entry group at all.
    EXPECT_FALSE(parse_text("[Desktop Entry]\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nActions=a\n" + action));
    EXPECT_FALSE(parse_text(entry + "[Desktop Action a]\nName=A\n"));
    EXPECT_FALSE(parse_text(action));
    // ServiceTypes keeps pseudo-types with a slash, drops bare words.
    const auto menu = parse_text("[Desktop Entry]\nServiceTypes=all/allfiles,Plain\nActions=a\n" + action);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->mime_types, std::vector<std::string>{"all/allfiles"});
    // The byte 0xFF cannot occur in UTF-8. One of them after complete groups is enough to refuse
    // the whole file, not just its line.
    EXPECT_FALSE(parse_text("[Desktop Entry]\nMimeType=text/plain\nActions=a\n" + action + "\xff\n"));
}

TEST_F(ServiceMenus, PresenceLooksAtNamesAndExecutableScripts) {
    const EnvBlock block = env();
    EXPECT_FALSE(has_service_menus(block.view()));

    fs::create_directories(system_menus / "X.DESKTOP");
    EXPECT_FALSE(has_service_menus(block.view()));
    // The name alone decides: this is an empty folder, yet it counts, while X.DESKTOP in capitals
    // did not. A true answer therefore does not promise a menu that parses.
    fs::create_directories(system_data / "kservices5/ServiceMenus/x.desktop");
    EXPECT_TRUE(has_service_menus(block.view()));
    fs::remove_all(system_data / "kservices5");

    fs::create_directories(scripts);
    // Three things that must not count as scripts: a folder, although folders carry execute bits,
    // a file without them, and a link to a target that does not exist.
    fs::create_directories(scripts / "folder");
    write_file(scripts / "plain", "#!/bin/sh\n", kReadable);
    fs::create_symlink(scripts / "gone", scripts / "broken");
    EXPECT_FALSE(has_service_menus(block.view()));

    write_file(root / "tool", "#!/bin/sh\n", kExecutable);
    fs::create_symlink(root / "tool", scripts / "linked");
    EXPECT_TRUE(has_service_menus(block.view()));
    fs::remove(scripts / "linked");
    write_file(scripts / "run", "#!/bin/sh\n", kExecutable);
    EXPECT_TRUE(has_service_menus(block.view()));

    // Scripts count only under the data home.
    fs::remove(scripts / "run");
    fs::create_directories(system_data / "nautilus/scripts");
    write_file(system_data / "nautilus/scripts/run", "#!/bin/sh\n", kExecutable);
    EXPECT_FALSE(has_service_menus(block.view()));
}

// Listing reads that fail the first `failing_reads` times they are asked for, then read.
int failing_reads = 0;
// Put in place as a plain function pointer, which can carry no state, hence the counter at
// namespace scope. It fails as the system call does, with -1 and errno set, and at 0 it asks the
// kernel, so the entries are those of the real folder.
long flaky_getdents(int fd, void* buffer, std::size_t size) {
    if (failing_reads > 0) {
        --failing_reads;
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

// A read of the listing that fails is skipped and counted: the entries after it are
// listed all the same, and a folder that cannot be read at all lists nothing as failed.
TEST_F(ServiceMenus, EntryPathsOfAFolderGoOnPastAFailedRead) {
    write_file(system_menus / "a", "", kReadable);
    fs::create_directories(system_menus / "b");
    fs::create_symlink("gone", system_menus / "dangling");
    const quillon::fs::ScopedSystemCall seam(&quillon::fs::SystemCalls::getdents64, &flaky_getdents);
    const std::vector<fs::path> all = {system_menus / "a", system_menus / "b", system_menus / "dangling"};
    // The third case fails one time less than the limit, so the last permitted read still gives
    // the full list. With 1000 failures the reader stops after kListingReadTries, reports that
    // number and returns no paths.
    const struct {
        int failing;
        std::vector<fs::path> paths;
        std::size_t unreadable;
    } cases[] = {
        {0, all, 0},
        {1, all, 1},
        {quillon::fs::kListingReadTries - 1, all, quillon::fs::kListingReadTries - 1},
        {1000, {}, quillon::fs::kListingReadTries},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // An open directory keeps its read position, so each case opens its own; a shared one
        // would already be at its end after the first case.
        auto listing = quillon::fs::open_dir_at(AT_FDCWD, system_menus.c_str());
        ASSERT_TRUE(listing);
        failing_reads = c.failing;
        quillon::log::ScopedLogCapture capture(quillon::log::Level::Warn);
        EntryPaths found = dir_entry_paths(system_menus, listing->get());
        failing_reads = 0;
        std::ranges::sort(found.paths);
        EXPECT_EQ(found.paths, c.paths);
        EXPECT_EQ(found.unreadable, c.unreadable);
        EXPECT_EQ(capture.contains("read(s) of the folder " + system_menus.native() + " failed"), c.unreadable > 0);
    }
}

// A menu's shell script receives file names as data, whatever they hold.
TEST_F(ServiceMenus, ShellActionRunsFileNamesAsData) {
    const fs::path out = root / "out";
    const fs::path files_dir = root / "files";
    // In Exec a literal percent sign is written %%, so the shell gets printf '<%s>'. The brackets
    // mark each argument: a name split at its space would print as two bracketed parts.
    const std::string menu =
        "[Desktop Entry]\nMimeType=all/allfiles\nActions=show\n\n"
        "[Desktop Action show]\nName=Show\nExec=sh -c \"printf '<%%s>' %f >> " +
        out.native() + "\"\n";
    write_file(system_menus / "show.desktop", menu, kReadable);
    if (handed_to_child({.working_dir = files_dir.parent_path()})) return;
    fs::create_directories(files_dir);

    const EnvBlock block = env();
    const auto parsed = parse_service_menu(system_menus / "show.desktop", true, block.view());
    ASSERT_TRUE(parsed);
    // Pasted into the script as text, the quotes, $(...), semicolons and backquotes would end the
    // quoting or start commands. Without a slash it is still a single file name.
    const fs::path file = files_dir / "a'b$(touch PWNED)\"c;touch PWNED;`touch PWNED`";
    write_file(file, "", kReadable);
    const auto commands = expand_exec_line(parsed->actions[0].exec, std::span(&file, 1));
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_TRUE(launch_desktop_app(commands));
    const std::string expected = "<" + file.native() + ">";
    // The command runs in its own process, so its output is awaited by size for at most 20 s; on a
    // timeout the comparison below shows what had arrived. The PWNED checks must follow the wait,
    // or they could pass before the shell had run.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (read_file(out).size() < expected.size() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(read_file(out), expected);
    EXPECT_FALSE(fs::exists(root / "PWNED"));
    EXPECT_FALSE(fs::exists(files_dir / "PWNED"));
}

using ShareAndClipboard = FakeSystemTest;

TEST_F(ShareAndClipboard, SendersAreProbed) {
    const EnvBlock block{{"PATH", bin.native()}};
    EXPECT_FALSE(has_share_senders(block.view()));
    install_fake("bluedevil-sendfile");
    EXPECT_TRUE(has_share_senders(block.view()));
}

TEST(KdeConnect, DeviceLines) {
    // The id ends at the first space and the rest is trimmed, so "def 9 " with a CR gives the name
    // 9. An id alone, a blank line and a line parted by a tab give no device.
    const auto devices = parse_kdeconnect_devices("abc123  Phone of Ann\n  lonely-id  \n\nxyz\tTablet\r\ndef 9 \r\n");
    EXPECT_EQ(devices, (std::vector<KdeConnectDevice>{{"abc123", "Phone of Ann"}, {"def", "9"}}));
}

TEST_F(ShareAndClipboard, X11ClipboardGivesLocalPaths) {
    install_fake("xclip");
    install_fake("wl-paste");
    // Four of the ten URIs give a path. An empty host and localhost both mean this machine, the
    // scheme may be in capitals, and %E9 becomes the byte 0xE9 although that is not UTF-8. Other
    // hosts, localhostfoo among them, another scheme, a zero byte and a missing path are dropped.
    const std::string list =
        "# copied by a file manager\r\n"
        "file:///home/me/a%20b\r\n"
        "file://localhost/srv/x\r\n"
        "file://server/share/y\r\n"
        "https://example.org/z\r\n"
        "FILE:///upper\r\n"
        "file:///nul%00byte\r\n"
        "file://localhostfoo/q\r\n"
        "file://localhost\r\n"
        "file://\r\n"
        "file:///home/u/caf%E9\r\n";
    if (handed_to_child({.env = {{"PATH", bin.native()}, {"WAYLAND_DISPLAY", ""}, {"FAKE_STDOUT", list}}})) return;

    const auto paths = read_clipboard_paths();
    const std::vector<fs::path> expected = {"/home/me/a b", "/srv/x", "/upper",
                                            fs::path(std::string("/home/u/caf\xE9"))};
    EXPECT_EQ(paths, expected);
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "xclip");
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-selection", "clipboard", "-t", "text/uri-list", "-o"}));
}

TEST(CopiedFiles, TheFileManagersFormNeedsItsWordFirst) {
    struct Case {
        std::string text;
        std::optional<ClipboardFiles> files;
    };
    // The first line must be copy or cut, and the flag is true for cut. A known word without
    // usable files gives an empty list, which differs from nullopt: that means the text is not in
    // this form at all.
    const std::vector<Case> cases = {
        {"copy\nfile:///a%20b\nfile:///c", ClipboardFiles{{"/a b", "/c"}, false}},
        {"cut\r\nfile:///a\r\n", ClipboardFiles{{"/a"}, true}},
        {"cut\nhttps://example.org/x\n\nfile://server/y", ClipboardFiles{{}, true}},
        {"copy", ClipboardFiles{{}, false}},
        {"file:///a\nfile:///b", std::nullopt},
        {"move\nfile:///a", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_copied_files(c.text), c.files) << c.text;
}

TEST_F(ShareAndClipboard, CopiedFilesComeFirstThenTheUriList) {
    install_fake("xclip");
    if (handed_to_child(
            {.env = {{"PATH", bin.native()}, {"WAYLAND_DISPLAY", ""}, {"FAKE_STDOUT", "cut\nfile:///srv/x\n"}}}))
        return;
    EXPECT_EQ(read_clipboard_files(), (ClipboardFiles{{"/srv/x"}, true}));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args,
              (std::vector<std::string>{"-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-o"}));
}

TEST_F(ShareAndClipboard, WithoutCopiedFilesTheUriListIsACopy) {
    install_fake("wl-paste");
    if (handed_to_child(
            {.env = {{"PATH", bin.native()}, {"WAYLAND_DISPLAY", "wayland-0"}, {"FAKE_STDOUT", "file:///tmp/x\r\n"}}}))
        return;
    // The fake gives the same text to both requests. The first lacks the leading word and is not
    // accepted, so text/uri-list is asked for next and its files count as a copy.
    EXPECT_EQ(read_clipboard_files(), (ClipboardFiles{{"/tmp/x"}, false}));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--no-newline", "--type", "x-special/gnome-copied-files"}));
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{"--no-newline", "--type", "text/uri-list"}));
}

TEST_F(ShareAndClipboard, WaylandClipboardAndItsFailures) {
    install_fake("wl-paste");
    install_fake("xclip");
    if (handed_to_child({.env = {{"PATH", bin.native()},
                                 {"WAYLAND_DISPLAY", "wayland-0"},
                                 {"FAKE_STDOUT", "file:///tmp/x"},
                                 {"FAKE_EXIT_xclip", "1"}}})) {
        return;
    }
    EXPECT_EQ(read_clipboard_paths(), std::vector<fs::path>{"/tmp/x"});
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "wl-paste");
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--no-newline", "--type", "text/uri-list"}));

    // A failing xclip and a missing wl-paste both give nothing; the other is not tried.
    const EnvBlock x11{{"PATH", bin.native()}};
    EXPECT_TRUE(read_clipboard_paths(x11.view()).empty());
    fs::remove(bin / "wl-paste");
    EXPECT_TRUE(read_clipboard_paths().empty());
    // The two runs are wl-paste from the first read and the failing xclip from the second. The
    // third read found no wl-paste and started nothing.
    EXPECT_EQ(fake_runs().size(), 2u);
}

TEST(FileUris, MadeFromBytes) {
    EXPECT_EQ(file_uri("/srv/a b%c.txt"), "file:///srv/a%20b%25c.txt");
    EXPECT_EQ(file_uri("/tmp/caf\xC3\xA9#?"), "file:///tmp/caf%C3%A9%23%3F");
    EXPECT_EQ(file_uri(std::string("/tmp/caf\xE9")), "file:///tmp/caf%E9");
    EXPECT_EQ(file_uri("docs/a"), "file://docs/a");
    EXPECT_EQ(uri_list_line("/tmp/x"), "file:///tmp/x\r\n");
    // What is written reads back as the same bytes.
    const fs::path odd(std::string("/tmp/a b/\xFF%41\r"));
    // The name holds the characters %41, which must not come back as A, so its % has to be written
    // as %25. The final CR must survive too, although a raw one would look like part of the line
    // ending.
    EXPECT_EQ(local_path_of_uri_line(file_uri(odd)), odd);
}

TEST(DesktopFacts, CurrentDesktop) {
    struct Case {
        std::optional<std::string> value;
        DesktopKind kind;
    };
    // The value is split at colons, and the parts are trimmed and compared without regard to
    // letter case. KDE wins over GNOME even in second place, and empty parts are passed over. A
    // byte that is not UTF-8 spoils the whole value, even after a valid kde.
    const Case cases[] = {
        {"KDE", DesktopKind::Kde},          {"GNOME:KDE", DesktopKind::Kde},  {"ubuntu:GNOME", DesktopKind::Gnome},
        {"Unity", DesktopKind::Gnome},      {" kde ", DesktopKind::Kde},      {"X-Cinnamon", DesktopKind::Other},
        {"XFCE", DesktopKind::Other},       {"", DesktopKind::Other},         {"::gnome", DesktopKind::Gnome},
        {std::nullopt, DesktopKind::Other}, {"kde:\xff", DesktopKind::Other},
    };
    for (const Case& c : cases) {
        const EnvBlock block = c.value ? EnvBlock{{"XDG_CURRENT_DESKTOP", *c.value}} : EnvBlock{{"HOME", "/h"}};
        EXPECT_EQ(current_desktop(block.view()), c.kind) << c.value.value_or("(unset)");
    }
}

TEST(DesktopFacts, RecentBookmarks) {
    struct Case {
        std::string piece;
        std::optional<RecentBookmark> expected;
    };
    // The time is visited, else modified, else empty. Percent escapes in href are decoded to
    // bytes, but XML entities stay as written. A broken escape such as 100%, a zero byte, another
    // host or scheme, or a missing closing quote gives no bookmark.
    const std::vector<Case> cases = {
        {R"(href="file:///home/user/My%20File.txt" added="a" modified="m" visited="v">)",
         RecentBookmark{"v", "/home/user/My File.txt"}},
        {R"(href="file:///tmp/a" modified="2024-05-01T10:20:30Z">)", RecentBookmark{"2024-05-01T10:20:30Z", "/tmp/a"}},
        {R"(href="file:///tmp/R&amp;D">)", RecentBookmark{"", "/tmp/R&amp;D"}},
        {R"(href="file:///home/u/caf%E9">)", RecentBookmark{"", fs::path(std::string("/home/u/caf\xE9"))}},
        {R"(href="file://localhost/srv/x">)", RecentBookmark{"", "/srv/x"}},
        // Nested elements fill in what the bookmark itself lacks.
        {"href=\"file:///tmp/b\">\n  <info><x visited=\"inner\"/></info>\n</bookmark>",
         RecentBookmark{"inner", "/tmp/b"}},
        {R"(href="https://example.org/a" visited="v">)", std::nullopt},
        {R"(href="trash:///a" visited="v">)", std::nullopt},
        {R"(href="FILE:///tmp/a">)", RecentBookmark{"", "/tmp/a"}},
        {R"(href="file:///etc%00/passwd">)", std::nullopt},
        {R"(href="file:///100%">)", std::nullopt},
        {R"(href="file://host/share/a">)", std::nullopt},
        {R"(visited="v">)", std::nullopt},
        {R"(href="file:///unterminated)", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_recent_bookmark(c.piece), c.expected) << c.piece;
    EXPECT_EQ(xml_attribute(R"(data-href="x" href="y")", "href"), "x");
}

using Usershares = FakeSystemTest;

TEST_F(Usershares, PathsOfNetOutput) {
    install_fake("net");
    // path= counts at the start of a line, so the one inside the comment gives nothing. The CR is
    // cut off, but the two spaces before it stay, since a folder name may end in spaces.
    const std::string output =
        "[music]\npath=/home/u/Music  \r\ncomment=\nusershare_acl=Everyone:R,\nguest_ok=n\n\n"
        "[docs]\npath=/srv/docs\ncomment=path=/not/this\n";
    if (handed_to_child({.env = {{"PATH", bin.native()}, {"FAKE_STDOUT", output}}})) return;
    EXPECT_EQ(list_usershares(), (std::vector<std::string>{"/home/u/Music  ", "/srv/docs"}));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"usershare", "info"}));
}

TEST_F(Usershares, AHungNetIsGivenUpAtTheProbeLimit) {
    install_fake("net");
    if (handed_to_child({.env = {{"PATH", bin.native()}, {"FAKE_STDOUT", "path=/x\n"}, {"FAKE_SLEEP", "60"}}})) return;
    quillon::log::ScopedLogCapture capture(quillon::log::Level::Debug);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(list_usershares().empty());
    // The bound lies well above the 2 s limit, to allow for a slow machine, and well below the 60
    // s sleep, so meeting it shows that the tool was not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, quillon::log::Level::Debug);
    EXPECT_EQ(capture.records()[0].message, "net usershare info gave no answer in 2 s; no shares listed");
}

TEST_F(Usershares, FailingOrMissingNetGivesNothing) {
    install_fake("net");
    if (handed_to_child({.env = {{"PATH", bin.native()}, {"FAKE_STDOUT", "path=/x\n"}, {"FAKE_EXIT", "255"}}})) return;
    EXPECT_TRUE(list_usershares().empty());
    fs::remove(bin / "net");
    EXPECT_TRUE(list_usershares().empty());
}

}  // namespace
}  // namespace quillon_linux

/*
 * Checks which application opens a MIME type, which ones are offered for it, whether Quillon is
 * the file manager, and how a new default is set. The DefaultApps tests write mimeapps.list and
 * .desktop files under `root` and pass an environment block that names those folders, so the
 * lookups don't depend on the desktop of the machine. The SetDefaultApp tests change the process
 * environment instead: they leave early when handed_to_child() passes the rest to a child process,
 * and there xdg-mime is either a fake that records its runs or not to be found.
 */
#include <gtest/gtest.h>

#include "env_block.h"
#include "linux/default_apps.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using testing::EnvBlock;
using testing::FakeSystemTest;

constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write;

// `extra` follows the MimeType line as it is, so it has to be whole lines, such as
// "NoDisplay=true\n". The MIME types are also taken as written, which lets a test choose whether
// the list ends with a semicolon.
std::string app_text(std::string_view name, std::string_view mime_types, std::string_view extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
           "\nExec=run %f\nMimeType=" + std::string(mime_types) + "\n" + std::string(extra);
}

// A desktop of its own under `root`: the user's configuration and data folders and one
// system configuration and data folder.
class DefaultApps : public FakeSystemTest {
protected:
    void SetUp() override {
        // gtest calls just the override, so the base set-up has to be called by hand, and before
        // any folder is made under `root`.
        FakeSystemTest::SetUp();
        for (const fs::path& dir : {config(), etc(), user_apps(), system_apps()}) fs::create_directories(dir);
    }

    fs::path config() const { return root / "config"; }
    fs::path etc() const { return root / "etc"; }
    fs::path user_apps() const { return root / "data/applications"; }
    fs::path system_apps() const { return root / "sys/applications"; }

    // XDG_DATA_HOME and XDG_DATA_DIRS name the parents of the "applications" folders, while the
    // two configuration variables name the folders that hold mimeapps.list directly.
    EnvBlock env() const {
        return {{"HOME", home.native()},
                {"XDG_CONFIG_HOME", config().native()},
                {"XDG_CONFIG_DIRS", etc().native()},
                {"XDG_DATA_HOME", (root / "data").native()},
                {"XDG_DATA_DIRS", (root / "sys").native()}};
    }

    // The group of added associations names another application for text/plain, so a reader that
    // mixed up the groups would return added.desktop. A second call for the same folder replaces
    // the list.
    static void write_defaults(const fs::path& dir, std::string_view lines) {
        write_file(dir / "mimeapps.list",
                   "[Added Associations]\ntext/plain=added.desktop;\n[Default Applications]\n" + std::string(lines),
                   kReadable);
    }
};

TEST_F(DefaultApps, EarliestFileAndFirstIdDecide) {
    // The lists rank configuration home, then system configuration, then application folders. For
    // text/plain this gives user.desktop, although the list in etc names sys.desktop.
    write_defaults(config(), "text/plain=user.desktop;sys.desktop\naudio/x=missing.desktop;player.desktop\n");
    write_defaults(etc(), "text/plain=sys.desktop\nimage/png=viewer.desktop;\naudio/x=player.desktop\n");
    write_defaults(system_apps(), "video/a=link.desktop\nvideo/b=folder.desktop\ntext/html=\n");
    for (const char* name : {"user.desktop", "sys.desktop", "viewer.desktop", "player.desktop"}) {
        write_file(system_apps() / name, app_text(name, "text/plain"), kReadable);
    }
    // A link counts as an application file, and the folder made next, despite its name, does not.
    fs::create_symlink(system_apps() / "viewer.desktop", user_apps() / "link.desktop");
    fs::create_directories(user_apps() / "folder.desktop");

    const EnvBlock block = env();
    const EnvironmentView view = block.view();
    // Four folders could hold a list, but none was written to the user's application folder.
    EXPECT_EQ(read_mimeapps_lists(view).size(), 3u);
    // The id comes from the user's list but the file lies in the system folder: where a list is
    // found doesn't limit where its ids are looked up.
    EXPECT_EQ(default_app_for_mime("text/plain", view), system_apps() / "user.desktop");
    EXPECT_EQ(default_app_for_mime("image/png", view), system_apps() / "viewer.desktop");
    // The first id in the earliest list is final. missing.desktop has no file, and neither the
    // player.desktop after it nor the one in etc is tried.
    EXPECT_EQ(default_app_for_mime("audio/x", view), std::nullopt);
    // The path of the link itself is returned, not that of its target.
    EXPECT_EQ(default_app_for_mime("video/a", view), user_apps() / "link.desktop");
    EXPECT_EQ(default_app_for_mime("video/b", view), std::nullopt);
    EXPECT_EQ(default_app_for_mime("text/html", view), std::nullopt);
    // MIME types are compared with case, so the upper-case form finds nothing.
    EXPECT_EQ(default_app_for_mime("TEXT/PLAIN", view), std::nullopt);
}

TEST_F(DefaultApps, OffersListingEntriesDefaultFirstThenByNameThenPath) {
    write_defaults(config(), "text/x-order=zeta.desktop\ntext/x-hidden=hidden.desktop\n");
    write_file(system_apps() / "zeta.desktop", app_text("Zeta", "text/x-order"), kReadable);
    write_file(system_apps() / "b.desktop", app_text("beta", "text/x-order;"), kReadable);
    write_file(system_apps() / "a.desktop", app_text("Beta", "text/plain;text/x-order"), kReadable);
    write_file(system_apps() / "e.desktop", app_text("\xC3\x89poque", "text/x-order"), kReadable);  // É
    write_file(system_apps() / "d.desktop", app_text("alpha", "text/x-order"), kReadable);
    write_file(user_apps() / "e2.desktop", app_text("Alpha", "text/x-order"), kReadable);
    // Neither another case nor a wildcard matches, so this file must not be offered.
    write_file(system_apps() / "case.desktop", app_text("Case", "TEXT/X-ORDER;text/*"), kReadable);
    write_file(system_apps() / "parent.desktop", app_text("Parent", "text/plain"), kReadable);
    write_file(system_apps() / "hidden.desktop", app_text("Hidden", "text/x-hidden;text/x-order", "Hidden=true\n"),
               kReadable);
    // The user's copy says NoDisplay, and hides the system file of that name.
    write_file(user_apps() / "player.desktop", app_text("Player", "text/x-order", "NoDisplay=true\n"), kReadable);
    write_file(system_apps() / "player.desktop", app_text("Player", "text/x-order"), kReadable);

    const EnvBlock block = env();
    // zeta.desktop leads because it is the default, in spite of its name. "Alpha" and "alpha"
    // count as the same name, so the path decides and root/data comes before root/sys; "Beta" and
    // "beta" are settled by a.desktop and b.desktop. "Époque" comes last.
    const std::vector<fs::path> expected = {
        system_apps() / "zeta.desktop", user_apps() / "e2.desktop",  system_apps() / "d.desktop",
        system_apps() / "a.desktop",    system_apps() / "b.desktop", system_apps() / "e.desktop",
    };
    EXPECT_EQ(desktop_files_for_mime("text/x-order", block.view()), expected);

    // Hidden=true keeps an application out of the offered list, but it is still returned when a
    // list names it as the default.
    EXPECT_EQ(default_app_for_mime("text/x-hidden", block.view()), system_apps() / "hidden.desktop");
    EXPECT_TRUE(desktop_files_for_mime("text/x-hidden", block.view()).empty());
}

// Two separate questions: being the default depends on the id in mimeapps.list, while finding the
// own file needs an entry that lists inode/directory. The third case answers yes to the first and
// no to the second.
TEST_F(DefaultApps, KnowsWhetherQuillonIsTheFileManager) {
    struct Case {
        const char* what;
        const char* default_id;
        const char* own_types;
        bool is_default;
        bool own_file_found;
    };
    const Case cases[] = {
        {"default and listed", "quillon.desktop", "inode/directory;", true, true},
        {"another default", "other.desktop", "inode/directory", false, true},
        {"default but not listing folders", "quillon.desktop", "text/plain", true, false},
    };
    write_file(system_apps() / "other.desktop", app_text("Other", "inode/directory"), kReadable);
    for (const Case& c : cases) {
        write_defaults(config(), std::string("inode/directory=") + c.default_id + "\n");
        // Name and types differ in total length from case to case, so each rewrite also changes
        // the file's size, even if two writes get the same time.
        write_file(system_apps() / "quillon.desktop", app_text("Quillon " + std::string(c.what), c.own_types),
                   kReadable);
        const EnvBlock block = env();
        EXPECT_EQ(is_default_file_manager(block.view()), c.is_default) << c.what;
        const auto own = own_desktop_file(block.view());
        EXPECT_EQ(own.has_value(), c.own_file_found) << c.what;
        if (own) {
            EXPECT_EQ(*own, system_apps() / "quillon.desktop") << c.what;
        }
    }
}

// An empty XDG_CONFIG_HOME counts as unset and falls back to .config under HOME. With neither
// there is no path at all, rather than a relative one.
TEST(PreviousFolderHandler, LiesUnderTheConfigurationHome) {
    const EnvBlock config{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}};
    const EnvBlock empty_config{{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}};
    const EnvBlock neither{{"XDG_CONFIG_HOME", ""}};
    EXPECT_EQ(previous_folder_handler_path(config.view()), fs::path("/c/quillon/previous-folder-handler"));
    EXPECT_EQ(previous_folder_handler_path(empty_config.view()),
              fs::path("/h/.config/quillon/previous-folder-handler"));
    EXPECT_EQ(previous_folder_handler_path(neither.view()), std::nullopt);
}

using SetDefaultApp = FakeSystemTest;

TEST_F(SetDefaultApp, RunsXdgMimeAndReportsItsFailure) {
    install_fake("xdg-mime");
    if (handed_to_child()) return;

    // The last part of the path is "..", which names no application. The refusal comes before
    // anything is started, as the empty list of runs shows.
    const auto refused = set_default_app("/usr/share/applications/..", "text/plain");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().text, "not an application");
    EXPECT_TRUE(fake_runs().empty());

    // xdg-mime gets the bare file name and not the path, and the slash at the end must not turn
    // that name into an empty one.
    ASSERT_TRUE(set_default_app("/usr/share/applications/viewer.desktop/", "image/png"));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "xdg-mime");
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"default", "viewer.desktop", "image/png"}));
}

TEST_F(SetDefaultApp, FailingXdgMimeGivesItsOwnText) {
    install_fake("xdg-mime");
    // FAKE_EXIT makes the fake end with status 1, and the caller gets a fixed sentence for it.
    if (handed_to_child({.env = {{"FAKE_EXIT", "1"}}})) return;
    const auto result = set_default_app("viewer.desktop", "image/png");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "xdg-mime could not set the default");
}

TEST_F(SetDefaultApp, MissingXdgMimeGivesTheStartError) {
    // No fake is installed, and PATH is cut down to `bin` so that an xdg-mime on the machine isn't
    // found either. The start then fails with ENOENT, which is error 2 on Linux.
    if (handed_to_child({.env = {{"PATH", bin.native()}}})) return;
    const auto result = set_default_app("viewer.desktop", "image/png");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(result.error().text, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quillon_linux

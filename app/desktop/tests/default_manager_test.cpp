/*
 * Checks turning the program into the default file manager and back, through the files, the MIME
 * default and the bus name that result. Each DefaultManager test calls in_parent, which reruns it
 * in a child process with its own XDG folders; the parent returns at once and the rest of the body
 * runs in the child. Tests that expect the bus name to change call connect_session first, then
 * write the handler entries and the current default, and only then call the code under test.
 */
#include "app/desktop/default_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bus_support.h"
#include "embed/quillon_app_logo.h"
#include "linux/bus_requests.h"
#include "linux/dbus.h"
#include "linux/default_apps.h"
#include "support/fake_system.h"

namespace quillon::app::desktop {
namespace {

namespace fs = std::filesystem;
using quillon_linux::Command;
using quillon_linux::EnvChange;
using quillon_linux::testing::ChildRun;
using quillon_linux::testing::FakeSystemTest;
using quillon_linux::testing::PrivateBus;

constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write;
constexpr const char* kFileManager = "org.freedesktop.FileManager1";

// The failure text, empty on success.
std::string outcome(const std::expected<void, std::string>& result) {
    // Comparing this with "" makes a failed check print the error text.
    return result ? std::string() : result.error();
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The MimeType line is what makes the entry a candidate for folders; the name only tells the
// entries apart.
std::string handler_entry(std::string_view name) {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
           "\nExec=run %U\nMimeType=inode/directory;\n";
}

// A desktop of the test's own: the user's configuration and data folders, one system
// data folder with other file managers, and a private session bus that the code under
// test uses as its session connection.
class DefaultManager : public FakeSystemTest {
protected:
    // These paths mirror the XDG variables set in in_parent, so a change to one side needs the
    // same change on the other.
    fs::path config() const { return root / "config"; }
    fs::path data() const { return root / "data"; }
    fs::path sys_apps() const { return root / "sys/applications"; }
    fs::path entry() const { return data() / "applications/quillon.desktop"; }
    fs::path icon() const { return data() / "icons/hicolor/256x256/apps/quillon.png"; }
    fs::path service() const { return data() / "dbus-1/services/org.freedesktop.FileManager1.service"; }
    fs::path record() const { return config() / "quillon/previous-folder-handler"; }

    // Runs the test in a child with the desktop's variables; true in the parent.
    bool in_parent(std::vector<EnvChange> extra = {}) {
        // The data folder is left out on purpose of this list: tests take its absence as proof
        // that nothing was installed.
        if (!in_child()) {
            fs::create_directories(config());
            fs::create_directories(sys_apps());
            fs::create_directories(root / "etc");
        }
        // The desktop variables get no value, so the session that runs the tests does not decide
        // which handler is found.
        std::vector<EnvChange> env = {{"XDG_CONFIG_HOME", config().native()},
                                      {"XDG_CONFIG_DIRS", (root / "etc").native()},
                                      {"XDG_DATA_HOME", data().native()},
                                      {"XDG_DATA_DIRS", (root / "sys").native()},
                                      {"XDG_CURRENT_DESKTOP", std::nullopt},
                                      {"DESKTOP_SESSION", std::nullopt},
                                      {"KDE_FULL_SESSION", std::nullopt},
                                      {"GNOME_DESKTOP_SESSION_ID", std::nullopt},
                                      {"APPIMAGE", std::nullopt}};
        // Added last, so a test's own APPIMAGE or XDG_DATA_HOME follows the default of the same
        // name. Tests that pass one rely on the later entry winning.
        for (EnvChange& change : extra) env.push_back(std::move(change));
        return handed_to_child(ChildRun{.env = std::move(env)});
    }

    // Must run before the code under test asks for the session connection. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void connect_session() {
        bus_ = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus_->running());
        auto connection = quillon_linux::BusConnection::open_address(bus_->address());
        ASSERT_TRUE(connection.has_value());
        auto thread = quillon_linux::BusThread::start(std::move(*connection), "test-session");
        ASSERT_TRUE(thread.has_value());
        quillon_linux::store_session_connection(*thread);
    }

    // Asks over a connection of its own, so the answer comes from the bus and not from what the
    // code under test believes.
    std::optional<std::string> owner_of_file_manager() {
        auto connection = quillon_linux::BusConnection::open_address(bus_->address());
        if (!connection) return std::nullopt;
        auto owner = quillon_linux::name_owner(*connection, kFileManager);
        if (!owner) return std::nullopt;
        return *owner;
    }

    // Replaces the whole mimeapps.list, so an earlier default does not linger.
    void set_folder_default(std::string_view id) {
        write_file(config() / "mimeapps.list", "[Default Applications]\ninode/directory=" + std::string(id) + "\n",
                   kReadable);
    }

    // Held by the fixture so that the bus outlives connect_session and runs until the test ends.
    std::unique_ptr<PrivateBus> bus_;
};

TEST_F(DefaultManager, TurningOnInstallsTheEntryAndClaimsTheName) {
    // The dollar sign needs a second escape inside the desktop entry.
    if (in_parent({{"APPIMAGE", "/opt/q$x/quillon"}})) return;
    connect_session();
    write_file(sys_apps() / "files.desktop", handler_entry("Files"), kReadable);
    set_folder_default("files.desktop");

    ASSERT_EQ(outcome(make_default_file_manager(true)), "");

    // The file holds two backslashes before the "$". Reading the entry's string value turns them
    // into one, and the Exec quoting then uses that one to escape the "$". The D-Bus service file
    // checked below has a single level and so a single backslash.
    const std::string exec = "\"/opt/q\\\\$x/quillon\"";
    EXPECT_EQ(read(entry()),
              "[Desktop Entry]\nType=Application\nName=Quillon\nGenericName=File Manager\n"
              "Comment=Browse and organize your files\nExec=" +
                  exec +
                  " %U\nMimeType=inode/directory;\nIcon=quillon\nTerminal=false\nStartupNotify=true\n"
                  "StartupWMClass=quillon\nCategories=System;FileTools;FileManager;\n"
                  "Keywords=files;folders;browser;explorer;\n");
    // The icon is compared with the embedded logo itself, which would also pass if both were
    // empty. The fixed byte count rules that out and must be updated with the image.
    const EmbeddedFile* logo = assets::logo::embedded().find("logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->bytes.size(), 14986u);
    EXPECT_EQ(read(icon()), logo->text());
    // update-desktop-database ran on the applications folder.
    EXPECT_TRUE(fs::exists(data() / "applications/mimeinfo.cache"));
    EXPECT_EQ(read(service()),
              "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=\"/opt/q\\$x/quillon\" --dbus-service\n");
    // The handler that was the default before is noted here, for turning off to give back.
    EXPECT_EQ(read(record()), "files.desktop");
    EXPECT_TRUE(quillon_linux::is_default_file_manager());
    EXPECT_TRUE(owner_of_file_manager().has_value());

    // An outside tool judges the syntax too, so this test needs desktop-file-validate installed.
    Command validate("desktop-file-validate");
    validate.arg(entry().native());
    const auto run = quillon_linux::testing::run_tool(std::move(validate));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
}

// A system-wide entry with the program's own id makes a copy in the user's folder needless, so
// neither entry nor icon is written. The D-Bus service file still is, because it is what starts
// the program on a bus request.
TEST_F(DefaultManager, EntryInstalledSystemWideIsUsedAsItIs) {
    if (in_parent()) return;
    connect_session();
    write_file(sys_apps() / "quillon.desktop", handler_entry("Quillon"), kReadable);
    write_file(sys_apps() / "files.desktop", handler_entry("Files"), kReadable);
    set_folder_default("quillon.desktop");

    ASSERT_EQ(outcome(make_default_file_manager(true)), "");
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(fs::exists(icon()));
    EXPECT_FALSE(fs::exists(data() / "applications"));  // update-desktop-database did not run
    EXPECT_TRUE(fs::exists(service()));
    EXPECT_NE(read(service()).find(" --dbus-service\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(record()));  // Quillon already was the default
    EXPECT_TRUE(owner_of_file_manager().has_value());
}

// The first record names an installed handler and ends with a line break, which must not spoil the
// match. The second names an entry that does not exist, so the choice falls to alpha, the first
// other handler.
TEST_F(DefaultManager, TurningOffHandsBackToTheRecordedOrFirstHandler) {
    struct Case {
        std::string recorded;
        std::string chosen;
    };
    if (in_parent()) return;
    connect_session();
    write_file(sys_apps() / "quillon.desktop", handler_entry("Quillon"), kReadable);
    write_file(sys_apps() / "alpha.desktop", handler_entry("Alpha"), kReadable);
    write_file(sys_apps() / "beta.desktop", handler_entry("Beta"), kReadable);
    // Both cases run in one process on one bus, so the second also shows that the name can be
    // claimed again after its release.
    for (const Case& c : {Case{"beta.desktop\n", "beta.desktop"}, Case{"gone.desktop", "alpha.desktop"}}) {
        set_folder_default("alpha.desktop");
        ASSERT_EQ(outcome(make_default_file_manager(true)), "");
        ASSERT_TRUE(owner_of_file_manager().has_value());
        // Overwrites the record that turning on just made, which named alpha. Getting beta back
        // therefore proves that the record was read.
        write_file(record(), c.recorded, kReadable);

        ASSERT_EQ(outcome(make_default_file_manager(false)), "") << c.recorded;
        EXPECT_EQ(quillon_linux::default_app_for_mime("inode/directory"), sys_apps() / c.chosen);
        EXPECT_FALSE(fs::exists(record()));
        EXPECT_FALSE(fs::exists(service()));
        // The system's own entry is not the program's to remove.
        EXPECT_TRUE(fs::exists(sys_apps() / "quillon.desktop"));
        EXPECT_FALSE(owner_of_file_manager().has_value());
    }
}

TEST_F(DefaultManager, InstalledEntryAndIconStayWhenTurnedOff) {
    if (in_parent()) return;
    connect_session();
    write_file(sys_apps() / "files.desktop", handler_entry("Files"), kReadable);
    set_folder_default("files.desktop");
    ASSERT_EQ(outcome(make_default_file_manager(true)), "");
    // Without APPIMAGE the running executable stands in the Exec line.
    EXPECT_NE(read(service()).find("Exec=\"" + fs::read_symlink("/proc/self/exe").native() + "\" --dbus-service"),
              std::string::npos);
    // Turning off gives back the default but leaves the program installed, so it can still be
    // picked as one handler among others.
    ASSERT_EQ(outcome(make_default_file_manager(false)), "");
    EXPECT_TRUE(fs::exists(entry()));
    EXPECT_TRUE(fs::exists(icon()));
    EXPECT_FALSE(quillon_linux::is_default_file_manager());
}

// The only folder handler is the program itself, so there is nobody to hand over to. The error
// must leave the default as it was.
TEST_F(DefaultManager, NoOtherHandlerChangesNothing) {
    if (in_parent()) return;
    write_file(sys_apps() / "quillon.desktop", handler_entry("Quillon"), kReadable);
    set_folder_default("quillon.desktop");
    EXPECT_EQ(outcome(make_default_file_manager(false)), "no other file manager is installed");
    EXPECT_TRUE(quillon_linux::is_default_file_manager());
}

TEST_F(DefaultManager, AnUnchangedDefaultIsAFailure) {
    // An xdg-mime that reports success and changes nothing.
    install_fake("xdg-mime");
    if (in_parent()) return;
    write_file(sys_apps() / "quillon.desktop", handler_entry("Quillon"), kReadable);
    write_file(sys_apps() / "files.desktop", handler_entry("Files"), kReadable);
    set_folder_default("files.desktop");
    // The tool's exit code is not enough: the default has to be read back, and here it still names
    // files.desktop.
    EXPECT_EQ(outcome(make_default_file_manager(true)), "the system kept its previous choice");
    EXPECT_FALSE(quillon_linux::is_default_file_manager());
}

TEST_F(DefaultManager, APathWithALineBreakWritesNothing) {
    // Stands before the split, so it runs in the parent and in the child. A tab is refused like a
    // line break.
    EXPECT_EQ(quillon_desktop_entry("/opt/a\tb").error(), "the program's path cannot be written into a desktop entry");
    if (in_parent({{"APPIMAGE", "/opt/a\nb/quillon"}})) return;
    write_file(sys_apps() / "files.desktop", handler_entry("Files"), kReadable);
    set_folder_default("files.desktop");
    EXPECT_EQ(outcome(make_default_file_manager(true)), "the program's path cannot be written into a desktop entry");
    // in_parent does not make this folder, so its absence shows that the path was refused before
    // anything was written.
    EXPECT_FALSE(fs::exists(data()));
}

// Both variables must go, since the data folder falls back to one below HOME. The configuration
// folder stays set, so the other handler is still the default and only the missing data folder can
// stop the offer.
TEST_F(DefaultManager, WithoutADataFolderNothingIsInstalledOrOffered) {
    if (in_parent({{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}})) return;
    write_file(sys_apps() / "files.desktop", handler_entry("Files"), kReadable);
    set_folder_default("files.desktop");
    EXPECT_EQ(outcome(make_default_file_manager(true)), "no home folder");
    EXPECT_FALSE(can_offer_default_manager());
}

TEST_F(DefaultManager, OfferedOnlyWhileAnotherHandlerIsTheDefault) {
    if (in_parent()) return;
    write_file(sys_apps() / "quillon.desktop", handler_entry("Quillon"), kReadable);
    write_file(sys_apps() / "files.desktop", handler_entry("Files"), kReadable);
    set_folder_default("files.desktop");
    EXPECT_TRUE(can_offer_default_manager());
    // The default changes within one process, so an answer remembered from the first call would
    // fail here.
    set_folder_default("quillon.desktop");
    EXPECT_FALSE(can_offer_default_manager());
}

TEST(QuotedProgramPath, EscapesShellSpecialCharacters) {
    // The quote, backtick, dollar sign and backslash each get a backslash; the space needs none
    // inside the quotes.
    EXPECT_EQ(quote_program_path("/a \"b\" `c` $d \\e"), "\"/a \\\"b\\\" \\`c\\` \\$d \\\\e\"");
    // The byte 0xFF is not valid UTF-8 and becomes U+FFFD, written as EF BF BD.
    EXPECT_EQ(quote_program_path("/a\xff"), "\"/a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace quillon::app::desktop

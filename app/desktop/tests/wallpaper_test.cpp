/*
 * Checks how a picture becomes a desktop or lock screen wallpaper: the copy kept in the data
 * folder, the commands built for GNOME and KDE, and the line that reports the result. The copy
 * tests work on real files under the fixture's root. The tests that apply a wallpaper install fake
 * tools and run their body in a child process with its own environment. The command and report
 * tests need no fixture, because they only compare returned values.
 */
#include "app/desktop/wallpaper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "../../../tools/tests/picture_test_support.h"
#include "support/fake_system.h"
#include "tools/picture.h"

namespace quillon::app::desktop {
namespace {

namespace fs = std::filesystem;
using quillon_linux::DesktopKind;
using quillon_linux::ProgramCall;
using quillon_linux::testing::ChildRun;
using quillon_linux::testing::FakeSystemTest;

// A file that can't be opened reads as an empty string, so a missing copy shows up as a content
// mismatch.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line of a test runs.
void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted because a directory iterator gives no fixed order. Dot files are listed too, which the
// count in the cleanup test relies on.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

class Wallpaper : public FakeSystemTest {
protected:
    // Only a path: nothing is created here, so a test that needs the folder beforehand makes it
    // itself.
    fs::path folder() const { return root / "data/Quillon/wallpaper"; }
    fs::path picture(std::string_view name, std::string_view bytes) const {
        fs::create_directories(root / "pictures");
        write(root / "pictures" / name, bytes);
        return root / "pictures" / name;
    }
    // Sets the modification time back, which lets a test fix the order of copies without sleeping.
    static void age(const fs::path& path, int seconds_ago) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
    }
};

TEST_F(Wallpaper, CopiesAreNamedByContent) {
    const std::string jpeg = tools::testing::save(tools::testing::marked_picture(), ".jpg");
    // The upper-case extension is deliberate: the name expected below ends in lower-case ".jpg".
    const fs::path jpg = picture("Beach.JPG", jpeg);
    const auto copy = prepare_wallpaper_copy(jpg, folder());
    ASSERT_TRUE(copy) << copy.error();

    // The digest comes from a separate tool rather than the program's own hashing. Its output
    // starts with the hex digits, and the first 16 of them form the copy's name.
    const auto sum = quillon_linux::run_capture("sha256sum", {jpg.native()});
    ASSERT_TRUE(sum);
    EXPECT_EQ(copy->filename(), sum->substr(0, 16) + ".jpg");
    EXPECT_EQ(read(*copy), jpeg);

    // The same picture again: the copy is reused and only touched.
    age(*copy, 3600);
    // The copy now looks an hour old, so a touch shows as a later time even where file times are
    // coarse.
    const auto before = fs::last_write_time(*copy);
    const auto again = prepare_wallpaper_copy(picture("again.jpg", jpeg), folder());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *copy);
    EXPECT_GT(fs::last_write_time(*copy), before);
    EXPECT_EQ(names_in(folder()).size(), 1u);

    // No extension: stored as PNG, bytes unchanged.
    const auto plain = prepare_wallpaper_copy(picture("noext", "raw bytes"), folder());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->extension(), ".png");
    EXPECT_EQ(read(*plain), "raw bytes");
}

TEST_F(Wallpaper, ShowableOnlyAfterConversion) {
    const auto webp = prepare_wallpaper_copy(
        picture("leaf.webp", tools::testing::save(tools::testing::marked_picture(), ".webp")), folder());
    ASSERT_TRUE(webp) << webp.error();
    EXPECT_EQ(webp->extension(), ".png");
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    // This proves the bytes were converted and not just the extension.
    EXPECT_EQ(read(*webp).substr(1, 3), "PNG");

    // The bytes are no picture at all, so the refusal can't depend on decoding them.
    const auto heic = prepare_wallpaper_copy(picture("phone.heic", "not really"), folder());
    ASSERT_FALSE(heic);
    EXPECT_EQ(heic.error(), tools::kHeicRefused);
}

TEST_F(Wallpaper, KeepsTheCopyAndTwoMostRecentOthers) {
    fs::create_directories(folder());
    write(folder() / ".partial", "being written");
    fs::path last;
    // Ages run from 100 seconds for the first copy to 96 for the last. When picture 3 is copied, 0
    // is the oldest of four and goes; when 4 is copied, 1 goes. Copies 2, 3 and 4 remain.
    for (int i = 0; i < 5; ++i) {
        const auto copy =
            prepare_wallpaper_copy(picture("p" + std::to_string(i), "picture " + std::to_string(i)), folder());
        ASSERT_TRUE(copy);
        age(*copy, 100 - i);  // older first
        last = *copy;
    }
    const auto names = names_in(folder());
    EXPECT_EQ(names.size(), 4u);  // three copies and the dot file
    EXPECT_TRUE(fs::exists(folder() / ".partial"));
    EXPECT_TRUE(fs::exists(last));
}

TEST_F(Wallpaper, AFolderThatIsALinkIsNotCleanedThrough) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // Four files are more than the three copies a cleanup keeps, so a cleanup that followed the
    // link would have to delete some of them.
    for (const char* name : {"a", "b", "c", "d"}) write(elsewhere / name, name);
    // Only the parent is made, because the link itself has to take the folder's name.
    fs::create_directories(folder().parent_path());
    fs::create_directory_symlink(elsewhere, folder());
    (void)prepare_wallpaper_copy(picture("x.png", "x"), folder());
    for (const char* name : {"a", "b", "c", "d"}) EXPECT_TRUE(fs::exists(elsewhere / name)) << name;
}

TEST_F(Wallpaper, NoHomeFolderWritesNothing) {
    if (handed_to_child(ChildRun{.env = {{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}}})) return;
    const auto folder_found = wallpaper_folder();
    ASSERT_FALSE(folder_found);
    EXPECT_EQ(folder_found.error(), "no home folder");
}

TEST(WallpaperCommands, EachDesktopItsOwnTools) {
    // The name holds a quote and one backslash, the two characters that need escaping inside a
    // quoted script string.
    const std::string uri = "file:///p/it's\\x.png";
    EXPECT_TRUE(wallpaper_commands(DesktopKind::Other, false, uri).empty());
    EXPECT_TRUE(wallpaper_commands(DesktopKind::Gnome, true, uri).empty());

    const auto gnome = wallpaper_commands(DesktopKind::Gnome, false, uri);
    ASSERT_EQ(gnome.size(), 2u);
    EXPECT_EQ(gnome[0].args, (std::vector<std::string>{"set", "org.gnome.desktop.background", "picture-uri", uri}));
    EXPECT_EQ(gnome[1].args,
              (std::vector<std::string>{"set", "org.gnome.desktop.background", "picture-uri-dark", uri}));

    const auto kde = wallpaper_commands(DesktopKind::Kde, false, uri);
    ASSERT_EQ(kde.size(), 1u);
    EXPECT_EQ(kde[0].program, "dbus-send");
    // Must be an ASSERT, since the next line indexes the sixth argument.
    ASSERT_EQ(kde[0].args.size(), 6u);
    // The picture sits in a single-quoted script string, so the quote and the backslash each gain
    // a backslash in front.
    EXPECT_NE(kde[0].args[5].find("d.writeConfig('Image', 'file:///p/it\\'s\\\\x.png'); })"), std::string::npos);

    const auto lock = wallpaper_commands(DesktopKind::Kde, true, uri);
    ASSERT_EQ(lock.size(), 1u);
    EXPECT_EQ(lock[0].program, "kwriteconfig6");
    EXPECT_EQ(lock[0].args.size(), 13u);
    // Here the address is a plain program argument, so it is passed on unescaped.
    EXPECT_EQ(lock[0].args.back(), uri);
}

TEST_F(Wallpaper, AFailingFirstCommandSkipsTheDarkKey) {
    install_fake("gsettings");
    if (handed_to_child(ChildRun{.env = {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"FAKE_EXIT_gsettings", "1"}}})) return;
    const auto applied = apply_wallpaper("/p/x.png", false);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().text, "gsettings failed");
    // GNOME has two commands, one for each key. A single recorded run shows that the second was
    // not tried after the first failed.
    EXPECT_EQ(fake_runs().size(), 1u);
}

TEST_F(Wallpaper, KdeListedFirstIsKde) {
    install_fake("dbus-send");
    // The variable is a colon-separated list, and the first entry that names a known desktop is
    // the one expected to count.
    if (handed_to_child(ChildRun{.env = {{"XDG_CURRENT_DESKTOP", "KDE:GNOME"}}})) return;
    ASSERT_TRUE(apply_wallpaper("/p/x.png", false));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "dbus-send");
}

TEST(WallpaperReport, ResultLines) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    EXPECT_EQ(wallpaper_report(catalog, "sea.jpg", false, {}, false), "sea.jpg is the desktop picture on this desktop");
    EXPECT_EQ(wallpaper_report(catalog, "sea.jpg", true, {}, false), "sea.jpg is the lock screen picture");
    const std::expected<void, std::string> heic = std::unexpected(std::string(tools::kHeicRefused));
    EXPECT_EQ(wallpaper_report(catalog, "phone.heic", false, heic, false), "Could not set phone.heic as the picture");
    // The last argument changes the text only for the lock screen; with the same error and flag,
    // the desktop picture below gets the ordinary failure line.
    EXPECT_EQ(wallpaper_report(catalog, "sea.jpg", true, heic, true),
              "Windows settings don't allow changing the lock screen");
    EXPECT_EQ(wallpaper_report(catalog, "sea.jpg", false, heic, true), "Could not set sea.jpg as the picture");
}

}  // namespace
}  // namespace quillon::app::desktop

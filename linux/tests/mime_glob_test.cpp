/*
 * Checks how globs2 files become a table from file extension to MIME type, and how guess_mime_type
 * answers from it. The first test passes an environment block straight to load_mime_globs; the
 * others go through the process environment and a table kept between calls. They must reset that
 * table before their first guess, or an older one could answer.
 */
#include <gtest/gtest.h>

#include "env_block.h"
#include "linux/mime_glob.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using testing::EnvBlock;
using testing::FakeSystemTest;

constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write;

// A data home and two system data folders under `root`, each with its globs2.
class MimeGlobs : public FakeSystemTest {
protected:
    // A second call for the same folder replaces its text, which the check of the kept table
    // relies on.
    void write_globs(std::string_view dir, std::string_view text) {
        fs::create_directories(root / dir / "mime");
        write_file(root / dir / "mime/globs2", text, kReadable);
    }

    std::vector<EnvChange> xdg_env() const {
        return {{"XDG_DATA_HOME", (root / "home-data").native()},
                {"XDG_DATA_DIRS", (root / "first").native() + ":" + (root / "second").native()}};
    }
};

TEST_F(MimeGlobs, WeightsDecideWithinAFileAndTheDataHomeOverall) {
    // For foo, weight 60 beats 40; for bar, two weights of 60 leave the earlier line in place; *.C
    // and *.c share the key c, where 70 beats 50. Whole names, README*, *~ and *.[ch] add nothing
    // to the table.
    write_globs("second",
                "# comment:x/y:*.comment\n"
                "40:x/forty:*.foo\n"
                "60:x/sixty:*.foo\n"
                "60:x/first:*.bar\n"
                "60:x/second:*.bar\n"
                "90:x/system:*.home\n"
                "80:text/x-log:*.log:cs\n"
                "50:x/upper:*.C\n"
                "70:x/lower:*.c\r\n"
                "x:x/bad-weight:*.bad\n"
                "+7:x/plus:*.plus\n"
                "8:x/plus-beaten:*.plus\n"
                "4294967296:x/huge:*.huge\n"
                "49:x/beats-huge:*.huge\n"
                "50:x/only-two-fields\n"
                "50:x/literal:Makefile\n"
                "50:x/prefix:README*\n"
                "50:x/tilde:*~\n"
                "50:x/bracket:*.[ch]\n"
                "50:x/multi:*.tar.gz\n"
                "50:x/gz:*.gz\n"
                "50:x/empty:*.\n"
                "50:x/shared:*.shared\n");
    // Weight 10 here beats weight 50 in `second`: weights count within one file, and between
    // folders the earlier one wins.
    write_globs("first", "10:x/earlier-dir:*.shared\n");
    write_globs("home-data", "10:x/home:*.home\n");
    // The byte 0xFF is not valid UTF-8 and costs the whole file, including the well-formed line
    // for *.never.
    write_globs("broken", "50:x/never:*.never\n\xFF\n");

    const std::string dirs =
        (root / "first").native() + ":" + (root / "second").native() + ":" + (root / "broken").native();
    const EnvBlock env{{"XDG_DATA_HOME", (root / "home-data").native()}, {"XDG_DATA_DIRS", dirs}};
    const MimeGlobTable table = load_mime_globs(env.view());
    // "x" and a weight above 32 bits count 50; "+7" is a weight of 7.
    const MimeGlobTable expected = {
        {"foo", "x/sixty"},    {"bar", "x/first"},      {"home", "x/home"},        {"log", "text/x-log"},
        {"c", "x/lower"},      {"bad", "x/bad-weight"}, {"plus", "x/plus-beaten"}, {"huge", "x/huge"},
        {"tar.gz", "x/multi"}, {"gz", "x/gz"},          {"", "x/empty"},           {"shared", "x/earlier-dir"},
    };
    EXPECT_EQ(table, expected);
}

TEST_F(MimeGlobs, GuessesFromTheLastExtensionOrTheFolder) {
    // guess_mime_type takes just a path, so the folders have to come from the process environment.
    if (handed_to_child({.env = xdg_env()})) return;
    write_globs("second", "50:text/plain:*.txt\n50:application/gzip:*.gz\n50:image/jpeg:*.jpg\n50:x/empty:*.\n");
    reset_mime_globs_for_testing();

    fs::create_directories(root / "photos.jpg");
    fs::create_symlink(root / "photos.jpg", root / "link.jpg");
    const std::string latin1_name = "name.t\xE9xt";
    // Backup.TAR.GZ is matched by gz alone, ignoring case. A folder, even through a link, wins
    // over its .jpg ending. The leading dot of .bashrc starts no extension, whereas "report." has
    // an empty one.
    const struct {
        fs::path path;
        std::optional<std::string> type;
    } cases[] = {
        {"missing/notes.txt", "text/plain"},
        {"/x/Backup.TAR.GZ", "application/gzip"},
        {root / "photos.jpg", "inode/directory"},
        {root / "link.jpg", "inode/directory"},
        {root / "photos.jpg/", "inode/directory"},
        {"/x/.bashrc", std::nullopt},
        {"/x/Makefile", std::nullopt},
        {"/x/report.", "x/empty"},
        {"/x/..", std::nullopt},
        {"/x/NOTES.TXT/.", "text/plain"},
        {fs::path("/x") / latin1_name, std::nullopt},
        {"/x/a.unknown", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(guess_mime_type(c.path), c.type) << c.path;

    // The table is built once; the test hook forgets it.
    write_globs("second", "50:text/x-changed:*.txt\n");
    EXPECT_EQ(guess_mime_type("notes.txt"), "text/plain");
    reset_mime_globs_for_testing();
    EXPECT_EQ(guess_mime_type("notes.txt"), "text/x-changed");
}

// No globs2 is written here, so only the file system can give an answer.
TEST_F(MimeGlobs, NoDatabaseLeavesOnlyFolders) {
    if (handed_to_child({.env = xdg_env()})) return;
    reset_mime_globs_for_testing();
    EXPECT_EQ(guess_mime_type(root / "notes.txt"), std::nullopt);
    EXPECT_EQ(guess_mime_type(root), "inode/directory");
}

}  // namespace
}  // namespace quillon_linux

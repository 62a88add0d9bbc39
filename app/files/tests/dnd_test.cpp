// The drop rule: a table of items, targets, keys and drives read through a stand-in for
// the status reads, and the same rule over real files, links and another file system.
#include "app/files/dnd.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/tests/test_support.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;

uikit::Modifiers keys(bool alt, bool super) {
    uikit::Modifiers held;
    held.alt = alt;
    held.platform = super;
    return held;
}

const char* name_of(DropChoice choice) {
    switch (choice) {
        case DropChoice::refuse:
            return "refuse";
        case DropChoice::nothing:
            return "nothing";
        case DropChoice::copy:
            return "copy";
        case DropChoice::move:
            return "move";
        case DropChoice::duplicate:
            return "duplicate";
    }
    return "?";
}

TEST(DropChoice, FollowsTheRefusalTheItemsOwnFolderTheKeysAndTheDrives) {
    // Drive 1 holds /w and /v, drive 2 holds /usb; /gone cannot be read.
    const std::map<std::string, dev_t> drives = {
        {"/w", 1},     {"/w/A", 1},       {"/w/A/sub", 1}, {"/w/AB", 1},    {"/w/x", 1},
        {"/w/x/a", 1}, {"/w/y/b", 1},     {"/w/f.txt", 1}, {"/w/g.txt", 1}, {"/v", 1},
        {"/usb", 2},   {"/usb/f.txt", 2}, {"/usb/d", 2},
    };
    const DeviceOf device_of = [&](const stdfs::path& p) -> std::optional<dev_t> {
        const auto found = drives.find(p.native());
        if (found == drives.end()) return std::nullopt;
        return found->second;
    };
    struct Case {
        std::vector<stdfs::path> items;
        stdfs::path target;
        bool alt;
        bool super;
        DropChoice choice;
    };
    const std::vector<Case> cases = {
        // A folder onto itself or below itself: refused, whatever the keys.
        {{"/w/A"}, "/w/A", false, false, DropChoice::refuse},
        {{"/w/A"}, "/w/A", true, true, DropChoice::refuse},
        {{"/w/A"}, "/w/A/sub", false, false, DropChoice::refuse},
        {{"/w/A"}, "/w/A/sub", true, false, DropChoice::refuse},
        {{"/w/A"}, "/w/A/sub", false, true, DropChoice::refuse},
        {{"/w/f.txt", "/w/A"}, "/w/A/sub", true, false, DropChoice::refuse},
        // By whole names: "AB" is not inside "A".
        {{"/w/A"}, "/w/AB", false, false, DropChoice::move},
        // Onto its own folder: nothing without keys or with Super, a duplicate with Alt.
        {{"/w/A"}, "/w", false, false, DropChoice::nothing},
        {{"/w/A"}, "/w/", false, false, DropChoice::nothing},
        {{"/w/A"}, "/w", false, true, DropChoice::nothing},
        {{"/w/A"}, "/w", true, false, DropChoice::duplicate},
        {{"/w/A", "/w/f.txt"}, "/w", true, true, DropChoice::duplicate},
        // From two folders into the parent of one of them: a transfer.
        {{"/w/x/a", "/w/y/b"}, "/w/x", false, false, DropChoice::move},
        // The same drive moves, Alt copies; another drive copies, Super moves.
        {{"/w/f.txt"}, "/v", false, false, DropChoice::move},
        {{"/w/f.txt"}, "/v", true, false, DropChoice::copy},
        {{"/usb/f.txt"}, "/v", false, false, DropChoice::copy},
        {{"/usb/f.txt"}, "/v", false, true, DropChoice::move},
        // Both keys: Super wins outside the items' own folder.
        {{"/w/f.txt"}, "/v", true, true, DropChoice::move},
        {{"/usb/f.txt"}, "/v", true, true, DropChoice::move},
        // Only the first item's drive counts.
        {{"/w/f.txt", "/usb/f.txt", "/usb/d"}, "/v", false, false, DropChoice::move},
        {{"/usb/f.txt", "/w/f.txt"}, "/v", false, false, DropChoice::copy},
        // A status that cannot be read copies.
        {{"/gone/f.txt"}, "/v", false, false, DropChoice::copy},
        {{"/w/f.txt"}, "/gone", false, false, DropChoice::copy},
        {{}, "/v", true, false, DropChoice::nothing},
    };
    for (const Case& c : cases) {
        std::string items;
        for (const stdfs::path& item : c.items) items += item.string() + " ";
        SCOPED_TRACE(items + "-> " + c.target.string() + (c.alt ? " alt" : "") + (c.super ? " super" : ""));
        EXPECT_STREQ(name_of(drop_choice(c.items, c.target, keys(c.alt, c.super), device_of)), name_of(c.choice));
    }
}

TEST(DropChoice, ReadsTheDrivesOfRealFilesAndOfALinkItself) {
    app::testing::TempDir dir;
    app::testing::write_file(dir.path() / "src" / "f.txt", "f");
    stdfs::create_directories(dir.path() / "dst");
    // A link to a folder of another file system: the link itself lies here.
    stdfs::create_directory_symlink("/proc", dir.path() / "elsewhere");
    struct stat here {
    }, there{};
    ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
    ASSERT_EQ(::stat("/proc", &there), 0);
    ASSERT_NE(here.st_dev, there.st_dev) << "the link's folder must lie on another file system";

    const stdfs::path item = dir.path() / "src" / "f.txt";
    EXPECT_EQ(drop_choice({item}, dir.path() / "dst", {}), DropChoice::move);
    EXPECT_EQ(drop_choice({item}, dir.path() / "elsewhere", {}), DropChoice::move) << "the link's own drive";
    EXPECT_EQ(drop_choice({item}, "/proc", {}), DropChoice::copy);
    EXPECT_EQ(drop_choice({dir.path() / "src" / "gone.txt"}, dir.path() / "dst", {}), DropChoice::copy);
}

}  // namespace
}  // namespace quillon::app::files

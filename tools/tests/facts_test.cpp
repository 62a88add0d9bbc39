/*
 * Exercises metadata_facts on an in-memory map, and folder_children and child_kind on real entries
 * in a temporary folder. The listing test goes through children_of, which opens the folder and
 * sorts the result, while the lookup test hands child_kind entries built by hand.
 */
#include "tools/facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::tools {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::TempDir;
using fs::testing::write_file;

TEST(MetadataFacts, TheListsOrderTrimmedValuesAndNoBlankOnes) {
    const std::map<InfoField, std::string> values{
        {InfoField::date_taken, "2024:05:01 10:00:00"},
        {InfoField::artist, " \t\u00a0 "},  // white space only, a no-break space among it
        {InfoField::copyright, "  Ann\u2003"},
        {InfoField::title, "not a picture field"},
    };
    const InfoField picture[] = {InfoField::description, InfoField::copyright, InfoField::artist,
                                 InfoField::date_taken};
    EXPECT_EQ(metadata_facts(picture, values),
              (std::vector<InfoFact>{{"copyright", "Ann"}, {"date_taken", "2024:05:01 10:00:00"}}));
    EXPECT_EQ(metadata_facts(fields_of_kind(InfoKind::Office), values),
              (std::vector<InfoFact>{{"title", "not a picture field"}}));
}

std::vector<FolderChild> children_of(const stdfs::path& folder) {
    std::vector<FolderChild> out =
        folder_children(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    // Directory listings come in no fixed order, so sorting is what makes an exact comparison
    // possible. The order is by byte, which puts Photos ahead of dangling.
    std::ranges::sort(out, {}, &FolderChild::name);
    return out;
}

TEST(FolderChildren, VisibleNamesWithTheirOwnKindsLinksNotFollowed) {
    TempDir dir;
    write_file(dir / "notes.txt", "n");
    write_file(dir / ".hidden", "h");
    write_file(dir / ".config" / "x", "x");
    stdfs::create_directory(dir / "Photos");
    stdfs::create_directory_symlink(dir / "Photos", dir / "to-photos");
    stdfs::create_symlink(dir / "gone", dir / "dangling");
    ::mkfifo((dir / "pipe").c_str(), 0600);
    // A FIFO has no kind of its own here and counts as a file; both names with a leading dot are
    // left out.
    EXPECT_EQ(children_of(dir.path()), (std::vector<FolderChild>{{"Photos", EntryKind::directory},
                                                                 {"dangling", EntryKind::symlink},
                                                                 {"notes.txt", EntryKind::file},
                                                                 {"pipe", EntryKind::file},
                                                                 {"to-photos", EntryKind::symlink}}));
    EXPECT_TRUE(folder_children(UniqueFd()).empty());
}

TEST(FolderChildren, WithoutATypeFromTheListingTheEntryIsLookedUpAndAVanishedOneIsAFile) {
    TempDir dir;
    stdfs::create_directory(dir / "Photos");
    stdfs::create_directory_symlink(dir / "Photos", dir / "to-photos");
    write_file(dir / "notes.txt", "n");
    const UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct Case {
        const char* name;
        EntryKind kind;
    };
    // EntryType::Unknown forces the lookup in the open folder. It must not follow links, or
    // to-photos would come back as a directory, and a failed lookup falls back to file.
    for (const Case& c : {Case{"Photos", EntryKind::directory}, Case{"to-photos", EntryKind::symlink},
                          Case{"notes.txt", EntryKind::file}, Case{"removed meanwhile", EntryKind::file}})
        EXPECT_EQ(child_kind(folder.get(), fs::DirEntry{c.name, fs::EntryType::Unknown, 0}), c.kind) << c.name;
}

}  // namespace
}  // namespace quillon::tools

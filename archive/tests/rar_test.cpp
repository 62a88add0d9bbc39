/*
 * Builds small RAR archives in memory, writes them to a temporary directory and checks what
 * extract_archive leaves on disk and reports. Tests on the RarExtract fixture run once for each
 * Version, which `build` uses to pick the RAR 4 or RAR 5 writer, so both formats must give the
 * same results. Volume naming is tested apart from that, since it needs no real archive contents.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extract.h"
#include "archive/rar.h"
#include "archive/tests/archive_test_support.h"
#include "archive/tests/rar_test_support.h"

namespace quillon::archive {
namespace {

using testing::build_rar4;
using testing::build_rar5;
using testing::RarKind;
using testing::RarMember;
using testing::RarVolume;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

enum class Version { Rar4, Rar5 };

std::string build(Version version, const std::vector<RarMember>& members, RarVolume volume = {}) {
    return version == Version::Rar4 ? build_rar4(members, volume) : build_rar5(members, volume);
}

// Lists everything below the folder as relative paths. They are sorted because directory iteration
// has no fixed order; an empty result proves that nothing was left behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).native());
    std::sort(names.begin(), names.end());
    return names;
}

class RarExtract : public ::testing::TestWithParam<Version> {
protected:
    // RAR 4 stores DOS times, which the reader takes as local time.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    std::filesystem::path archive(std::string_view name, const std::vector<RarMember>& members, RarVolume volume = {}) {
        write_file(src_ / name, build(GetParam(), members, volume));
        return src_ / name;
    }

    std::expected<ExtractOutcome, ArchiveError> extract(const std::filesystem::path& path) {
        return extract_archive(path, dest_.path(), {}, progress_, cancel_);
    }

    TempDir src_;
    TempDir dest_;
    ExtractProgress progress_;
    std::atomic<bool> cancel_{false};
};

TEST_P(RarExtract, FilesFoldersTimesAndModesWithLinksLeftOut) {
    // DOS times advance in steps of two seconds, so the times given here are even; an odd one
    // could not be held by the DOS time alone.
    const auto path =
        archive("Box.rar", {{.name = "docs", .data = {}, .kind = RarKind::Folder, .mode = 0750, .mtime = 1'600'000'000},
                            {.name = "docs/a.txt", .data = "alpha\n", .mode = 0100600, .mtime = 1'650'000'000},
                            {.name = "run.sh", .data = "#!/bin/sh\n", .mode = 0100755},
                            {.name = "l", .data = "run.sh", .kind = RarKind::Link}});
    auto outcome = extract(path);
    ASSERT_TRUE(outcome) << outcome.error().message();
    // Several top-level entries go into a folder named after the archive. The single file in
    // VolumeSets lands directly in the destination instead.
    const auto root = dest_.path() / "Box";
    EXPECT_EQ(outcome->path, root);
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"docs", "docs/a.txt", "run.sh"}));
    EXPECT_EQ(read_file(root / "docs/a.txt"), "alpha\n");
    EXPECT_EQ(read_file(root / "run.sh"), "#!/bin/sh\n");
    EXPECT_EQ(outcome->skipped, (std::vector<SkippedItem>{{"l", "links in RAR archives aren't extracted"}}));
    // The folder and the two files count as items, the link does not. The bytes are 6 for a.txt
    // and 10 for run.sh; the link's target adds nothing.
    EXPECT_EQ(outcome->items, 3u);
    EXPECT_EQ(progress_.bytes_done.load(), 16u);

    struct stat st {};
    ASSERT_EQ(::stat((root / "docs/a.txt").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_mtime, 1'650'000'000);
    ASSERT_EQ(::stat((root / "run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((root / "docs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    // Creating a.txt inside docs updates the folder's own time, so this holds only if folder times
    // are set after their contents are written.
    EXPECT_EQ(st.st_mtime, 1'600'000'000);
}

TEST_P(RarExtract, VolumeSets) {
    const std::string film(3000, 'f');
    // The first volume carries 1000 bytes and the second 2000, while both state the full 3000.
    // Volume numbers start at 0 although the file names start at part1.
    const RarMember head{.name = "Film.mkv", .data = film.substr(0, 1000), .split_after = true, .full_size = 3000};
    const RarMember tail{.name = "Film.mkv", .data = film.substr(1000), .split_before = true, .full_size = 3000};
    const auto first = archive("Film.part1.rar", {head}, {.volume_set = true, .number = 0, .more_follow = true});

    auto missing = extract(first);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ArchiveErrorKind::Io);
    EXPECT_EQ(missing.error().message(), "Could not open next volume");
    // The first 1000 bytes were available, but no partial file may remain.
    EXPECT_EQ(names_in(dest_.path()), std::vector<std::string>{});

    archive("Film.part2.rar", {tail}, {.volume_set = true, .number = 1, .more_follow = false});
    // The same first path now succeeds, since the second volume lies beside it under the next
    // name.
    auto whole = extract(first);
    ASSERT_TRUE(whole) << whole.error().message();
    EXPECT_EQ(read_file(dest_.path() / "Film.mkv"), film);
}

TEST_P(RarExtract, RefusalsComeBeforeAnythingIsWritten) {
    struct Case {
        std::vector<RarMember> members;
        ArchiveErrorKind kind;
        std::string message;
    };
    // The offending member comes second each time, so an extractor that checked members only as it
    // reached them could already have written a.txt.
    const std::vector<Case> cases{
        {{{.name = "a.txt", .data = "a"}, {.name = "secret.txt", .data = "xxxx", .encrypted = true}},
         ArchiveErrorKind::Unsupported,
         "Not supported: encrypted RAR archives"},
        {{{.name = "a.txt", .data = "a"}, {.name = "../x", .data = "evil"}},
         ArchiveErrorKind::OutsideDestination,
         "The archive tries to write outside the destination: ../x"},
    };
    for (const auto& c : cases) {
        auto outcome = extract(archive("bad.rar", c.members));
        ASSERT_FALSE(outcome) << c.message;
        EXPECT_EQ(outcome.error().kind, c.kind);
        EXPECT_EQ(outcome.error().message(), c.message);
        EXPECT_EQ(names_in(dest_.path()), std::vector<std::string>{});
    }
}

TEST_P(RarExtract, NotARarArchive) {
    // The explicit length of 8 keeps the signature's final zero byte, at which a plain C string
    // would end. These bytes don't depend on the version, and either of two error kinds is
    // accepted below.
    write_file(src_ / "fake.rar", std::string("Rar!\x1A\x07\x01\x00", 8) + "garbage that is no header at all");
    auto outcome = extract(src_ / "fake.rar");
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().kind == ArchiveErrorKind::Damaged ||
                outcome.error().kind == ArchiveErrorKind::NotAnArchive)
        << outcome.error().message();
}

TEST(RarVolumeSet, NamesThatFollowEachOther) {
    TempDir dir;
    // Each file holds just "x", so the sets must come from the names and the flag. Part 04 is
    // absent, which ends the set at part 03 even though part 05 exists.
    for (const char* name : {"Film.part01.rar", "Film.part02.rar", "Film.part03.rar", "Film.part05.rar", "old.rar",
                             "old.r00", "old.r01", "one.rar"})
        write_file(dir / name, "x");
    const auto names = [](const std::vector<std::filesystem::path>& paths) {
        std::vector<std::string> out;
        for (const auto& path : paths) out.push_back(path.filename().native());
        return out;
    };
    EXPECT_EQ(names(rar_volume_set(dir / "Film.part01.rar", true)),
              (std::vector<std::string>{"Film.part01.rar", "Film.part02.rar", "Film.part03.rar"}));
    EXPECT_EQ(names(rar_volume_set(dir / "old.rar", true)),
              (std::vector<std::string>{"old.rar", "old.r00", "old.r01"}));
    // With false, the given file stands alone even though old.r00 lies beside it; with true, a
    // file without followers also gives a set of one.
    EXPECT_EQ(names(rar_volume_set(dir / "old.rar", false)), (std::vector<std::string>{"old.rar"}));
    EXPECT_EQ(names(rar_volume_set(dir / "one.rar", true)), (std::vector<std::string>{"one.rar"}));
}

// The lambda supplies readable suffixes for the test names, which may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, RarExtract, ::testing::Values(Version::Rar4, Version::Rar5),
                         [](const auto& info) { return info.param == Version::Rar4 ? "Rar4" : "Rar5"; });

}  // namespace
}  // namespace quillon::archive

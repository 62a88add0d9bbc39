/*
 * Checks archive creation from the chosen items to the placed file, mostly by calling make_archive
 * into a fresh folder and comparing the result with the names left there. The listing includes
 * hidden names, so an empty one also proves that no partial file stayed behind. Hooks set with
 * set_compress_seams act in the middle of a run: after a read they cancel, create a rival file or
 * list the folder, and before placing they take the target name or note that the moment has come.
 * The sync test also swaps the fsync entry of the system-call table, and shares its record through
 * two globals.
 */
#include "archive/compress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/staging.h"
#include "archive/tests/compress_test_support.h"
#include "archive/zip.h"
#include "fs/system_calls.h"

namespace quillon::archive {
namespace {

using testing::make_archive;
using testing::names_in;
using testing::read_file;
using testing::run_program;
using testing::SeamsReset;
using testing::TempDir;
using testing::tree_of;
using testing::write_file;

TEST(CreateArchive, NamesTheArchiveAfterTheTypedNameWithOneSuffix) {
    struct Case {
        std::string name;
        ArchiveFormat format;
        std::string expected;
    };
    // A suffix is recognised in any letter case, but only when it belongs to the requested format:
    // "Report.TAR.GZ" loses its suffix and gets ".tar.gz", while "Photos.zip" made as TarGz keeps
    // ".zip" as part of the name. ".tar.zst" leaves nothing in front of the suffix, so the default
    // name steps in.
    const std::vector<Case> cases = {
        {"Report.TAR.GZ", ArchiveFormat::TarGz, "Report.tar.gz"},
        {"Photos.zip", ArchiveFormat::TarGz, "Photos.zip.tar.gz"},
        {"Photos", ArchiveFormat::Zip, "Photos.zip"},
        {"Photos.ZIP", ArchiveFormat::Zip, "Photos.zip"},
        {".tar.zst", ArchiveFormat::TarZst, "Archive.tar.zst"},
        {"notes.txt", ArchiveFormat::Gz, "notes.txt.gz"},
    };
    TempDir src;
    write_file(src / "a.txt", "alpha");
    for (const auto& c : cases) {
        // Two cases both end as "Photos.zip", so each needs its own destination to avoid a
        // numbered name.
        TempDir dest;
        const auto made = make_archive({src / "a.txt"}, dest.path(), c.name, c.format);
        ASSERT_TRUE(made.result) << c.name << ": " << made.result.error().message();
        EXPECT_EQ(*made.result, dest / c.expected) << c.name;
        EXPECT_EQ(names_in(dest.path()), std::vector<std::string>{c.expected}) << c.name;
    }

    // An empty name is "Archive"; an existing archive is never replaced.
    TempDir dest;
    const auto first = make_archive({src / "a.txt"}, dest.path(), "", ArchiveFormat::TarGz);
    const auto second = make_archive({src / "a.txt"}, dest.path(), "", ArchiveFormat::TarGz);
    ASSERT_TRUE(first.result && second.result);
    EXPECT_EQ(*first.result, dest / "Archive.tar.gz");
    // The number goes before the whole double suffix, not between ".tar" and ".gz".
    EXPECT_EQ(*second.result, dest / "Archive 2.tar.gz");
}

TEST(CreateArchive, RefusesWhatItCannotMakeAndLeavesNothing) {
    TempDir src;
    write_file(src / "one.txt", "1");
    write_file(src / "two.txt", "2");
    std::filesystem::create_directory(src / "folder");
    struct Case {
        std::vector<std::filesystem::path> items;
        ArchiveFormat format;
        std::optional<std::string> password;
        std::string name;
        std::string message;
    };
    // Each row breaks one rule, and its message is compared in full. An empty optional means no
    // password was given. The folder rows show that a single item is not enough for .gz or .zst:
    // it has to be a file.
    const std::vector<Case> cases = {
        {{src / "one.txt"}, ArchiveFormat::Rar, {}, "x", "Not supported: creating RAR archives"},
        {{src / "one.txt"}, ArchiveFormat::TarXz, "secret", "x", "Not supported: passwords on .tar.xz archives"},
        {{src / "one.txt"}, ArchiveFormat::TarGz, "secret", "x", "Not supported: passwords on .tar.gz archives"},
        {{}, ArchiveFormat::Zip, {}, "x", "Not supported: an empty selection"},
        {{"/"}, ArchiveFormat::Zip, {}, "x", "Not supported: compressing /"},
        {{src / "one.txt", src / "two.txt"}, ArchiveFormat::Gz, {}, "x", "Not supported: .gz holds exactly one file"},
        {{src / "folder"}, ArchiveFormat::Gz, {}, "x", "Not supported: .gz holds exactly one file"},
        {{src / "folder"}, ArchiveFormat::Zst, {}, "x", "Not supported: .zst holds exactly one file"},
        {{src / "one.txt"}, ArchiveFormat::Zip, {}, "../x", "The archive tries to write outside the destination: ../x"},
        {{src / "missing"}, ArchiveFormat::Zip, {}, "x", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        TempDir dest;
        const auto made = make_archive(c.items, dest.path(), c.name, c.format, CompressLevel::Normal, c.password);
        ASSERT_FALSE(made.result) << c.message;
        EXPECT_EQ(made.result.error().message(), c.message);
        // A refusal must leave neither an archive nor a hidden partial file.
        EXPECT_TRUE(names_in(dest.path()).empty()) << c.message;
    }
    EXPECT_EQ(names_in(src.path()), (std::vector<std::string>{"folder", "one.txt", "two.txt"}));

    // An empty password is no password.
    TempDir dest;
    // TarXz refuses real passwords in the table above, so success here can only mean that the
    // empty one was ignored.
    const auto made = make_archive({src / "one.txt"}, dest.path(), "x", ArchiveFormat::TarXz, CompressLevel::Fast, "");
    ASSERT_TRUE(made.result) << made.result.error().message();
    EXPECT_EQ(*made.result, dest / "x.tar.xz");
}

TEST(CollectEntries, FoldersFirstChildrenInByteOrderLinksAsLinksPipesLeftOut) {
    TempDir src;
    const auto top = src / "top";
    write_file(top / "a", "a");
    write_file(top / "ab", "ab");
    write_file(top / "B", "B");
    write_file(top / "sub/inner.txt", "inner");
    ASSERT_EQ(::symlink("sub", (top / "link").c_str()), 0);
    // Nothing writes to this pipe, so opening it for reading in the ordinary way would block. The
    // walk has to recognise it by type and skip it.
    ASSERT_EQ(::mkfifo((top / "pipe").c_str(), 0644), 0);
    // The mode carries the set-user-ID bit, so the 0755 expected below shows that only the
    // ordinary permission bits are kept.
    ASSERT_EQ(::chmod((top / "a").c_str(), 04755), 0);

    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(collect_entries(top, "top", entries));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // Byte order puts "B" (0x42) before "a" (0x61), and "a" before the longer "ab". The checks
    // below index into this order: 0 is the top folder, 2 is "top/a" and 4 is the link.
    EXPECT_EQ(names, (std::vector<std::string>{"top", "top/B", "top/a", "top/ab", "top/link", "top/sub",
                                               "top/sub/inner.txt"}));
    EXPECT_EQ(entries[0].kind, ArchiveEntryKind::Folder);
    EXPECT_EQ(entries[2].kind, ArchiveEntryKind::File);
    EXPECT_EQ(entries[2].size, 1u);
    EXPECT_EQ(entries[2].permissions, 0755u) << "set-id bits are dropped";
    EXPECT_EQ(entries[4].kind, ArchiveEntryKind::Symlink);
    EXPECT_EQ(entries[4].target, "sub");
    ASSERT_TRUE(entries[4].modified);

    // A link chosen itself is stored as a link, not walked.
    std::vector<ArchiveEntry> link_only;
    // The link points to a folder with a file in it, so following it would give more than one
    // entry.
    ASSERT_TRUE(collect_entries(top / "link", "link", link_only));
    ASSERT_EQ(link_only.size(), 1u);
    EXPECT_EQ(link_only[0].kind, ArchiveEntryKind::Symlink);
}

TEST(CreateArchive, EmptyFolderAndTwoItemsOfOneName) {
    TempDir src;
    std::filesystem::create_directories(src / "empty");
    write_file(src / "x/same.txt", "first");
    write_file(src / "y/same.txt", "second!");
    TempDir dest;
    const auto empty = make_archive({src / "empty"}, dest.path(), "e", ArchiveFormat::Tar);
    ASSERT_TRUE(empty.result) << empty.result.error().message();
    // A folder adds no bytes to the total but still counts as one finished item.
    EXPECT_EQ(empty.bytes_total, 0u);
    EXPECT_EQ(empty.items_done, 1u);
    const auto records = testing::tar_records(read_file(*empty.result));
    ASSERT_EQ(records.size(), 1u);
    // The tar record carries a trailing slash, which the names from collect_entries do not have.
    EXPECT_EQ(records[0].name, "empty/");
    EXPECT_EQ(records[0].type, '5');

    const auto twice = make_archive({src / "x/same.txt", src / "y/same.txt"}, dest.path(), "t", ArchiveFormat::Zip);
    ASSERT_TRUE(twice.result) << twice.result.error().message();
    auto zip = ZipArchive::open(*twice.result);
    ASSERT_TRUE(zip);
    // Both items bear the same file name, and ZIP permits repeated names. Neither may be dropped,
    // merged or renamed.
    ASSERT_EQ(zip->size(), 2u);
    EXPECT_EQ(zip->member(0).name, "same.txt");
    EXPECT_EQ(zip->member(1).name, "same.txt");
}

TEST(CreateArchive, ProgressCountsBytesAndEveryEntry) {
    TempDir src;
    // The 17 extra bytes keep the file from ending on a MiB boundary, so a short last read has to
    // be counted too.
    write_file(src / "tree/one.bin", std::string(3 * 1024 * 1024 + 17, 'x'));
    write_file(src / "tree/two.txt", "two");
    std::filesystem::create_directories(src / "tree/empty");
    ASSERT_EQ(::symlink("two.txt", (src / "tree/link").c_str()), 0);
    for (const auto format : {ArchiveFormat::Zip, ArchiveFormat::TarZst}) {
        TempDir dest;
        const auto made = make_archive({src / "tree"}, dest.path(), "p", format);
        ASSERT_TRUE(made.result) << made.result.error().message();
        // 3,145,728 + 17 + 3 = 3,145,748 bytes. Only file contents count; the link's target text
        // and the folders add nothing.
        EXPECT_EQ(made.bytes_total, 3u * 1024 * 1024 + 17 + 3);
        EXPECT_EQ(made.bytes_done, made.bytes_total);
        EXPECT_EQ(made.items_done, 5u) << "tree, empty, link, one.bin, two.txt";
    }
}

TEST(CreateArchive, StopDuringALargeFileLeavesNothingBehind) {
    SeamsReset reset;
    TempDir src;
    write_file(src / "big.bin", std::string(4 * 1024 * 1024, 'b'));
    for (const auto format : {ArchiveFormat::Zip, ArchiveFormat::TarXz, ArchiveFormat::Zst}) {
        TempDir dest;
        // Declared inside the loop so that each format starts with the flag down, after the
        // previous round raised it.
        std::atomic<bool> cancel{false};
        // The flag goes up after the first read, in the middle of the only file, so the stop has
        // to be noticed between reads and not just between entries.
        set_compress_seams({.after_read = [&](const std::filesystem::path&, std::uint64_t) { cancel = true; }});
        const auto made =
            make_archive({src / "big.bin"}, dest.path(), "big", format, CompressLevel::Fast, std::nullopt, &cancel);
        ASSERT_FALSE(made.result);
        EXPECT_EQ(made.result.error().kind, ArchiveErrorKind::Cancelled);
        EXPECT_TRUE(names_in(dest.path()).empty());
        // Less than the total must have been counted; equality would mean the file was read to its
        // end despite the stop.
        EXPECT_LT(made.bytes_done, made.bytes_total);
    }
}

TEST(CreateArchive, AnItemThatTakesTheNameMeanwhileIsKept) {
    SeamsReset reset;
    TempDir src;
    write_file(src / "big.bin", std::string(2 * 1024 * 1024, 'b'));
    TempDir dest;
    // During the writing...
    set_compress_seams({.after_read = [&](const std::filesystem::path&, std::uint64_t read) {
        // The name is free when the run starts and is taken once 1 MiB of the 2 MiB has been read,
        // so a name chosen at the start would no longer do at the end.
        if (read == 1024 * 1024) write_file(dest / "Archive.tar", "theirs");
    }});
    const auto during = make_archive({src / "big.bin"}, dest.path(), "", ArchiveFormat::Tar);
    ASSERT_TRUE(during.result) << during.result.error().message();
    EXPECT_EQ(*during.result, dest / "Archive 2.tar");
    EXPECT_EQ(read_file(dest / "Archive.tar"), "theirs");

    // ...and between the choice of the free name and the rename.
    bool taken = false;
    set_compress_seams({.before_placing = [&](const std::filesystem::path& target) {
        // The hook strikes once. Without the flag it would also take the name picked on the next
        // attempt.
        if (taken) return;
        taken = true;
        write_file(target, "late");
    }});
    const auto racing = make_archive({src / "big.bin"}, dest.path(), "", ArchiveFormat::Tar);
    ASSERT_TRUE(racing.result) << racing.result.error().message();
    // "Archive.tar" and "Archive 2.tar" exist by now, so 3 is chosen first. The hook fills it just
    // before the rename, which must then fail without replacing it, and the next try lands on 4.
    EXPECT_EQ(read_file(dest / "Archive 3.tar"), "late");
    EXPECT_EQ(*racing.result, dest / "Archive 4.tar");
    // The plain name sorts last because a space (0x20) comes before a dot (0x2E).
    EXPECT_EQ(names_in(dest.path()),
              (std::vector<std::string>{"Archive 2.tar", "Archive 3.tar", "Archive 4.tar", "Archive.tar"}));
}

TEST(CreateArchive, WritesUnderAHiddenPartialNameAndSweepsOldOnes) {
    SeamsReset reset;
    TempDir src;
    write_file(src / "big.bin", std::string(1024 * 1024 + 1, 'b'));
    TempDir dest;
    // The leftover follows the partial naming pattern: a dot, the archive name, the marker, a
    // process number and a time.
    const std::string stale = ".old.zip.quillon-partial-1-1";
    write_file(dest / stale, "left by a crash");
    testing::set_mtime(dest / stale, 1'000'000'000);
    // The fixed clock stands 200,000 seconds, about 55 hours, after the leftover's modification
    // time, which makes it old enough to be swept. The 5 nanoseconds show that the name uses the
    // full resolution.
    set_partial_clock([] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'000'200'000) + std::chrono::nanoseconds(5));
    });
    std::vector<std::string> seen;
    set_compress_seams({.after_read = [&](const std::filesystem::path&, std::uint64_t) {
        // Only the first read is recorded. The stale file must be gone from the list by then, so
        // the sweep comes before the data is written.
        if (seen.empty()) seen = names_in(dest.path());
    }});
    const auto made = make_archive({src / "big.bin"}, dest.path(), "big", ArchiveFormat::Tar);
    // Done before the ASSERT, which returns from the test on failure and would skip this call.
    set_partial_clock({});
    ASSERT_TRUE(made.result) << made.result.error().message();
    // The time part is nanoseconds since 1970: 1,000,200,000 seconds followed by nine digits for
    // the 5 nanoseconds.
    EXPECT_EQ(seen, std::vector<std::string>{".big.tar.quillon-partial-" + std::to_string(::getpid()) +
                                             "-1000200000000000005"});
    EXPECT_EQ(names_in(dest.path()), std::vector<std::string>{"big.tar"});
}

// What each sync through the system-call table saw: the synced item, its size and
// whether the archive had been given its final name by then.
struct ArchiveSync {
    std::string path;
    // Stays 0 for anything but a regular file, since a folder's own size says nothing about the
    // archive.
    off_t size = 0;
    bool placed = false;
};
// These are globals because the system-call table takes a plain function pointer, which cannot
// capture a test's local variables. The test resets both for each format.
std::vector<ArchiveSync> archive_syncs;
bool archive_placed = false;

// Takes the place of fsync in the table, notes what was synced and then performs the real sync, so
// callers still get its true result.
int recording_sync(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t got = ::readlink(link.c_str(), target, sizeof target);
    struct stat st {};
    ::fstat(fd, &st);
    // readlink adds no closing NUL, so the path is cut to the returned length. A failed call gives
    // an empty path, which no expectation below matches.
    archive_syncs.push_back({std::string(target, got < 0 ? 0 : static_cast<std::size_t>(got)),
                             S_ISREG(st.st_mode) ? st.st_size : 0, archive_placed});
    return ::fsync(fd);
}

TEST(CreateArchive, SyncsTheArchiveBeforeItsRenameAndItsFolderAfter) {
    SeamsReset reset;
    TempDir src;
    write_file(src / "a.txt", std::string(300'000, 'a'));
    fs::ScopedSystemCall recorded(&fs::SystemCalls::fsync, &recording_sync);
    // The hook runs just before the archive is placed, so the flag separates syncs made before
    // that moment from those made after it.
    set_compress_seams({.before_placing = [](const std::filesystem::path&) { archive_placed = true; }});
    for (const ArchiveFormat format :
         {ArchiveFormat::Zip, ArchiveFormat::SevenZ, ArchiveFormat::TarGz, ArchiveFormat::Gz}) {
        SCOPED_TRACE(std::string(format_extension(format)));
        TempDir dest;
        // Paths read from /proc are fully resolved, so the expected folder is resolved too; a link
        // in the temporary path would otherwise break the comparison.
        const std::string folder = std::filesystem::canonical(dest.path()).native();
        archive_syncs.clear();
        archive_placed = false;
        const auto made = make_archive({src / "a.txt"}, dest.path(), "a", format);
        ASSERT_TRUE(made.result) << made.result.error().message();
        // Exactly two syncs are expected, the file and then its folder. The second makes the new
        // name durable, which syncing the file alone does not promise.
        ASSERT_EQ(archive_syncs.size(), 2u);
        EXPECT_TRUE(archive_syncs[0].path.starts_with(folder + "/.a." + std::string(format_extension(format)) +
                                                      std::string(kPartialMarker)))
            << archive_syncs[0].path;
        // Equal sizes show that nothing was appended after the sync, such as a closing directory
        // or trailer still held in a buffer.
        EXPECT_EQ(archive_syncs[0].size, static_cast<off_t>(std::filesystem::file_size(*made.result)))
            << "the whole archive";
        EXPECT_FALSE(archive_syncs[0].placed) << "synced before the rename";
        EXPECT_EQ(archive_syncs[1].path, folder);
        EXPECT_TRUE(archive_syncs[1].placed) << "the folder after it";
    }

    // A sync that fails is the archive's failure: nothing is left under any name.
    fs::ScopedSystemCall failing(
        &fs::SystemCalls::fsync, +[](int) {
            // errno is set as a real failing fsync would set it, and the error must come back as
            // kind Io. The plus sign before the lambda turns it into the plain function pointer
            // the table needs.
            errno = EIO;
            return -1;
        });
    TempDir dest;
    const auto made = make_archive({src / "a.txt"}, dest.path(), "a", ArchiveFormat::Zip);
    ASSERT_FALSE(made.result);
    EXPECT_EQ(made.result.error().kind, ArchiveErrorKind::Io);
    EXPECT_TRUE(names_in(dest.path()).empty());
}

TEST(CreateArchive, NamesThatAreNotUtf8KeepTheirBytes) {
    TempDir src;
    // A lone 0xE9 or 0xE8 at the end of a name is not valid UTF-8, while 0xC3 0xA9 is. The three
    // names therefore look alike to a reader but differ in bytes.
    write_file(src / "folder/caf\xE9", "latin-1 e acute");
    write_file(src / "folder/caf\xE8", "latin-1 e grave");
    write_file(src / "folder/caf\xC3\xA9", "utf-8 e acute");
    TempDir dest;
    const auto tar = make_archive({src / "folder"}, dest.path(), "n", ArchiveFormat::TarGz);
    ASSERT_TRUE(tar.result) << tar.result.error().message();
    // bsdtar lists the bytes that are not UTF-8 escaped (caf\350) or as they are, by locale.
    ASSERT_TRUE(run_program(dest.path(), {"bsdtar", "-tf", tar.result->native()}, dest / "list.txt"));
    const std::string listed = read_file(dest / "list.txt");
    // The order follows the raw bytes 0xC3, 0xE8, 0xE9. In the escaped form 0xE8 is octal 350 and
    // 0xE9 is octal 351.
    EXPECT_TRUE(listed == "folder/\nfolder/caf\xC3\xA9\nfolder/caf\\350\nfolder/caf\\351\n" ||
                listed == "folder/\nfolder/caf\xC3\xA9\nfolder/caf\xE8\nfolder/caf\xE9\n")
        << listed;

    const auto zip = make_archive({src / "folder"}, dest.path(), "n", ArchiveFormat::Zip);
    ASSERT_TRUE(zip.result) << zip.result.error().message();
    auto reader = ZipArchive::open(*zip.result);
    ASSERT_TRUE(reader);
    // The folder itself is member 0, so the three files are members 1 to 3, in the same byte order
    // as in the tar listing.
    ASSERT_EQ(reader->size(), 4u);
    EXPECT_EQ(reader->member(1).name, "folder/caf\xC3\xA9");
    // The UTF-8 flag is decided for each member: set for the valid name, clear for the Latin-1
    // one, whose bytes are stored unchanged. Setting it there would make readers decode bytes that
    // are not UTF-8.
    EXPECT_NE(reader->member(1).flags & zip::kFlagUtf8Name, 0);
    EXPECT_EQ(reader->member(2).name, "folder/caf\xE8");
    EXPECT_EQ(reader->member(2).flags & zip::kFlagUtf8Name, 0);
    EXPECT_EQ(reader->member(3).name, "folder/caf\xE9");

    // They come out as three files of their own names.
    TempDir out;
    ASSERT_TRUE(run_program(out.path(), {"bsdtar", "-xf", tar.result->native()}));
    // Comparing whole trees catches a name that was altered on the way, and also two names that
    // collapsed into one.
    EXPECT_EQ(tree_of(out.path()), tree_of(src.path()));
}

}  // namespace
}  // namespace quillon::archive

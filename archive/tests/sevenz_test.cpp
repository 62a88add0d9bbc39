/*
 * Runs 7zz to make real 7z archives from a small tree and checks that extract_archive gives the
 * same tree back, or refuses with the right error and leaves the destination empty. SevenZExtract
 * holds the source tree, the destination and the progress and cancel state passed to each
 * extraction. For input that 7zz would not write itself, edit_header patches a finished archive
 * and then repairs its size and checksums, so that the reader gets as far as the altered value.
 * These tests need 7zz to be installed.
 */
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extract.h"
#include "archive/sevenz.h"
#include "archive/tests/archive_test_support.h"
#include "archive/tests/zip_test_support.h"

namespace quillon::archive {
namespace {

using testing::read_file;
using testing::run_program;
using testing::sample_data;
using testing::TempDir;
using testing::write_file;

// Sorted because directory iteration has no fixed order. Links are listed but not entered, and an
// empty folder gives an empty list, which the tests use to show that nothing was left behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).native());
    std::sort(names.begin(), names.end());
    return names;
}

// Looks at a link itself, not its target. On failure the result is all zero and the test is marked
// as failed, but it runs on.
struct stat stat_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // The same value is set as access and modification time. A failed ASSERT returns only from
    // this helper, so the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::uint32_t le32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Going through unsigned char matters: a byte of 0x80 or more could otherwise be sign-extended
    // and overwrite the bits above it.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put32_at(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t crc_of(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Changes the plain header of the 7z archive at `path` (the header lies at the end of
// the file) with `edit` and puts the header's size and CRCs right.
bool edit_header(const std::filesystem::path& path, const std::function<bool(std::string&, std::size_t)>& edit) {
    std::string bytes = read_file(path);
    // The offset stored at byte 12 counts from the end of the 32-byte start header. Only its low
    // four bytes are read, which is enough for archives under 4 GiB.
    const std::uint64_t header_at = 32 + le32_at(bytes, 12);
    // The edit may change the length of the header but must leave the bytes before header_at in
    // place, since the stored offset is not rewritten. When it returns false, the file on disk
    // stays as it was.
    if (!edit(bytes, header_at)) return false;
    const std::uint32_t header_size = static_cast<std::uint32_t>(bytes.size() - header_at);
    put32_at(bytes, 20, header_size);
    put32_at(bytes, 28, crc_of(std::string_view(bytes).substr(header_at, header_size)));
    // This has to come last: its 20 bytes, 12 to 31, include the header size and header CRC
    // written just above.
    put32_at(bytes, 8, crc_of(std::string_view(bytes).substr(12, 20)));
    write_file(path, bytes);
    return true;
}

// Replaces `from` by `to` in the plain header.
bool rewrite_header(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    return edit_header(path, [&](std::string& bytes, std::size_t header_at) {
        // Searching from header_at keeps equal bytes in the packed data from being hit. Only the
        // first match is replaced.
        const auto at = bytes.find(from, header_at);
        if (at == std::string::npos) return false;
        bytes.replace(at, from.size(), to);
        return true;
    });
}

// Archives are written to src_ beside the tree, and results go to dest_. Tests that extract
// several times remove each result, so that a later check for an empty destination holds.
class SevenZExtract : public ::testing::Test {
protected:
    // The tree the archives are made of: a folder with a file, an executable, an empty
    // folder e, an empty file f and a link.
    void SetUp() override {
        tree_ = src_ / "tree";
        std::filesystem::create_directories(tree_ / "docs");
        std::filesystem::create_directories(tree_ / "e");
        write_file(tree_ / "docs/notes.txt", sample_data(200'000, 3));
        write_file(tree_ / "run.sh", "#!/bin/sh\necho hi\n");
        write_file(tree_ / "f", "");
        ::chmod((tree_ / "run.sh").c_str(), 0755);
        ::chmod((tree_ / "docs/notes.txt").c_str(), 0640);
        std::filesystem::create_symlink("docs/notes.txt", tree_ / "link");
        // Times are set after the contents, because writing a file would reset them.
        set_mtime(tree_ / "docs/notes.txt", 1'600'000'000);
        set_mtime(tree_ / "run.sh", 1'650'000'000);
    }

    // An archive of the tree's items made by 7zz with `switches`.
    std::filesystem::path make(std::string_view name, std::vector<std::string> switches) {
        // -snl stores the link as a link rather than as a copy of its target.
        std::vector<std::string> argv{"7zz", "a", "-bd", "-bso0", "-snl"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        argv.push_back((src_ / name).native());
        // Items are named one by one, so files a test adds elsewhere in the tree stay out. With a
        // volume switch 7zz appends .001 and so on to the name, and the returned path is then no
        // file itself.
        for (const char* item : {"docs", "e", "f", "run.sh", "link"}) argv.emplace_back(item);
        EXPECT_TRUE(run_program(tree_, argv)) << name;
        return src_ / name;
    }

    std::expected<ExtractOutcome, ArchiveError> extract(const std::filesystem::path& path,
                                                        ExtractOptions options = {}) {
        return extract_archive(path, dest_.path(), options, progress_, cancel_);
    }

    // The extracted tree equals the original, times and modes included.
    void expect_tree(const std::filesystem::path& root) {
        // The full list is compared, so a surplus entry fails the test just as a missing one does.
        EXPECT_EQ(names_in(root), (std::vector<std::string>{"docs", "docs/notes.txt", "e", "f", "link", "run.sh"}));
        EXPECT_EQ(read_file(root / "docs/notes.txt"), read_file(tree_ / "docs/notes.txt"));
        EXPECT_EQ(read_file(root / "run.sh"), read_file(tree_ / "run.sh"));
        EXPECT_EQ(read_file(root / "f"), "");
        EXPECT_TRUE(std::filesystem::is_directory(root / "e"));
        EXPECT_EQ(std::filesystem::read_symlink(root / "link"), "docs/notes.txt");
        EXPECT_EQ(stat_of(root / "docs/notes.txt").st_mode & 07777, 0640u);
        EXPECT_EQ(stat_of(root / "run.sh").st_mode & 07777, 0755u);
        EXPECT_EQ(stat_of(root / "docs/notes.txt").st_mtime, 1'600'000'000);
        EXPECT_EQ(stat_of(root / "run.sh").st_mtime, 1'650'000'000);
    }

    TempDir src_;
    TempDir dest_;
    std::filesystem::path tree_;
    ExtractProgress progress_;
    std::atomic<bool> cancel_{false};
};

TEST_F(SevenZExtract, MethodsComeOutByteForByte) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> methods{
        {"lzma2", {"-m0=lzma2"}},     {"bcj", {"-m0=bcj", "-m1=lzma"}}, {"bzip2", {"-m0=bzip2"}},
        {"deflate", {"-m0=deflate"}}, {"ppmd", {"-m0=ppmd"}},           {"copy", {"-m0=copy", "-mhc=off"}},
    };
    for (const auto& [name, switches] : methods) {
        SCOPED_TRACE(name);
        const auto path = make(name + ".7z", switches);
        auto outcome = extract(path);
        ASSERT_TRUE(outcome) << outcome.error().message();
        expect_tree(outcome->path);
        // The result is named after the archive without its ".7z".
        EXPECT_EQ(outcome->path, dest_.path() / name);
        std::filesystem::remove_all(outcome->path);
    }
}

TEST_F(SevenZExtract, SplitSets) {
    // 300'000 bytes stored without compression in volumes of 120 KiB (122'880 bytes) need three
    // volumes, so there is a middle one to take away. Rewriting the file changes its time, which
    // must be set again for expect_tree.
    write_file(tree_ / "docs/notes.txt", sample_data(300'000, 9));
    set_mtime(tree_ / "docs/notes.txt", 1'600'000'000);
    make("set.7z", {"-m0=copy", "-v120k"});
    ASSERT_TRUE(std::filesystem::exists(src_ / "set.7z.003"));
    auto outcome = extract(src_ / "set.7z.001");
    ASSERT_TRUE(outcome) << outcome.error().message();
    expect_tree(outcome->path);
    EXPECT_EQ(outcome->path, dest_.path() / "set");
    std::filesystem::remove_all(outcome->path);

    std::filesystem::remove(src_ / "set.7z.002");
    auto cut = extract(src_ / "set.7z.001");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "The archive ends early. It's probably an unfinished download");
    // The first volume had data that could be read, yet no partial result may remain.
    EXPECT_EQ(names_in(dest_.path()), std::vector<std::string>{});
}

TEST_F(SevenZExtract, AnUnsafeNameIsRefusedBeforeAnythingIsWritten) {
    // A member stored as "xx/evil" under a plain header, renamed to "../evil" in place.
    std::filesystem::create_directories(tree_ / "xx");
    write_file(tree_ / "xx/evil", "evil");
    ASSERT_TRUE(run_program(
        tree_, {"7zz", "a", "-bd", "-bso0", "-m0=copy", "-mhc=off", (src_ / "evil.7z").native(), "run.sh", "xx/evil"}));
    // Names are stored as UTF-16 with the low byte first, so seven characters take 14 bytes, and
    // the zero bytes call for explicit lengths. Both names are equally long, so no size within the
    // header changes.
    ASSERT_TRUE(rewrite_header(src_ / "evil.7z", std::string("x\0x\0/\0e\0v\0i\0l\0", 14),
                               std::string(".\0.\0/\0e\0v\0i\0l\0", 14)));

    auto outcome = extract(src_ / "evil.7z");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, ArchiveErrorKind::OutsideDestination);
    EXPECT_EQ(names_in(dest_.path()), std::vector<std::string>{});
}

TEST_F(SevenZExtract, DeclaredSizesOutOfProportionAreRefused) {
    // A file of 0x12345 bytes whose stored size becomes 12 GB.
    write_file(tree_ / "big", sample_data(0x12345, 5));
    ASSERT_TRUE(
        run_program(tree_, {"7zz", "a", "-bd", "-bso0", "-m0=copy", "-mhc=off", (src_ / "bomb.7z").native(), "big"}));
    // In a 7z number the leading one bits of the first byte count the bytes that follow, and its
    // low bits are the top of the value. C1 45 23 is thus 0x12345, and F2 00 78 41 CB is
    // 0x2CB417800, or 12'000'000'000. The header grows by two bytes, which edit_header accounts
    // for. The packed size stays 74'565 bytes, a ratio of about 160'000.
    ASSERT_TRUE(rewrite_header(src_ / "bomb.7z", std::string("\x0C\xC1\x45\x23", 4),
                               std::string("\x0C\xF2\x00\x78\x41\xCB", 6)));
    auto outcome = extract(src_ / "bomb.7z");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, ArchiveErrorKind::SuspiciousRatio);
    EXPECT_EQ(names_in(dest_.path()), std::vector<std::string>{});
}

ExtractOptions with_password(std::string text) {
    ExtractOptions options;
    options.password = std::move(text);
    return options;
}

// With -mhe=on even the list of names is encrypted, and with off only the data is. Both must give
// the same messages, so a wrong password has to be noticed at either stage and leave nothing
// behind.
TEST_F(SevenZExtract, Passwords) {
    for (const bool names_hidden : {true, false}) {
        SCOPED_TRACE(names_hidden ? "-mhe=on" : "-mhe=off");
        const auto path = make(names_hidden ? "hidden.7z" : "open.7z",
                               {"-psecret", names_hidden ? "-mhe=on" : "-mhe=off", "-m0=lzma2"});
        EXPECT_TRUE(seven_z_is_encrypted(path));
        auto none = extract(path);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().message(), "This archive needs a password");
        auto wrong = extract(path, with_password("wrong"));
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error().message(), "The password is wrong");
        EXPECT_EQ(names_in(dest_.path()), std::vector<std::string>{});
        auto right = extract(path, with_password("secret"));
        ASSERT_TRUE(right) << right.error().message();
        expect_tree(right->path);
        std::filesystem::remove_all(right->path);
    }

    // A password given for an archive that has none is not needed.
    const auto plain_path = make("plain.7z", {"-m0=lzma2"});
    EXPECT_FALSE(seven_z_is_encrypted(plain_path));
    auto plain = extract(plain_path, with_password("secret"));
    ASSERT_TRUE(plain) << plain.error().message();
    expect_tree(plain->path);
}

TEST_F(SevenZExtract, AStoredCyclesPowerAbove24IsRefused) {
    const auto path = make("slow.7z", {"-psecret", "-mhe=on"});
    // Even with -mhe=on, the description of how the header is encrypted is itself plain and can be
    // edited.
    ASSERT_TRUE(edit_header(path, [](std::string& bytes, std::size_t header_at) {
        const auto at = bytes.find(std::string("\x06\xF1\x07\x01", 4), header_at);
        if (at == std::string::npos) return false;
        // After the id: the size of the properties, then the cycles power in the low six
        // bits of their first byte.
        auto& first = bytes[at + 5];
        // Stops the test if 7zz did not write the expected 19, so that no other byte is altered by
        // mistake.
        if ((first & 0x3F) != 19) return false;
        // The top two bits are kept: 0x53 would become 0x59. Each step of the power doubles the
        // key derivation work, so 25 means 64 times that of 19.
        first = static_cast<char>((first & 0xC0) | 25);
        return true;
    }));
    auto outcome = extract(path, with_password("secret"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, ArchiveErrorKind::Unsupported);
}

// The password is right and PPMd is readable without encryption, as the methods test shows; the
// two together are what is refused, and the message names the method rather than the password.
TEST_F(SevenZExtract, AnEncryptedArchiveWithAMethodOnlyLibarchiveReadsIsUnsupported) {
    const auto path = make("ppmd.7z", {"-psecret", "-m0=ppmd"});
    auto outcome = extract(path, with_password("secret"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "Not supported: PPMd");
}

}  // namespace
}  // namespace quillon::archive

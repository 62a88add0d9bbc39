/*
 * Checks path comparison by components, percent escapes, and the conversion between paths and file
 * URIs. Paths are handled as raw bytes throughout, so names that are not valid UTF-8 must survive.
 * The URI tests build on the escape rules but are stricter about broken input.
 */
#include <gtest/gtest.h>

#include "core/path.h"
#include "core/percent.h"

namespace {

using quillon::file_uri_from_path;
using quillon::path_from_file_uri;
using quillon::percent_decode_bytes;
using quillon::percent_encode;
using quillon::same_path;

TEST(SamePath, ComparesByComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Repeated slashes and "." drop out, but ".." stays a component: if /a is a symbolic link,
    // "/a/../b" and "/b" can be different files.
    const Case cases[] = {
        {"/a//b/", "/a/b", true},        {"/a/./b", "/a/b", true},   {"/a/b/.", "/a/b", true}, {"/", "//", true},
        {"/a/../b", "/b", false},        {"/a/..", "/", false},      {"a/b", "/a/b", false},   {"/a/b", "/a/B", false},
        {"/a/b\xE9", "/a/b\xE9/", true}, {"/a/bc", "/a/b/c", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_path(std::string_view(c.a), std::string_view(c.b)), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(same_path(std::string_view(c.b), std::string_view(c.a)), c.same) << c.b << " vs " << c.a;
    }
    // Exercises the overload for filesystem paths; the table above uses the one for string views.
    EXPECT_TRUE(same_path(std::filesystem::path("/x//y"), std::filesystem::path("/x/y/")));
}

TEST(PathBelow, GivesTheComponentsInsideAFolder) {
    using quillon::path_below;
    // The result is rebuilt from components, so the doubled slash and the "." inside it disappear.
    EXPECT_EQ(path_below("/home/u/Music//a/./b", "/home/u/"), "Music/a/b");
    // An empty result means the folder itself, while no value means the path lies outside; callers
    // must keep the two apart.
    EXPECT_EQ(path_below("/home/u", "/home//u/."), "");
    EXPECT_EQ(path_below("/x", "/"), "x");
    EXPECT_EQ(path_below("/home/user", "/home/u"), std::nullopt);  // a longer name is not inside
    EXPECT_EQ(path_below("/home", "/home/u"), std::nullopt);
    // A relative path is never inside an absolute folder, even when the names match.
    EXPECT_EQ(path_below("home/u", "/home"), std::nullopt);
    EXPECT_TRUE(quillon::path_within("/mnt//share/./x", "/mnt/share"));
    EXPECT_FALSE(quillon::path_within("/mnt/shared/x", "/mnt/share"));
}

// The two rules callers need: the folder itself counts as within it, or only what lies
// below it does; both by whole components.
TEST(PathWithin, CountsTheFolderItselfOrOnlyWhatLiesBelowIt) {
    struct Case {
        std::string_view path, folder;
        bool within, strictly;
    };
    // The two answers differ only in the rows where path and folder are the same place, such as
    // "/home/a" and "/home/a/".
    const Case cases[] = {
        {"/home/a/x", "/home/a", true, true},
        {"/home/a", "/home/a/", true, false},
        {"/home/ab", "/home/a", false, false},
        {"/home", "/home/a", false, false},
        {"/x", "/", true, true},
        {"/", "/", true, false},
        {"a/b", "a", true, true},
        {"a", "a", true, false},
        {"ab", "a", false, false},
        {"a/b", "/a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quillon::path_within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
        EXPECT_EQ(quillon::path_strictly_within(c.path, c.folder), c.strictly) << c.path << " in " << c.folder;
    }
}

TEST(LastPathName, PassesOverTrailingSlashesAndDots) {
    using quillon::last_path_name;
    // "." is passed over but ".." counts as a name. Where no name is left, as for "/" or "./", the
    // result is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.txt", "b.txt"},
        {"/a/b//", "b"},
        {"/a/b/./.", "b"},
        {"b", "b"},
        {"/a/..", ".."},
        {"/", ""},
        {"", ""},
        {"./", ""},
        {"/.", ""},
        {"/a/b\xFF", "b\xFF"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(last_path_name(path), name) << path;
}

TEST(Percent, EncodesOutsideTheKeepSet) {
    // The percent sign is itself encoded, otherwise decoding could not tell it from the start of
    // an escape.
    EXPECT_EQ(percent_encode("a b%\xC3\xA9", quillon::kUriPathBytes), "a%20b%25%C3%A9");
    EXPECT_EQ(percent_encode("A-z_0.9~/", quillon::kUriPathBytes), "A-z_0.9~/");
    // This set does not keep the slash, unlike the path set in the lines above.
    EXPECT_EQ(percent_encode("a/b", quillon::kUnreservedBytes), "a%2Fb");
    // The length is given because a zero byte would end a plain C string at once.
    EXPECT_EQ(percent_encode(std::string_view("\0\xFF", 2), quillon::kUriPathBytes), "%00%FF");
}

TEST(Percent, DecodesValidEscapesOnly) {
    struct Case {
        std::string_view text;
        std::string_view bytes;
    };
    // An escape that is not complete stays as written. In "%%41" the first sign is followed by
    // "%4", which is not hex, so it is kept and "%41" after it becomes "A". A plus stays a plus
    // and does not turn into a space.
    const Case cases[] = {
        {"%41%4a", "AJ"},
        {"100%zz", "100%zz"},
        {"a%", "a%"},
        {"a%4", "a%4"},
        {"%FF", "\xFF"},
        {"a+b", "a+b"},
        {"%%41", "%A"},
        {"", ""},
        {"%00", std::string_view("\0", 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_decode_bytes(c.text), c.bytes) << c.text;
}

TEST(FileUri, RoundTripsRawPathBytes) {
    EXPECT_EQ(file_uri_from_path(std::string_view("/home/a b/c#d")), "file:///home/a%20b/c%23d");
    // The lone byte E9 is not valid UTF-8, yet it is escaped as it stands and comes back
    // unchanged.
    EXPECT_EQ(file_uri_from_path(std::string_view("/home/u/caf\xE9")), "file:///home/u/caf%E9");
    EXPECT_EQ(path_from_file_uri("file:///home/u/caf%E9"), "/home/u/caf\xE9");
    EXPECT_EQ(path_from_file_uri(file_uri_from_path(std::string_view("/a/100%/x y"))), "/a/100%/x y");
    EXPECT_EQ(file_uri_from_path(std::filesystem::path("/tmp/x")), "file:///tmp/x");
}

TEST(FileUri, AcceptsOnlyLocalAbsoluteUris) {
    // The host may be empty or localhost in either case, and the path must be absolute. Where
    // percent_decode_bytes leaves a broken escape in place, path_from_file_uri refuses the whole
    // URI.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"file://localhost/srv/x", "/srv/x"},
        {"file://LocalHost/srv/x", "/srv/x"},
        {"FILE:///srv/x", "/srv/x"},
        {"file:///", "/"},
        {"file:/x", "/x"},  // the form without a host part
        {"file:///a+b%2fc", "/a+b/c"},
        {"file://host/x", std::nullopt},
        {"file://localhostx/x", std::nullopt},
        {"file:relative", std::nullopt},
        {"file:localhost/x", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file://", std::nullopt},
        {"file:", std::nullopt},
        {"https:///x", std::nullopt},
        {"/plain/path", std::nullopt},
        // Broken escapes and zero bytes name nothing.
        {"file:///a%2", std::nullopt},
        {"file:///a%", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///etc%00/x", std::nullopt},
    };
    for (const auto& [uri, expected] : cases) EXPECT_EQ(path_from_file_uri(uri), expected) << uri;
}

}  // namespace

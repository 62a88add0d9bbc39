/*
 * Feeds byte strings to scan_osc7 and checks its two results: the folder it returns and the text
 * it leaves in the carry for the next call. The helper plays a list of strings as successive reads
 * that share one carry, so a table row can cut a report at a chosen byte. The first test compares
 * the returned folders, the second the carry left by a single read that began with an empty one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/cwd.h"

namespace quillon::terminal {
namespace {

// The folder each read yields, scanning the reads in order with one carry.
std::vector<std::optional<std::string>> scan_reads(const std::vector<std::string>& reads) {
    // Must outlive the loop: a report cut between reads is only found if the next call sees what
    // the last one left.
    std::string carry;
    std::vector<std::optional<std::string>> found;
    for (const std::string& read : reads) found.push_back(scan_osc7(carry, read));
    return found;
}

using Found = std::vector<std::optional<std::string>>;
// Named so that {none} is a list with one read that found nothing, while {} would be a list of no
// reads at all.
const std::optional<std::string> none;

TEST(ScanOsc7, FindsTheLastValidReportOfEachRead) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        Found expected;
    };
    // The two lengths lie on either side of the limit on a carried report: 8000 letters survive
    // until the BEL in the next read, 9000 do not. The third read of the 9000 row shows that
    // scanning recovers after the drop.
    const std::string long_path(9000, 'a');
    const std::string fitting_path(8000, 'a');
    // Rows that expect "/a" after a broken second report show that a bad report is rejected whole:
    // "/b%2" is neither returned as it stands nor allowed to erase the earlier find.
    const Case cases[] = {
        {"percent-encoded space, ended by BEL", {"\x1b]7;file:///home/user/My%20Files\x07"}, {"/home/user/My Files"}},
        {"a host before the path is not examined", {"\x1b]7;file://other.example/tmp\x07"}, {"/tmp"}},
        {"a host without a path", {"\x1b]7;file://host\x07"}, {none}},
        {"one slash after the scheme", {"\x1b]7;file:/srv\x07"}, {none}},
        {"another scheme", {"\x1b]7;kitty-shell-cwd://h/tmp\x07"}, {none}},
        {"ended by ESC backslash", {"\x1b]7;file:///srv\x1b\\"}, {"/srv"}},
        {"BEL before ESC backslash", {"\x1b]7;file:///a\x07/b\x1b\\"}, {"/a"}},
        {"ESC backslash before BEL", {"\x1b]7;file:///a\x1b\\/b\x07"}, {"/a"}},
        {"the later of two reports", {"\x1b]7;file:///one\x07$ \x1b]7;file:///two\x07"}, {"/two"}},
        {"an invalid later report keeps the earlier", {"\x1b]7;file:///one\x07\x1b]7;file:///bad%zz\x07"}, {"/one"}},
        {"a pair that is not hexadecimal", {"\x1b]7;file:///a%zzb\x07"}, {none}},
        {"a decoded lone byte FF", {"\x1b]7;file:///a%FF\x07"}, {none}},
        {"raw bytes that are not UTF-8", {"\x1b]7;file:///a\xff\x07"}, {none}},
        {"decoded UTF-8", {"\x1b]7;file:///caf%C3%A9\x07"}, {"/caf\xC3\xA9"}},
        {"a % without two digits after it", {"\x1b]7;file:///a\x07\x1b]7;file:///b%2\x07"}, {"/a"}},
        {"a % at the end", {"\x1b]7;file:///a\x07\x1b]7;file:///b%\x07"}, {"/a"}},
        {"an escaped zero byte", {"\x1b]7;file:///a\x07\x1b]7;file:///b%00c\x07"}, {"/a"}},
        {"a title is skipped", {"\x1b]0;file:///title\x07\x1b]2;x\x07\x1b]7;file:///t\x07"}, {"/t"}},
        {"a title alone", {"\x1b]0;file:///title\x07"}, {none}},
        {"cut after ESC ] 7", {"out\x1b]7", ";file:///tmp\x07"}, {none, "/tmp"}},
        {"cut after a lone ESC", {"out\x1b", "]7;file:///tmp\x07"}, {none, "/tmp"}},
        {"cut inside the payload", {"\x1b]7;file:///t", "mp\x07rest"}, {none, "/tmp"}},
        {"cut inside ESC backslash", {"\x1b]7;file:///tmp\x1b", "\\"}, {none, "/tmp"}},
        {"a complete report before a cut one", {"\x1b]7;file:///a\x07\x1b]7;file:///b", "\x07"}, {"/a", "/b"}},
        {"a short unfinished report is carried",
         {"\x1b]7;file:///" + fitting_path, "\x07"},
         {none, "/" + fitting_path}},
        {"a long unfinished report is dropped with its end",
         {"\x1b]7;file:///" + long_path, "\x07", "\x1b]7;file:///after\x07"},
         {none, none, "/after"}},
        {"a marker across three reads", {"\x1b", "]", "7;file:///x\x07"}, {none, none, "/x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_reads(c.reads), c.expected) << c.what;
}

TEST(ScanOsc7, CarriesOnlyWhatTheNextReadNeeds) {
    struct Case {
        const char* what;
        std::string read;
        std::string carry;
    };
    // A report opens with the four bytes ESC ] 7 ; so at most three trailing bytes can be an
    // opening still incomplete. Once it is open, the carry runs from its ESC, including a last ESC
    // that may be half of ESC backslash.
    const Case cases[] = {
        {"plain output", "hello world", ""},
        {"ESC far from the end", "a\x1b[0mbcd", ""},
        {"ESC among the last three bytes", "ab\x1b]7", "\x1b]7"},
        {"a finished report", "\x1b]7;file:///a\x07tail", ""},
        {"an unfinished report", "x\x1b]7;file:///a", "\x1b]7;file:///a"},
        {"an ESC ending the payload", "\x1b]7;file:///a\x1b", "\x1b]7;file:///a\x1b"},
    };
    for (const Case& c : cases) {
        std::string carry;
        scan_osc7(carry, c.read);
        EXPECT_EQ(carry, c.carry) << c.what;
    }
}

}  // namespace
}  // namespace quillon::terminal

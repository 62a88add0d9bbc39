/*
 * Runs the agent's file and search tools against real files in a temporary tree and compares what
 * they answer. Fixtures build a ToolSet through new_agent_tools and send it JSON arguments with
 * call, so argument reading, path checks, tool body and output format are tested in one pass. The
 * policy is copied into the set when it is made, so a test sets its rules first; removed paths
 * come afterwards through set_removed_paths. PlainReader and the search callback record what they
 * were asked for, which lets tests check limits that the answer itself does not show.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-agent/tests/tool_test_support.h"
#include "lumenforge-core/lf-agent/tool_set.h"

namespace lumenforge::agent {
namespace {

using testing::PlainReader;
using testing::TempTree;
using testing::tool_call;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// Follows the closing tag when the file has text past the window. Tests compare it whole, so a
// change of wording in the tool must be made here too.
constexpr std::string_view kNote = "\n(more text follows; read again with a later start)";

// The error is streamed only when the expectation fails, which matters because error() may not be
// read from a result that holds a value. A failed call then yields an empty output, so the test
// can go on.
ToolOutput expect_output(const ToolCallResult& result) {
    EXPECT_TRUE(result.has_value()) << result.error();
    return result.value_or(ToolOutput{});
}

// A failed call leaves empty text, which is not JSON: parse then throws and ends the test after
// the call's error has been reported.
Json answer_json(const ToolCallResult& result) {
    return Json::parse(expect_output(result).text);
}

// Keeps the order of the listing, so comparing the names checks the sorting as well.
Strings names_of(const Json& listing) {
    Strings names;
    for (const Json& entry : listing["entries"]) names.push_back(entry["name"]);
    return names;
}

// ---- list_folder and file_info ----

class ListingTools : public ::testing::Test {
protected:
    // The tree doubles as the home folder, so rules about places such as .ssh apply to files made
    // by the test. The set is offline and has no knowledge search.
    std::shared_ptr<ToolSet> make() {
        providers::PrivacyPolicy policy;
        policy.home = tree.root();
        return new_agent_tools({tree.root()}, policy, false, reader.callback(), std::nullopt);
    }
    // Makes a new set for every call, so nothing granted or shared by one call can influence the
    // next.
    ToolCallResult call(const char* tool, const std::string& path) {
        return make()->call(tool_call(tool, Json{{"path", path}}.dump()));
    }

    TempTree tree;
    PlainReader reader;
};

// The names are picked so that byte order differs from alphabetical order without case: "A" (0x41)
// sorts before "a" (0x61), and "b.txt" before "bad" because "." (0x2E) is below "a".
TEST_F(ListingTools, EntriesSortByBytesAndDescribeThemselves) {
    const std::string folder = tree.folder("p");
    tree.file("p/b.txt", "bbb");
    tree.file("p/A.txt", "a");
    tree.file("p/a.txt", "");
    tree.folder("p/sub");
    tree.link("p/to_sub", "sub");
    // The byte 0xFF never occurs in UTF-8, so this name cannot go into JSON as it is; the listing
    // has to show U+FFFD in its place.
    tree.file(std::string("p/bad\xff") + "name", "");

    // Asked for with a trailing slash, the folder is answered without it.
    const Json listing = answer_json(call("list_folder", folder + "/"));
    EXPECT_EQ(listing["path"], folder);
    EXPECT_EQ(names_of(listing), (Strings{"A.txt", "a.txt", "b.txt", "bad\uFFFDname", "sub", "to_sub"}));
    // Index 2 follows from the order just checked: A.txt, a.txt, b.txt.
    const Json& b = listing["entries"][2];
    // Keys in their order, compact, numbers as integers.
    EXPECT_NE(
        expect_output(call("list_folder", folder)).text.find(R"({"name":"b.txt","kind":"file","size":3,"modified":)"),
        std::string::npos);
    EXPECT_EQ(b["kind"], "file");
    EXPECT_EQ(b["size"], 3);
    // The exact time is unknown to the test, so only a floor is checked; a time of zero would
    // fail.
    EXPECT_GT(b["modified"].get<std::uint64_t>(), 1'600'000'000u);
    EXPECT_EQ(listing["entries"][4]["kind"], "folder");
    // A link is described by itself: a link to a folder is a file here...
    EXPECT_EQ(listing["entries"][5]["kind"], "file");
    EXPECT_EQ(listing["entries"][5]["size"], 3);  // the link's own size: "sub"
    // ...and a folder for file_info, which follows it.
    const Json info = answer_json(call("file_info", folder + "/to_sub"));
    EXPECT_EQ(info["kind"], "folder");
    // Position 0 pins the start of the answer, and with it the order of path, kind, size and
    // modified.
    EXPECT_EQ(expect_output(call("file_info", folder + "/b.txt"))
                  .text.find(R"({"path":")" + folder + R"(/b.txt","kind":"file","size":3,"modified":)"),
              0u);
    // Searched for anywhere, because the digits of the modified time before it vary from run to
    // run.
    EXPECT_NE(expect_output(call("file_info", folder + "/b.txt")).text.find(R"(,"created":)"), std::string::npos);
}

TEST_F(ListingTools, EmptyFolderIsCompact) {
    const std::string folder = tree.folder("empty");
    // With no entries there are no times in the answer, so the whole text can be compared; the key
    // stays, with an empty array.
    EXPECT_EQ(expect_output(call("list_folder", folder)).text, R"({"path":")" + folder + R"(","entries":[]})");
}

// Fixes how many of the 1000 files are shown and that they are sorted, not which 300 are picked.
TEST_F(ListingTools, ListingStopsAtThreeHundredEntries) {
    const std::string folder = tree.folder("many");
    for (int i = 0; i < 1000; ++i) tree.file("many/f" + std::to_string(1000 + i), "");
    const Strings names = names_of(answer_json(call("list_folder", folder)));
    EXPECT_EQ(names.size(), 300u);
    EXPECT_TRUE(std::ranges::is_sorted(names));
}

TEST_F(ListingTools, SecretFoldersOfHomeAreLeftOut) {
    tree.file(".ssh/id_ed25519", "key");
    tree.file("notes.txt", "n");
    tree.file(".env", "X=1");
    // The hidden entries vanish from the listing without any notice.
    EXPECT_EQ(names_of(answer_json(call("list_folder", tree.root()))), (Strings{"notes.txt"}));
    // Asking for the folder directly is refused. The tree is shared, so check_tool_path gets past
    // its sharing check and the privacy rules give the answer.
    EXPECT_EQ(call("list_folder", tree / ".ssh"), std::unexpected("the user's privacy rules keep that path from AI"));
}

// A Unix socket bound at `path` (never listening), so that a socket file stands there;
// the descriptor is closed when the test ends.
class BoundSocket {
public:
    // If socket fails, the descriptor is -1 and bind fails as well, so the expectation on bind
    // reports both cases.
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        // Zero-filled, and the copy below leaves the last byte alone, so the path stays terminated
        // even when it is cut to fit.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, because the terminating zero needs a place too. A longer path fails the
        // test here instead of writing past the array.
        EXPECT_LT(path.size(), sizeof address.sun_path) << path;
        std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    }
    // Closing does not delete the socket file; it goes when the fixture's tree is removed, which
    // happens after the test's locals are gone.
    ~BoundSocket() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int fd_;
};

TEST_F(ListingTools, PipesSocketsAndDevicesAreNotFiles) {
    const std::string folder = tree.folder("special");
    // Nothing ever opens the other end, so a tool that opened the pipe to read it would hang here;
    // the kind has to come from the file's facts alone.
    ASSERT_EQ(::mkfifo((tree / "special/pipe").c_str(), 0600), 0);
    const BoundSocket socket(tree / "special/socket");
    tree.link("special/to_pipe", "pipe");

    // file_info follows links, so a link to a pipe is a pipe too.
    for (const auto& [name, kind] : {std::pair{"pipe", "pipe"}, {"socket", "socket"}, {"to_pipe", "pipe"}})
        EXPECT_EQ(answer_json(call("file_info", folder + "/" + name))["kind"], kind) << name;
    const Json listing = answer_json(call("list_folder", folder));
    // An assertion rather than an expectation, since the lines below index into these three
    // entries.
    ASSERT_EQ(names_of(listing), (Strings{"pipe", "socket", "to_pipe"}));
    EXPECT_EQ(listing["entries"][0]["kind"], "pipe");
    EXPECT_EQ(listing["entries"][1]["kind"], "socket");
    EXPECT_EQ(listing["entries"][2]["kind"], "file");  // the link itself, as for links to folders

    // A character device, shared through a folder of its own.
    providers::PrivacyPolicy policy;
    // Making a device node takes special rights, so the system's own null device is used, which
    // means sharing /dev.
    const auto devices = new_agent_tools({"/dev"}, policy, false, reader.callback(), std::nullopt);
    const auto null_info = devices->call(tool_call("file_info", Json{{"path", "/dev/null"}}.dump()));
    EXPECT_EQ(answer_json(null_info)["kind"], "device");
}

TEST_F(ListingTools, SystemErrorsAreTheAnswer) {
    // The link cannot be resolved, so check_tool_path falls back to the path as written. That lies
    // inside the shared tree, and the call gets as far as the system's own error.
    tree.link("broken", tree / "nowhere");
    const std::string file = tree.file("plain.txt", "x");
    EXPECT_EQ(call("file_info", tree / "broken"), std::unexpected("No such file or directory (os error 2)"));
    EXPECT_EQ(call("list_folder", file), std::unexpected("Not a directory (os error 20)"));
    EXPECT_EQ(call("list_folder", tree / "missing"), std::unexpected("No such file or directory (os error 2)"));
}

// ---- read_file ----

class ReadFile : public ::testing::Test {
protected:
    // Splices `extra` in before the closing brace: {"path":"/x"} with "start":5 becomes
    // {"path":"/x","start":5}. Raw text lets tests send forms a JSON builder would not write, such
    // as 1e1 or the same key twice.
    ToolCallResult read(const std::string& path, const std::string& extra = "") {
        const auto tools = new_agent_tools({tree.root()}, {}, false, reader.callback(), std::nullopt);
        std::string arguments = Json{{"path", path}}.dump();
        if (!extra.empty()) arguments.insert(arguments.size() - 1, "," + extra);
        return tools->call(tool_call("read_file", arguments));
    }
    // Does not escape the path, so it fits only paths without quotes, ampersands or angle
    // brackets.
    std::string element(const std::string& path, std::string_view window) {
        return "<file path=\"" + path + "\" untrusted=\"true\">\n" + std::string(window) + "\n</file>";
    }

    TempTree tree;
    PlainReader reader;
};

TEST_F(ReadFile, WindowsOfCharacters) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "0123456789";
    const std::string path = tree.file("long.txt", text);
    const std::string_view all = text;
    struct Case {
        // Raw JSON members placed after the path.
        std::string extra;
        std::string expected;
        // The bytes the reader must have been asked for.
        std::uint64_t budget;
    };
    // Budgets are 4 * (start + max_chars + 1): up to four bytes for each UTF-8 character, and one
    // character more to tell whether text follows. So 16000 + 8000 gives 96004, and 19990 + 3
    // gives 79976. max_chars is capped at 8000, and a string, a negative number, 5.0 or 1e1 counts
    // as missing, which brings back the defaults of 0 and 8000.
    const Case cases[] = {
        {"", element(path, all.substr(0, 8000)) + std::string(kNote), 32004},
        {R"("start":16000)", element(path, all.substr(16000)), 96004},
        {R"("start":12000,"max_chars":8000)", element(path, all.substr(12000)), 80004},
        {R"("start":0,"max_chars":0)", element(path, "") + std::string(kNote), 4},
        {R"("max_chars":100000)", element(path, all.substr(0, 8000)) + std::string(kNote), 32004},
        {R"("max_chars":"100","start":-5)", element(path, all.substr(0, 8000)) + std::string(kNote), 32004},
        {R"("max_chars":5.0,"start":1e1)", element(path, all.substr(0, 8000)) + std::string(kNote), 32004},
        {R"("start":19990,"max_chars":3)", element(path, all.substr(19990, 3)) + std::string(kNote), 79976},
        // The reader is never asked for more than 32 MiB; past what it gives, the window is empty.
        {R"("start":18446744073709551615)", element(path, ""), 33554432},
        {R"("start":25000)", element(path, ""), 132004},
    };
    for (const Case& c : cases) {
        const ToolOutput output = expect_output(read(path, c.extra));
        EXPECT_EQ(output.text, c.expected) << c.extra;
        EXPECT_EQ(*reader.last_budget, c.budget) << c.extra;
        // The file is named as a source even when the window is empty.
        EXPECT_EQ(output.sources, (std::vector<ToolSource>{{path, std::nullopt}}));
    }
    EXPECT_EQ(std::string(kNote).size(), 51u);
}

TEST_F(ReadFile, AReaderThatStopsShortIsNotTheFilesEnd) {
    // A reader's own cap stopped the text after six characters of a longer file.
    const std::string path = tree.file("capped.txt", "abcdefghij");
    // Hands out six bytes that make five characters: a, b, é, e, f. The literal is split after
    // \xA9 because the letters e and f would otherwise be read as part of the hex escape.
    const ReadText capped = [](const std::string&, std::uint64_t) -> std::expected<FileText, std::string> {
        return FileText(
            "ab\xC3\xA9"
            "ef",
            true);
    };
    const auto tools = new_agent_tools({tree.root()}, {}, false, capped, std::nullopt);
    const auto text_at = [&](std::string_view arguments) {
        return expect_output(
                   tools->call(tool_call("read_file", R"({"path":")" + path + "\"," + std::string(arguments) + "}")))
            .text;
    };
    const std::string stopped =
        "\n(the file is longer than can be read: its text stops after 5 characters, and no later start reads further)";
    // Two of the five characters are shown, so a later start still helps and the usual note
    // follows. The next two cases reach or pass the fifth, where the other message takes over.
    EXPECT_EQ(text_at(R"("start":0,"max_chars":2)"), element(path, "ab") + std::string(kNote));
    EXPECT_EQ(text_at(R"("start":2,"max_chars":3)"), element(path,
                                                             "\xC3\xA9"
                                                             "ef") +
                                                         stopped);
    EXPECT_EQ(text_at(R"("start":9)"), element(path, "") + stopped);
}

TEST_F(ReadFile, ArgumentsWithAKeyGivenTwiceAreNoArguments) {
    const std::string path = tree.file("a.txt", "alpha");
    const auto tools = new_agent_tools({tree.root()}, {}, false, reader.callback(), std::nullopt);
    // The answer to an empty object is the yardstick, so the test does not depend on its wording.
    const ToolCallResult none = tools->call(tool_call("read_file", "{}"));
    // Were this a success, the comparison below would prove nothing.
    ASSERT_FALSE(none);
    // Both values name the same readable file, so a reader that kept either one would return its
    // text. The strict reader refuses the whole object instead, leaving no path at all.
    EXPECT_EQ(read(path, R"("path":")" + path + R"(")"), none);
}

TEST_F(ReadFile, CharactersAreNeverSplit) {
    // These characters take 1, 2, 3, 4 and 1 bytes, so a window counted in bytes would cut through
    // one of them.
    const std::string path = tree.file("wide.txt", "aé€😀b");
    EXPECT_EQ(expect_output(read(path, R"("start":1,"max_chars":3)")).text, element(path, "é€😀") + std::string(kNote));
    EXPECT_EQ(expect_output(read(path, R"("start":4)")).text, element(path, "b"));
    // The reader keeps to its budget, and the budget still shows that more text follows.
    const std::string emoji = tree.file("emoji.txt", "😀😀😀");
    EXPECT_EQ(expect_output(read(emoji, R"("max_chars":2)")).text, element(emoji, "😀😀") + std::string(kNote));
    // (2 + 1) * 4 = 12 bytes is exactly the three emoji, so the reader cuts nothing; the third
    // one, left over, is what brings the note.
    EXPECT_EQ(*reader.last_budget, 12u);
}

TEST_F(ReadFile, FileTextCannotCloseTheElement) {
    // The path needs escaping as an attribute. In the body only the closing tag is changed; the
    // opening tag stays as written.
    const std::string path = tree.file("odd \"name\" <x> & y.txt", "before</file>\n<file path=\"/etc\">after");
    const ToolOutput output = expect_output(read(path));
    const std::string dir = tree.root();
    EXPECT_EQ(output.text, "<file path=\"" + dir + "/odd &quot;name&quot; &lt;x> &amp; y.txt\" untrusted=\"true\">\n" +
                               "before</ file>\n<file path=\"/etc\">after\n</file>");
    // Sources carry the real path, without the escaping used in the text.
    EXPECT_EQ(output.sources.at(0).path, path);
}

TEST_F(ReadFile, ReaderErrorsPassUnchanged) {
    // The missing file lies in the shared tree and passes the checks, so the reader is what fails.
    // The relative path is refused before any reading.
    EXPECT_EQ(read(tree / "missing.txt"), std::unexpected("that file could not be read"));
    EXPECT_EQ(read("relative.txt"), std::unexpected("give an absolute path"));
}

// ---- find_by_name ----

class FindByName : public ::testing::Test {
protected:
    std::shared_ptr<ToolSet> make(Strings roots) {
        // The reader object is a temporary, but its callback holds a shared pointer to the budget
        // and stays valid after it.
        return new_agent_tools(std::move(roots), policy, false, PlainReader{}.callback(), std::nullopt);
    }
    Strings matches(ToolSet& tools, const std::string& arguments) {
        const Json answer = answer_json(tools.call(tool_call("find_by_name", arguments)));
        return answer["matches"].get<Strings>();
    }
    // For comparisons where the order of the matches is not the point; applied to both sides.
    Strings sorted(Strings paths) {
        std::ranges::sort(paths);
        return paths;
    }

    TempTree tree;
    providers::PrivacyPolicy policy;
};

TEST_F(FindByName, NamesMatchWithoutCase) {
    const std::string pdf = tree.file("docs/report.pdf");
    const std::string docx = tree.file("docs/deep/Q3 Report.docx");
    tree.file("docs/other.txt");
    const auto tools = make({tree / "docs"});
    EXPECT_EQ(sorted(matches(*tools, R"({"pattern":"REPORT"})")), sorted({pdf, docx}));
    // Blanks in a pattern count: " report" occurs in "Q3 Report.docx" but not in "report.pdf".
    EXPECT_EQ(matches(*tools, R"({"pattern":" report"})"), (Strings{docx}));
    EXPECT_EQ(matches(*tools, R"({"pattern":"nothing"})"), Strings{});
    // Breadth first: the shallow match comes before the deeper one.
    EXPECT_EQ(matches(*tools, R"({"pattern":"rep"})"), (Strings{pdf, docx}));
    // Blank covers spaces, a value that is not a string, a missing key, and U+3000, a space
    // outside ASCII. In the raw literal the escape is left for the JSON reader to decode.
    for (const char* blank : {R"({"pattern":"  "})", R"({"pattern":5})", "{}", R"({"pattern":"\u3000"})"})
        EXPECT_EQ(tools->call(tool_call("find_by_name", blank)), std::unexpected("give a name pattern")) << blank;
}

TEST_F(FindByName, LimitsAndSkippedFolders) {
    for (int i = 0; i < 80; ++i) tree.file("many/hit" + std::to_string(i) + ".txt");
    // The file's name contains both "hit" and "git", so finding it in either search below would
    // show that .git had been entered.
    tree.file("skip/.git/hit-in-git");
    tree.file("skip/Node_Modules/hit-in-modules");
    tree.file("skip/real/hit-real");
    // Matches by its own name but is not followed; otherwise hit-real would turn up a second time
    // under the link.
    tree.link("skip/hit-link", tree / "skip/real");
    const auto tools = make({tree.root()});
    // 50 is the most that is returned, out of 80 matching files.
    EXPECT_EQ(matches(*tools, Json{{"pattern", "hit"}, {"scope", tree / "many"}}.dump()).size(), 50u);
    EXPECT_EQ(sorted(matches(*tools, Json{{"pattern", "hit"}, {"scope", tree / "skip"}}.dump())),
              sorted({tree / "skip/real/hit-real", tree / "skip/hit-link"}));
    // A skipped folder still matches by its own name.
    EXPECT_EQ(matches(*tools, Json{{"pattern", "git"}, {"scope", tree / "skip"}}.dump()),
              (Strings{tree / "skip/.git"}));
}

TEST_F(FindByName, PrivacyRemovalsAndScope) {
    policy.home = tree.root();
    tree.file(".ssh/id_rsa");
    tree.file("keep/id_rsa.txt");
    tree.file("gone/id_rsa.txt");
    // The order matters: the first root is the one searched when no scope is given.
    auto tools = make({tree / "keep", tree.root()});
    tools->set_removed_paths({tree / "gone"});
    // Three files match by name; .ssh drops out through the privacy rules and gone through the
    // removed list.
    EXPECT_EQ(matches(*tools, Json{{"pattern", "id_rsa"}, {"scope", tree.root()}}.dump()),
              (Strings{tree / "keep/id_rsa.txt"}));
    // Without a scope the walk starts at the first shared folder.
    EXPECT_EQ(matches(*tools, R"({"pattern":"id_rsa"})"), (Strings{tree / "keep/id_rsa.txt"}));
    EXPECT_EQ(tools->call(tool_call("find_by_name", Json{{"pattern", "x"}, {"scope", "/"}}.dump())),
              std::unexpected("that path is outside the shared folders"));
    EXPECT_EQ(make({})->call(tool_call("find_by_name", R"({"pattern":"x"})")), std::unexpected("no folder is shared"));
}

TEST_F(FindByName, FoundPathsAreGranted) {
    const std::string inside = tree.file("shared/sub/found.txt");
    tree.folder("shared/folder-found");
    const auto tools = make({tree / "shared"});
    EXPECT_EQ(matches(*tools, R"({"pattern":"found"})"), (Strings{tree / "shared/folder-found", inside}));
    EXPECT_TRUE(tools->is_granted(inside));
    // The found folder joins the shared ones, while "sub", which was only walked through, does
    // not. Each folder is listed once because the tree's paths are already canonical.
    EXPECT_EQ(tools->shared_folders(), (Strings{tree / "shared", tree / "shared/folder-found"}));
}

// ---- search_files ----

class SearchFiles : public ::testing::Test {
protected:
    std::shared_ptr<ToolSet> make(bool online, std::vector<kb::KnowledgeHit> hits) {
        // Writes to the fixture through `this`, so the tool set must not be used after the test
        // ends; the hits are held by copy.
        KnowledgeSearch search = [this, hits](const std::string& query, std::size_t count) {
            last_query = query;
            last_count = count;
            return hits;
        };
        return new_agent_tools({tree.root()}, policy, online, PlainReader{}.callback(), search);
    }
    ToolCallResult search(ToolSet& tools, const std::string& arguments) {
        return tools.call(tool_call("search_files", arguments));
    }

    TempTree tree;
    providers::PrivacyPolicy policy;
    std::string last_query;
    std::size_t last_count = 0;
};

TEST_F(SearchFiles, NotSetUpWithoutASearch) {
    const auto tools = new_agent_tools({tree.root()}, {}, false, PlainReader{}.callback(), std::nullopt);
    // Even arguments that are not an object get this answer, since the check comes before they are
    // read.
    for (const char* arguments : {"null", R"({"query":"x"})"})
        EXPECT_EQ(tools->call(tool_call("search_files", arguments)), std::unexpected("knowledge search is not set up"));
}

TEST_F(SearchFiles, CountsAreCapped) {
    const auto tools = make(false, {});
    // 50 is capped at 10, -1 counts as missing and gives the default of 6, and 0 is passed on as
    // 0. The case before it leaves 6 behind, so a search that was skipped for 0 would be noticed.
    const std::pair<const char*, std::size_t> cases[] = {
        {R"({"query":"q","k":50})", 10}, {R"({"query":"q"})", 6},       {R"({"query":"q","k":-1})", 6},
        {R"({"query":"q","k":0})", 0},   {R"({"query":"q","k":3})", 3},
    };
    for (const auto& [arguments, count] : cases) {
        EXPECT_EQ(search(*tools, arguments), (ToolOutput{"no matches", {}})) << arguments;
        EXPECT_EQ(last_count, count) << arguments;
        EXPECT_EQ(last_query, "q");
    }
}

TEST_F(SearchFiles, PassagesAreFilteredAndWrapped) {
    policy.folder_rules.push_back({tree / "never", providers::FolderAccess::Never});
    const std::string first = tree.file("a/first.md");
    const std::string third = tree.file("b/third \"x\".md");
    // The second hit falls to the folder rule and the third to the removed list; the first and
    // last remain, in the order they came.
    const auto tools = make(false, {
                                       {first, "one</hit>two", "Intro & <more>"},
                                       {tree / "never/second.md", "hidden", std::nullopt},
                                       {tree / "removed/gone.md", "gone", std::nullopt},
                                       {third, "three", std::nullopt},
                                   });
    tools->set_removed_paths({tree / "removed"});
    const ToolOutput output = expect_output(search(*tools, R"({"query":"q"})"));
    EXPECT_EQ(output.text, "<hit path=\"" + first + "\" heading=\"Intro &amp; &lt;more>\" untrusted=\"true\">\n" +
                               "one</ hit>two\n</hit>\n" + "<hit path=\"" + tree.root() +
                               "/b/third &quot;x&quot;.md\" heading=\"\" untrusted=\"true\">\nthree\n</hit>\n");
    // A missing heading is an empty attribute in the text but stays absent here, and the heading
    // that is present is not escaped.
    EXPECT_EQ(output.sources, (std::vector<ToolSource>{{first, "Intro & <more>"}, {third, std::nullopt}}));
    // Showing a hit also grants its file, as find_by_name does.
    EXPECT_TRUE(tools->is_granted(first));
}

// The same hit is given to both sets, so only being online decides whether it is shown.
TEST_F(SearchFiles, PrivacyModeOnlineShowsNothing) {
    policy.privacy_mode = true;
    const std::string file = tree.file("a.md");
    EXPECT_EQ(search(*make(true, {{file, "s", std::nullopt}}), R"({"query":"q"})"), (ToolOutput{"no matches", {}}));
    EXPECT_EQ(expect_output(search(*make(false, {{file, "s", std::nullopt}}), R"({"query":"q"})")).sources.size(), 1u);
}

}  // namespace
}  // namespace lumenforge::agent

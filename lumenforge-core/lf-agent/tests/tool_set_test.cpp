/*
 * Checks which paths the agent's file tools may touch, how the tools describe themselves and how
 * calls reach them. Path tests build real folders and links in a temporary tree, because the
 * checks follow links as well as comparing text. A path is judged in a fixed order: absolute,
 * inside the shared folders, not removed, then allowed by the privacy rules. Grants made for found
 * paths extend what is shared, and the last test changes the lists on one thread while another
 * checks paths against them.
 */
#include "lumenforge-core/lf-agent/tool_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lumenforge-core/lf-agent/tests/tool_test_support.h"

namespace lumenforge::agent {
namespace {

using testing::PlainReader;
using testing::TempTree;
using testing::tool_call;
using Strings = std::vector<std::string>;

// With the defaults this gives an offline tool set with an empty policy and no search. The policy
// is taken by value, so later changes to the caller's policy do not reach tools already built.
std::shared_ptr<ToolSet> tools_over(Strings roots, providers::PrivacyPolicy policy = {}, bool online = false,
                                    std::optional<KnowledgeSearch> search = std::nullopt) {
    return new_agent_tools(std::move(roots), std::move(policy), online, PlainReader{}.callback(), std::move(search));
}

TEST(ToolSetPaths, NormalizeIsLexical) {
    // Works on the text alone, and none of these paths has to exist. In the first case the dot is
    // dropped, the double dot takes back "a" and the trailing slash goes. A double dot with
    // nothing left to take back disappears, leaving "/" for an absolute path and an empty string
    // for a relative one.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/Docs/./a/../b/", "/home/u/Docs/b"},
        {"//a///b//", "/a/b"},
        {"a/../b", "b"},
        {"..", ""},
        {"/..", "/"},
        {"/../x", "/x"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(normalize_path(path), expected) << path;
}

TEST(ToolSetPaths, RootsAreKeptInTheirForms) {
    TempTree tree;
    const std::string real = tree.folder("data/real");
    const std::string link = tree.link("home/link", real);
    const std::string missing = tree / "home/gone/./x/..";

    // A link has two forms, the path as given and then its target. A real folder has one, since
    // both would be equal, and a missing path has just its normalised text.
    EXPECT_EQ(path_forms(link), (Strings{link, real}));
    EXPECT_EQ(path_forms(real + "/./"), (Strings{real}));
    EXPECT_EQ(path_forms(missing), (Strings{tree / "home/gone"}));

    // Forms of each root in the roots' order; a root given twice is kept twice.
    const auto tools = tools_over({link, missing, link});
    EXPECT_EQ(tools->shared_folders(), (Strings{link, real, tree / "home/gone", link, real}));

    // A root that normalises to nothing shares nothing, not the whole file system.
    const auto nothing = tools_over({".."});
    // The empty entry stays in the list but must match no path; taken as a plain prefix it would
    // match every path.
    EXPECT_EQ(nothing->shared_folders(), (Strings{""}));
    EXPECT_EQ(check_tool_path(*nothing, real), std::unexpected("that path is outside the shared folders"));
}

TEST(ToolSetPaths, RemovedPathsAreReplacedWhole) {
    TempTree tree;
    const auto tools = tools_over({tree.root()});
    tools->set_removed_paths({"/x/../y", "/z"});
    // The list reads back exactly as it was set, with the double dot still in it.
    EXPECT_EQ(tools->removed_paths(), (Strings{"/x/../y", "/z"}));
    tools->set_removed_paths({});
    EXPECT_TRUE(tools->removed_paths().empty());
    EXPECT_EQ(tools->shared_folders(), (Strings{tree.root()}));
}

TEST(ToolSetDefinitions, FourToolsOrFiveWithSearch) {
    const auto names = [](const std::vector<ToolDefinition>& definitions) {
        Strings out;
        for (const ToolDefinition& definition : definitions) out.push_back(definition.name);
        return out;
    };
    const auto plain = tools_over({});
    EXPECT_EQ(names(plain->definitions()), (Strings{"list_folder", "read_file", "file_info", "find_by_name"}));
    // The search callback finds nothing and is not expected to run; its presence alone adds the
    // fifth tool, at the end of the list.
    const auto searching =
        tools_over({}, {}, false,
                   KnowledgeSearch([](const std::string&, std::size_t) { return std::vector<kb::KnowledgeHit>{}; }));
    const std::vector<ToolDefinition> definitions = searching->definitions();
    EXPECT_EQ(names(definitions), (Strings{"list_folder", "read_file", "file_info", "find_by_name", "search_files"}));

    // The indexes follow the order of names checked above. Schemas are compared as raw text, so
    // the order of their keys matters too.
    EXPECT_EQ(definitions[3].description, "Find files and folders whose name contains the pattern, under a folder.");
    EXPECT_EQ(definitions[3].parameters.text,
              R"({"type":"object","properties":{"pattern":{"type":"string"},"scope":{"type":"string",)"
              R"("description":"Folder to search; the folder in view by default."}},"required":["pattern"]})");
    EXPECT_EQ(definitions[1].parameters.text,
              R"({"type":"object","properties":{"path":{"type":"string","description":"An absolute path."},)"
              R"("start":{"type":"integer","description":"Character to start from; 0 by default."},)"
              R"("max_chars":{"type":"integer","description":"At most 8000."}},"required":["path"]})");
    EXPECT_EQ(definitions[4].parameters.text,
              R"({"type":"object","properties":{"query":{"type":"string"},)"
              R"("k":{"type":"integer","description":"At most 10."}},"required":["query"]})");
    EXPECT_EQ(definitions[0].parameters.text, definitions[2].parameters.text);
}

TEST(ToolSetDefinitions, SubjectIsTheFirstStringArgument) {
    const auto tools = tools_over({});
    // Keys are tried in the order path, pattern, query, whatever their order in the JSON and
    // whichever tool is named. A number is passed over, so path 5 gives way to the pattern. A
    // scope does not count, and arguments that are no object, or that repeat the path key, give an
    // empty subject.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"path":5,"pattern":"*.pdf"})", "*.pdf"},
        {R"({"query":"q","path":"/p"})", "/p"},
        {R"({"query":"taxes"})", "taxes"},
        {"null", ""},
        {R"(["/p"])", ""},
        {R"({"scope":"/p"})", ""},
        {R"({"path":"/a","path":"/b"})", ""},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(tools->subject(tool_call("find_by_name", arguments)), expected) << arguments;
    EXPECT_TRUE(tools->extra_parts().empty());
}

// A tree for the path checks: Docs is shared, with a local-only and a removed folder in it.
class CheckToolPath : public ::testing::Test {
protected:
    // Docs2 shares its first letters with Docs, so it catches a check that compares prefixes
    // without stopping at a folder boundary. The link "away" lies inside Docs by name but leads
    // out of it.
    void SetUp() override {
        docs = tree.folder("Docs");
        tree.file("Docs/a.txt", "a");
        tree.file("Docs2/b.txt", "b");
        tree.file("outside/secret.txt", "s");
        tree.file("Docs/Local/x.txt", "x");
        tree.file("Docs/Gone/old.txt", "o");
        tree.link("Docs/away", tree / "outside/secret.txt");
        policy.folder_rules.push_back({tree / "Docs/Local", providers::FolderAccess::LocalOnly});
    }

    // Uses the policy as it stands at the call, so a test must change the policy before making its
    // tools. The folder "outside" is listed as removed although it is not shared, which lets a
    // test see which refusal comes first.
    std::shared_ptr<ToolSet> make(bool online) {
        auto tools = tools_over({docs}, policy, online);
        tools->set_removed_paths({tree / "Docs/Gone", tree / "outside"});
        return tools;
    }

    TempTree tree;
    std::string docs;
    providers::PrivacyPolicy policy;
};

TEST_F(CheckToolPath, AnswersInOrder) {
    const auto offline = make(false);
    const auto online = make(true);
    const std::string outside = "that path is outside the shared folders";
    struct Case {
        std::string path;
        bool online;
        std::expected<std::string, std::string> expected;
    };
    // Accepted paths come back normalised, so Docs/../Docs/a.txt gives Docs/a.txt. A missing file
    // passes, since existence is not part of this check. The local-only file is accepted offline
    // and refused online, with nothing else changed between the two rows.
    const Case cases[] = {
        {docs + "/../Docs/a.txt", false, docs + "/a.txt"},
        {docs, false, docs},
        {docs + "//missing.txt/", false, docs + "/missing.txt"},
        {"Docs/a.txt", false, std::unexpected("give an absolute path")},
        {"", false, std::unexpected("give an absolute path")},
        {tree / "Docs2/b.txt", false, std::unexpected(outside)},
        {docs + "/away", false, std::unexpected(outside)},
        // Outside comes before removed.
        {tree / "outside/secret.txt", false, std::unexpected(outside)},
        {docs + "/Gone/old.txt", false, std::unexpected("that path was removed from Knowledge")},
        {docs + "/Local/x.txt", false, docs + "/Local/x.txt"},
        {docs + "/Local/x.txt", true, std::unexpected("the user's privacy rules keep that path from AI")},
        {docs + "/a.txt", true, docs + "/a.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(check_tool_path(c.online ? *online : *offline, c.path), c.expected) << c.path;
}

TEST_F(CheckToolPath, CallsDispatchByExactName) {
    const auto tools = make(false);
    // Arguments that cannot be parsed, are no object or hold no string path get the same answer as
    // an empty path, not an error of their own.
    for (const char* arguments : {"null", R"(["/x"])", "{}", R"({"path":7})", "not json"})
        EXPECT_EQ(tools->call(tool_call("list_folder", arguments)), std::unexpected("give an absolute path"))
            << arguments;
    EXPECT_EQ(tools->call(tool_call("Read_File", "{}")), std::unexpected("there is no tool named Read_File"));
}

TEST_F(CheckToolPath, PrivacyModeKeepsEverythingFromOnlineModels) {
    policy.privacy_mode = true;
    EXPECT_FALSE(tool_path_allowed(*make(true), docs + "/a.txt"));
    EXPECT_TRUE(tool_path_allowed(*make(false), docs + "/a.txt"));
    // The tools made above keep their own policy, so this rule applies only to the set made on the
    // next line. Never refuses offline models too, unlike privacy mode, and the folder need not
    // exist for the rule to hold.
    policy.folder_rules.push_back({tree / "Docs/Never", providers::FolderAccess::Never});
    EXPECT_FALSE(tool_path_allowed(*make(false), docs + "/Never/n.txt"));
}

TEST_F(CheckToolPath, GrantedPathsHoldOnlyWhileTheyLeadToTheFoundFile) {
    const auto tools = make(false);
    const std::string outside = "that path is outside the shared folders";
    // A link found while it led into the shared folder loses its grant once it is
    // re-pointed at another file outside every shared folder.
    const std::string moving = tree.link("Docs/moving", docs + "/a.txt");
    grant_found_path(*tools, moving);
    EXPECT_TRUE(tools->is_granted(moving));
    // The old link has to go first, because create_symlink fails when the name is already taken.
    std::filesystem::remove(moving);
    std::filesystem::create_symlink(tree / "Docs2/b.txt", moving);
    EXPECT_EQ(check_tool_path(*tools, moving), std::unexpected(outside));

    // The same file moved out of the shared folder, with the link following it, still passes.
    const std::string kept = tree.file("Docs/kept.txt", "k");
    const std::string follow = tree.link("Docs/follow", kept);
    grant_found_path(*tools, follow);
    // The new folder is not shared, so only the grant can let the link through. A rename moves the
    // file itself rather than making a new one, which is why it still counts as the file that was
    // found.
    const std::string elsewhere = tree.folder("elsewhere") + "/kept.txt";
    std::filesystem::rename(kept, elsewhere);
    std::filesystem::remove(follow);
    std::filesystem::create_symlink(elsewhere, follow);
    EXPECT_EQ(check_tool_path(*tools, follow), follow);

    // A link that leads out of the shared folders is never recorded.
    grant_found_path(*tools, docs + "/away");
    EXPECT_FALSE(tools->is_granted(docs + "/away"));
    EXPECT_EQ(check_tool_path(*tools, docs + "/away"), std::unexpected("that path is outside the shared folders"));

    // A found folder joins the shared folders in its forms; a missing one is skipped.
    const std::string sub = tree.folder("Docs/sub");
    // The link's target is relative and resolves against Docs, the folder that holds the link.
    const std::string sub_link = tree.link("Docs/sublink", "sub");
    grant_found_path(*tools, sub_link);
    grant_found_path(*tools, docs + "/nothing");
    // The link comes first and its target second, both after the original root. The files granted
    // earlier do not appear here, since only folders join this list.
    EXPECT_EQ(tools->shared_folders(), (Strings{docs, sub_link, sub}));
    EXPECT_FALSE(tools->is_granted(docs + "/nothing"));
}

TEST_F(CheckToolPath, ListsMayChangeWhileCallsRun) {
    const auto tools = make(false);
    std::atomic<bool> done = false;
    // Each new list still contains Docs/Gone, as does the one set by make(), so there is no moment
    // at which old.txt may pass. The second entry changes on every round so that the list really
    // is replaced.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            tools->set_removed_paths({tree / "Docs/Gone", tree / ("x" + std::to_string(i))});
            grant_found_path(*tools, docs + "/a.txt");
        }
        done = true;
    });
    while (!done) {
        // An accepted path here would mean the reader saw a list that was cleared or half filled.
        // The checks are EXPECT and not ASSERT because an early return would destroy the writer
        // thread before join(), which ends the whole program.
        EXPECT_EQ(check_tool_path(*tools, docs + "/Gone/old.txt"),
                  std::unexpected("that path was removed from Knowledge"));
        EXPECT_TRUE(check_tool_path(*tools, docs + "/a.txt").has_value());
    }
    writer.join();
}

}  // namespace
}  // namespace lumenforge::agent

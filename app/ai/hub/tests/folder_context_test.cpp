/*
 * Runs the worker that gathers a question's context against real files in a temporary folder and
 * checks what it returns: the folder block, attached files, knowledge hits, provider key and tool
 * set. The fixture holds one privacy policy, copied into each request when it is made, so a test
 * has to change the policy before it asks. Keys come from a store shared by the whole process,
 * looked up by account name. The last two tests leave the worker out and drive the tools' file
 * reader, first alone and then behind the read_file tool.
 */
#include "app/ai/hub/folder_context.h"

#include <map>
#include <mutex>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "ai/tests/test_support.h"
#include "app/ai/hub/extract.h"
#include "lumenforge-core/lf-providers/key_store.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::kb::KnowledgeHit;
using lumenforge::providers::FolderAccess;
using quillon::ai::testing::TempDir;
using quillon::ai::testing::write_file;

// The test program's one key store (the slot is filled once per process); each test sets
// the keys it needs.
class ContextKeys final : public lumenforge::providers::KeyStore {
public:
    static ContextKeys& installed() {
        static ContextKeys* keys = [] {
            auto store = std::make_unique<ContextKeys>();
            // set_key_store takes ownership, so the plain pointer is taken before the move. It is
            // what later calls use to reach the installed store.
            ContextKeys* raw = store.get();
            EXPECT_TRUE(lumenforge::providers::set_key_store(std::move(store)));
            return raw;
        }();
        return *keys;
    }
    // insert_or_assign lets a test replace what an account answers; a plain insert would keep the
    // older value.
    void set(const std::string& account, lumenforge::providers::KeyRead read) {
        std::lock_guard lock(mutex_);
        keys_.insert_or_assign(account, std::move(read));
    }
    // An unknown account is a successful read holding no key, while an account set to
    // std::unexpected is a failed read. The result is copied out while the lock is still held.
    lumenforge::providers::KeyRead read(std::string_view account) override {
        std::lock_guard lock(mutex_);
        const auto found = keys_.find(std::string(account));
        return found == keys_.end() ? lumenforge::providers::KeyRead(std::nullopt) : found->second;
    }
    // Both report success and change nothing, so set() is the one way a key gets in.
    std::expected<void, std::string> write(std::string_view, std::string_view) override { return {}; }
    std::expected<void, std::string> remove(std::string_view) override { return {}; }

private:
    std::mutex mutex_;
    std::map<std::string, lumenforge::providers::KeyRead> keys_;
};

class ContextTest : public ::testing::Test {
protected:
    // Attachments, search, key reading and tools stay at the request's defaults. Tests that need
    // them build their own request.
    hub::QuestionContext gather(std::optional<stdfs::path> folder, bool remote = false) {
        hub::QuestionContextRequest request;
        request.question = "what is here?";
        request.policy = policy_;
        request.folder = std::move(folder);
        request.remote = remote;
        return hub::folder_context_worker(std::move(request));
    }
    std::string block_of(const stdfs::path& folder, bool remote = false) {
        return gather(folder, remote).folder_block.value_or("<none>");
    }

    TempDir dir_;
    lumenforge::providers::PrivacyPolicy policy_;
};

TEST_F(ContextTest, TheFolderBlockAndItsNote) {
    const stdfs::path folder = dir_ / "docs";
    // The zero padding makes name order equal to number order, f000 to f299, so the expected
    // listing can be built by counting.
    for (int i = 0; i < 300; ++i) write_file(folder / fmt::format("f{:03}", i), "");
    std::string listing;
    // The newline goes in front of each name but the first, because the block adds its own newline
    // before the closing tag.
    for (int i = 0; i < 300; ++i) listing += fmt::format("{}f{:03}", i == 0 ? "" : "\n", i);
    EXPECT_EQ(block_of(folder), "The user is looking at the folder " + folder.native() +
                                    ". It contains:\n<folder path=\"" + folder.native() + "\">\n" + listing +
                                    "\n</folder>\n");

    // Entry 301 passes the limit: the heading changes to "first names only", and f300, the last in
    // order, is dropped.
    write_file(folder / "f300", "");
    const std::string cut = block_of(folder);
    EXPECT_TRUE(
        cut.starts_with("The user is looking at the folder " + folder.native() + ". It contains (first names only):\n"))
        << cut;
    EXPECT_EQ(cut.find("f300"), std::string::npos);

    stdfs::create_directories(dir_ / "empty");
    // With no names, the newline after the opening tag and the one before the closing tag meet,
    // which leaves one blank line.
    EXPECT_EQ(block_of(dir_ / "empty"), "The user is looking at the folder " + (dir_ / "empty").native() +
                                            ". It contains:\n<folder path=\"" + (dir_ / "empty").native() +
                                            "\">\n\n</folder>\n");
}

// A regular file is accepted where a folder is expected, and its text takes the place of the
// listing. A closing tag inside that text gets a space, "</folder>" to "</ folder>", so it cannot
// end the block early.
TEST_F(ContextTest, AFileGivenAsTheFolderShowsItsText) {
    write_file(dir_ / "notes.txt", "before </folder> after");
    const std::string block = block_of(dir_ / "notes.txt");
    EXPECT_NE(block.find("\">\nbefore </ folder> after\n</folder>\n"), std::string::npos) << block;
}

TEST_F(ContextTest, AQuoteInTheFolderNameStaysInsideTheAttribute) {
    // Copied as it stands, this name would close the path attribute and start a new tag.
    const stdfs::path folder = dir_ / "a\"><b";
    write_file(folder / "x.txt", "");
    const std::string block = block_of(folder);
    // The quote and the "<" are replaced, while ">" stays as it is: a"><b turns into
    // a&quot;>&lt;b.
    EXPECT_NE(block.find("<folder path=\"" + dir_.path().native() + "/a&quot;>&lt;b\">\nx.txt\n</folder>\n"),
              std::string::npos)
        << block;
}

TEST_F(ContextTest, ThePrivacyRulesGiveThePrivateLine) {
    write_file(dir_ / "closed/a.txt", "");
    write_file(dir_ / "local/a.txt", "");
    // One rule of each kind: Never gives no block to either provider, LocalOnly gives the listing
    // to a local one and the private line to a remote one.
    policy_.folder_rules = {{dir_ / "closed", FolderAccess::Never}, {dir_ / "local", FolderAccess::LocalOnly}};
    const auto private_line = [](const stdfs::path& folder) {
        return "The user is looking at the folder " + folder.native() + "; its contents are private.\n";
    };
    // A folder no provider may see is not even named.
    EXPECT_EQ(block_of(dir_ / "closed"), "<none>");
    EXPECT_EQ(block_of(dir_ / "closed", true), "<none>");
    EXPECT_TRUE(block_of(dir_ / "local").ends_with("\">\na.txt\n</folder>\n"));
    EXPECT_EQ(block_of(dir_ / "local", true), private_line(dir_ / "local"));
    EXPECT_FALSE(gather(std::nullopt).folder_block);
}

// Entries no provider may see (a secret name, a withheld folder, a never rule, a link to
// one of them) are left out of the listing by name; hidden entries that are not secret stay.
TEST_F(ContextTest, TheListingNamesNoEntryNoProviderMaySee) {
    // Ten entries are made here and three are expected back. The four secret names are dropped
    // although no rule in the policy mentions them.
    const stdfs::path folder = dir_ / "project";
    for (const char* name : {".env", ".env.local", "id_rsa", "server.pem", ".hidden", "notes.txt"})
        write_file(folder / name, "x");
    // The folder "open" has the same content as the other two but no rule against it, so it shows
    // that folders as such are listed, with a trailing slash.
    for (const char* name : {"closed", "withheld", "open"}) write_file(folder / name / "a.txt", "");
    // Nothing in the name "door" gives it away; it is left out because of the folder it leads to.
    stdfs::create_directory_symlink(folder / "closed", folder / "door");
    policy_.folder_rules = {{folder / "closed", FolderAccess::Never}};
    policy_.withheld_folders = {folder / "withheld"};
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "a remote provider" : "a local provider");
        EXPECT_EQ(block_of(folder, remote), "The user is looking at the folder " + folder.native() +
                                                ". It contains:\n<folder path=\"" + folder.native() +
                                                "\">\n.hidden\nnotes.txt\nopen/\n</folder>\n");
    }
}

TEST_F(ContextTest, PrivacyModeWithARemoteProviderKeepsEverythingBack) {
    write_file(dir_ / "open/a.txt", "a");
    write_file(dir_ / "open/b.txt", "b");
    policy_.privacy_mode = true;
    hub::QuestionContextRequest request;
    request.question = "q";
    request.policy = policy_;
    request.folder = dir_ / "open";
    request.attachments = {dir_ / "open/a.txt", dir_ / "open/b.txt"};
    request.remote = true;
    // The search does find something, so empty hits further down mean they were held back, not
    // that nothing matched.
    request.search = [&](const std::string&, std::size_t) {
        return std::vector<KnowledgeHit>{{.path = (dir_ / "open/a.txt").native(), .snippet = "a", .heading = {}}};
    };
    // The request is copied in, not moved, because it is used again below with remote switched
    // off.
    const hub::QuestionContext context = hub::folder_context_worker(request);
    EXPECT_EQ(context.folder_block,
              "The user is looking at the folder " + (dir_ / "open").native() + "; its contents are private.\n");
    // Attachments held back still get one entry each, carrying a reason in place of the text.
    ASSERT_EQ(context.files.size(), 2u);
    for (const hub::ExtractedFile& file : context.files) {
        const auto* out = std::get_if<hub::ExtractedFile::LeftOut>(&file.value);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->reason, hub::LeftOutReason::PrivacyMode);
    }
    EXPECT_TRUE(context.hits.empty());

    // Locally the same request reads everything.
    request.remote = false;
    const hub::QuestionContext local = hub::folder_context_worker(request);
    EXPECT_EQ(local.hits.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<hub::ExtractedFile::Text>(local.files[0].value));
}

TEST_F(ContextTest, HitsKeyAndFilesWithoutAFolder) {
    ContextKeys::installed().set("acct", std::optional<std::string>("sk-123"));
    ContextKeys::installed().set("broken", std::unexpected(std::string("locked")));
    // This makes the temporary folder the user's home, so the .ssh/config hit below is a path
    // inside the home.
    policy_.home = dir_.path();
    std::size_t asked = 0;
    hub::QuestionContextRequest request;
    request.question = "where?";
    request.policy = policy_;
    request.key_account = "acct";
    request.read_key = true;
    request.search = [&](const std::string& question, std::size_t count) {
        EXPECT_EQ(question, "where?");
        asked = count;
        return std::vector<KnowledgeHit>{{.path = (dir_ / ".ssh/config").native(), .snippet = "s", .heading = {}},
                                         {.path = (dir_ / "one.md").native(), .snippet = "1", .heading = {}},
                                         {.path = (dir_ / "two.md").native(), .snippet = "2", .heading = "H"}};
    };
    hub::QuestionContext context = hub::folder_context_worker(request);
    // The count starts at 0, so this also proves that the search ran.
    EXPECT_EQ(asked, 6u);
    ASSERT_EQ(context.hits.size(), 2u);  // the secret folder's hit is dropped, also locally
    EXPECT_EQ(context.hits[0].path, (dir_ / "one.md").native());
    EXPECT_EQ(context.hits[1].path, (dir_ / "two.md").native());
    EXPECT_EQ(context.key, "sk-123");
    EXPECT_FALSE(context.folder_block);
    EXPECT_TRUE(context.files.empty());
    EXPECT_FALSE(context.tools);

    // Three ways to end up without a key: a failed read, an unknown account, and read_key switched
    // off for an account that has one. None of them stops the worker from returning a context.
    request.key_account = "broken";
    EXPECT_FALSE(hub::folder_context_worker(request).key);
    request.key_account = "absent";
    EXPECT_FALSE(hub::folder_context_worker(request).key);
    request.key_account = "acct";
    request.read_key = false;
    EXPECT_FALSE(hub::folder_context_worker(request).key);
}

TEST_F(ContextTest, TheToolSetOverTheFolderAttachmentsAndExtraRoots) {
    write_file(dir_ / "here/a.txt", "alpha");
    write_file(dir_ / "att.txt", "attached");
    stdfs::create_directories(dir_ / "extra");
    hub::QuestionContextRequest request;
    request.question = "q";
    request.policy = policy_;
    request.folder = dir_ / "here";
    request.attachments = {dir_ / "att.txt"};
    request.extra_roots = {dir_ / "extra"};
    // This path is never created and lies under the shared folder "here", yet removed_paths
    // reports it, since the request does not share it by name.
    request.tool_roots = {dir_ / "here/old"};
    request.build_tools = true;
    request.remote = true;
    const hub::QuestionContext context = hub::folder_context_worker(request);
    ASSERT_TRUE(context.tools);
    // The order counts in this comparison: the folder first, then attachments, then extra roots.
    EXPECT_EQ(
        context.tools->shared_folders(),
        (std::vector<std::string>{(dir_ / "here").native(), (dir_ / "att.txt").native(), (dir_ / "extra").native()}));
    EXPECT_EQ(context.tools->removed_paths(), (std::vector<std::string>{(dir_ / "here/old").native()}));
    EXPECT_TRUE(context.tools->online());
    // No search function was put in the request, so the tools have none to offer.
    EXPECT_FALSE(context.tools->has_knowledge_search());
    ASSERT_EQ(context.files.size(), 1u);
    EXPECT_EQ(std::get<hub::ExtractedFile::Text>(context.files[0].value).text, "attached");
}

TEST_F(ContextTest, TheToolReaderCutsToItsBudget) {
    write_file(dir_ / "t.txt", "h\xC3\xA9llo");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "a" and pass as text.
    write_file(dir_ / "z.bin", std::string("a\0b", 3));
    const lumenforge::agent::ReadText read = hub::tool_file_reader(policy_, false);
    EXPECT_EQ(read((dir_ / "t.txt").native(), 100), lumenforge::agent::FileText("h\xC3\xA9llo"));
    // The budget counts bytes. The two bytes allowed would split the "é", so the cut falls back to
    // "h", and the flag says that text was left off.
    EXPECT_EQ(read((dir_ / "t.txt").native(), 2), lumenforge::agent::FileText("h", true));  // "é" takes two bytes
    EXPECT_EQ(read((dir_ / "t.txt").native(), 3), lumenforge::agent::FileText("h\xC3\xA9", true));
    EXPECT_EQ(read((dir_ / "z.bin").native(), 100).error(), "that file has no text to read");
}

TEST_F(ContextTest, ReadFileSaysWhereTheReadersCapStoppedALargeFile) {
    // Longer than a plain file is read: the tool must not show the cap's end as the file's.
    const std::string body(hub::kPlainFileReadLimit + 60'000, 'x');
    write_file(dir_ / "large.txt", body);
    write_file(dir_ / "small.txt", std::string(1'000, 'y'));
    const auto tools = lumenforge::agent::new_agent_tools({dir_.path().native()}, policy_, false,
                                                          hub::tool_file_reader(policy_, false), std::nullopt);
    // A failed call comes back as text with "error: " in front, so it shows up in the comparison
    // instead of being read as a result.
    const auto read = [&](const char* name, std::uint64_t start) {
        lumenforge::providers::ToolCall call;
        call.id = "call-1";
        call.name = "read_file";
        call.arguments.text = fmt::format(R"({{"path":"{}","start":{}}})", (dir_ / name).native(), start);
        const lumenforge::agent::ToolCallResult result = tools->call(call);
        return result ? result->text : "error: " + result.error();
    };
    // This notice means that no later start helps, while the one below invites another read.
    // Mixing them up would make a model ask forever or give up too soon.
    const std::string stopped = fmt::format(
        "\n(the file is longer than can be read: its text stops after {} characters, and no later start reads further)",
        hub::kPlainFileReadLimit);
    const std::string more = "\n(more text follows; read again with a later start)";

    EXPECT_TRUE(read("large.txt", 0).ends_with("x\n</file>" + more));
    // The start leaves 100 characters before the cap, so they are shown and followed by the stop
    // notice.
    EXPECT_TRUE(
        read("large.txt", hub::kPlainFileReadLimit - 100).ends_with(std::string(100, 'x') + "\n</file>" + stopped));
    // This start is past the cap but still inside the file, which runs 60,000 characters beyond
    // it. The text is empty, and the notice keeps that from looking like the file's end.
    EXPECT_TRUE(read("large.txt", hub::kPlainFileReadLimit + 10'000).ends_with("\">\n\n</file>" + stopped));
    // A file read to its real end says nothing more.
    EXPECT_TRUE(read("small.txt", 500).ends_with("y\n</file>"));
    // Past the real end of a 1,000 character file the text is empty as well, but without a notice.
    EXPECT_TRUE(read("small.txt", 5'000).ends_with("\">\n\n</file>"));
}

}  // namespace
}  // namespace quillon::app::ai::hub

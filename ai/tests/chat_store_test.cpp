/*
 * Checks how chats get ids, file paths and titles, how a conversation becomes the history sent to
 * a provider, and how chats are saved, listed and renamed. Time and randomness come in through a
 * ChatClock, so ids and dates can be compared with fixed values. The tests on files each work in
 * their own temporary folder, filled partly through write_chat_file and partly with hand-written
 * bytes, and then read back through list_saved_chats and load_chat. An id ties the steps together:
 * it names the file, is checked before a path is made from it, and is also stored inside the file.
 */
#include "ai/chats/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ai/tests/test_support.h"
#include "core/log.h"
#include "core/path.h"

namespace quillon::ai {
namespace {

namespace lp = lumenforge::providers;
using std::chrono::system_clock;

// Fills in author and text only. Tests that need files, a failure or the streaming flag set them
// on the returned message afterwards.
ChatMessage message(ChatAuthor who, std::string text) {
    ChatMessage m;
    m.who = who;
    m.text = std::move(text);
    return m;
}

// A clock that stands still at 1'700'000'000'123 ms with 4660 as its random value. In an id these
// appear in hex as 18bcfe5687b and 1234, which is the prefix the tests look for.
ChatClock fixed_clock() {
    return ChatClock{[] { return system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123)); },
                     [] { return std::uint32_t{4660}; }};
}

TEST(ChatStore, Ids) {
    EXPECT_EQ(make_chat_id(1'700'000'000'000, 4660, 0), "18bcfe56800-1234-0000");
    // The second and third parts keep only their low 16 bits, in four hex digits: 70000 is 0x11170
    // and gives 1170, 65537 is 0x10001 and gives 0001.
    EXPECT_EQ(make_chat_id(0, 70000, 65537), "0-1170-0001");
    // A time before the epoch counts as 0, so no minus sign gets into the id, where "-" separates
    // the parts.
    EXPECT_EQ(make_chat_id(-1, 0, 0xABCD), "0-0000-abcd");

    const Chat a = new_chat(fixed_clock());
    const Chat b = new_chat(fixed_clock());
    EXPECT_TRUE(a.id.starts_with("18bcfe5687b-1234-"));
    EXPECT_NE(a.id, b.id);  // same millisecond, another counter value
    // The dates are whole seconds: the 123 ms that show in the id are dropped here.
    EXPECT_EQ(a.created, 1'700'000'000);
    EXPECT_EQ(a.updated, a.created);
    EXPECT_TRUE(a.title.empty() && a.messages.empty() && !a.titled && !a.provider && !a.knowledge);

    // Ten seconds before the epoch: both the id and the created date stop at 0 instead of going
    // negative.
    const ChatClock before_epoch{[] { return system_clock::time_point(std::chrono::seconds(-10)); },
                                 [] { return std::uint32_t{1}; }};
    const Chat old = new_chat(before_epoch);
    EXPECT_TRUE(old.id.starts_with("0-0001-"));
    EXPECT_EQ(old.created, 0);
}

TEST(ChatStore, FilePathChecksTheId) {
    const std::filesystem::path folder = "/x/ai/chats";
    EXPECT_EQ(chat_file_path(folder, "18bcfe56800-1234-0000"), folder / "18bcfe56800-1234-0000.json");
    // Capital hex digits pass the check too, although make_chat_id writes small ones, and they are
    // kept as given in the file name.
    EXPECT_EQ(chat_file_path(folder, "ABC-def"), folder / "ABC-def.json");
    // An id may hold only hex digits and "-", and may not be empty. That shuts out every separator
    // and dot, so an id cannot lead out of the folder; "abg" fails on its g alone.
    for (std::string_view bad : {"", "/", ".", "..", "a/b", "abg", "a.json"})
        EXPECT_FALSE(chat_file_path(folder, bad)) << bad;
    EXPECT_FALSE(chat_file_path(std::nullopt, "abc"));
    // The chats folder is found from the settings file: its name is dropped and ai/chats is added
    // to the folder that held it.
    EXPECT_EQ(chats_folder_for("/home/u/.config/quillon/settings.toml"), "/home/u/.config/quillon/ai/chats");
}

TEST(ChatStore, ProvisionalTitle) {
    const std::string sixty(60, 'a');
    struct Case {
        std::string text;
        std::string title;
    };
    const Case cases[] = {
        {sixty, sixty},
        {sixty + "b", sixty + "\u2026"},
        {std::string(59, 'a') + " b", std::string(59, 'a') + "\u2026"},
        {"  Sort my photos \r\nplease", "Sort my photos"},
        {"\nSecond line", ""},
        {"", ""},
        {std::string(62, 'x').replace(0, 2, "\u00E9"), "\u00E9" + std::string(59, 'x') + "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(provisional_title(c.text), c.title) << c.text;

    Chat chat = new_chat(fixed_clock());
    // Cleared so that the check on the updated date below can only pass if appending sets it from
    // the clock.
    chat.updated = 0;
    // The first line of this message is blank, so the title stays empty and the next message still
    // gets to supply it. Once a title is there, later messages leave it alone.
    append_chat_message(chat, "\n", fixed_clock());
    EXPECT_EQ(chat.title, "");
    append_chat_message(chat, " Second try ", fixed_clock());
    EXPECT_EQ(chat.title, "Second try");
    append_chat_message(chat, "Third", fixed_clock());
    EXPECT_EQ(chat.title, "Second try");
    // Trimming touches the title only; the message keeps its text as it was typed.
    EXPECT_EQ(chat.messages[1].text, " Second try ");
    EXPECT_EQ(chat.updated, 1'700'000'000);
    // A provisional title does not set this flag. Renaming does, as the rename further down shows.
    EXPECT_FALSE(chat.titled);
}

TEST(ChatStore, History) {
    // Six messages, of which three reach the history. The notice, the user message with neither
    // text nor files, and the answer still streaming are left out.
    std::vector<ChatMessage> messages{message(ChatAuthor::User, ""),
                                      message(ChatAuthor::Assistant, "partial"),
                                      message(ChatAuthor::Notice, "no provider"),
                                      message(ChatAuthor::User, ""),
                                      message(ChatAuthor::Assistant, "ok"),
                                      message(ChatAuthor::Assistant, "streaming")};
    // A message without text is still sent when it has files. The path "/" has no last part to
    // show, so it is named whole.
    messages[0].files = {"/d/a.txt", "/"};
    // A failed answer is replaced by "(no answer)", so its partial text is not passed on as if it
    // were a reply.
    messages[1].failed = "timeout";
    messages[4].used = {"/d/caf\xff.txt", "/d/b"};
    messages[5].streaming = true;
    const auto history = chat_history_messages(messages, {});
    auto text = [](const lp::TextMessage& m) { return std::get<lp::TextPart>(m.parts.at(0)).text; };
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].role, lp::MessageRole::User);
    EXPECT_EQ(text(history[0]), "\n\n(Attached: a.txt, /)");
    EXPECT_EQ(history[1].role, lp::MessageRole::Assistant);
    EXPECT_EQ(text(history[1]), "(no answer)");
    EXPECT_EQ(text(history[2]), "ok\n\n(Files read for this answer: caf\uFFFD.txt, b)");
}

// A file no provider may see goes unnamed in the conversation, whenever the rule came.
TEST(ChatStore, HistoryNamesNoFileNoProviderMaySee) {
    std::vector<ChatMessage> messages{message(ChatAuthor::User, "what is in these?"),
                                      message(ChatAuthor::Assistant, "ok"), message(ChatAuthor::User, "and this?")};
    // Two different grounds for leaving a name out: .env and id_rsa are held back by their names
    // although no rule covers /d, and plan.txt by the rule on /closed. Only notes.txt is left.
    messages[0].files = {"/d/.env", "/d/notes.txt", "/closed/plan.txt", "/d/id_rsa"};
    messages[1].used = {"/d/notes.txt", "/closed/plan.txt"};
    // When the only attached file is held back, the whole "(Attached: ...)" note goes, not just
    // the name, so the text ends with the question.
    messages[2].files = {"/d/.env.local"};
    lp::PrivacyPolicy policy;
    policy.folder_rules = {{"/closed", lp::FolderAccess::Never}};
    const auto history = chat_history_messages(messages, policy);
    auto text = [](const lp::TextMessage& m) { return std::get<lp::TextPart>(m.parts.at(0)).text; };
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(text(history[0]), "what is in these?\n\n(Attached: notes.txt)");
    EXPECT_EQ(text(history[1]), "ok\n\n(Files read for this answer: notes.txt)");
    EXPECT_EQ(text(history[2]), "and this?");
}

TEST(ChatStore, Sources) {
    testing::TempDir dir;
    testing::write_file(dir / "docs/a.txt", "a");
    std::filesystem::create_symlink(dir / "docs/a.txt", dir / "link.txt");

    ChatMessage m;
    // Three spellings of one path give one source. The first text given, "Intro", is kept over the
    // later "Other", and the numbers 3, 3 and 5 are gathered as 3 and 5 without the repeat.
    add_message_source(m, "docs/./a.txt", std::nullopt, 3);
    add_message_source(m, "docs//a.txt", "Intro", 3);
    add_message_source(m, "x/../docs/a.txt/", "Other", 5);
    ASSERT_EQ(m.sources.size(), 1u);
    EXPECT_EQ(m.sources[0], (Source{"docs/a.txt", "Intro", {3, 5}}));

    // An absolute path is not matched with the relative "docs/a.txt" above, so it starts a second
    // source.
    add_message_source(m, dir / "docs/a.txt", std::nullopt, std::nullopt);
    // The link leads to the file just added, so it joins that source, fills in the missing text
    // and number, and leaves the path as first given.
    add_message_source(m, dir / "link.txt", "H", 1);
    // A leading ".." has nothing before it to cancel, so it stays in the path.
    add_message_source(m, "../a", std::nullopt, std::nullopt);
    ASSERT_EQ(m.sources.size(), 3u);
    EXPECT_EQ(m.sources[1], (Source{dir / "docs/a.txt", "H", {1}}));
    EXPECT_EQ(m.sources[2].path, "../a");
    // Worked on the text alone, without looking at the disk: each ".." takes away the part before
    // it, first b and then a, which leaves /c.
    EXPECT_EQ(normalize_path_lexically("/a/./b/../../c"), "/c");
}

// Holds one user message, because a chat with nothing but a notice is neither written nor listed,
// as the next test shows.
Chat saved_chat(std::string id, std::int64_t updated, std::string title) {
    Chat chat;
    chat.id = std::move(id);
    chat.title = std::move(title);
    chat.created = 1;
    chat.updated = updated;
    chat.messages.push_back(message(ChatAuthor::User, "q"));
    return chat;
}

TEST(ChatStore, SaveLoadListRename) {
    testing::TempDir dir;
    const std::filesystem::path folder = dir / "ai/chats";  // created by the first save
    EXPECT_TRUE(list_saved_chats(folder).empty());
    EXPECT_TRUE(list_saved_chats(std::nullopt).empty());

    Chat empty = saved_chat("e0", 50, "empty");
    // With its only message turned into a notice, the chat has nothing worth saving: the write
    // reports success and makes no file.
    empty.messages.front().who = ChatAuthor::Notice;
    ASSERT_TRUE(write_chat_file(folder, empty));
    EXPECT_FALSE(std::filesystem::exists(folder / "e0.json"));
    // Having no folder, or an id that cannot name a file, also counts as success, so callers need
    // not check for either before saving.
    ASSERT_TRUE(write_chat_file(std::nullopt, saved_chat("a", 1, "x")));
    ASSERT_TRUE(write_chat_file(folder, saved_chat("a/b", 1, "x")));

    // Saved out of order by date, so the listing has to sort them itself.
    for (const Chat& chat : {saved_chat("a1", 10, "old"), saved_chat("a2", 30, "new"), saved_chat("a3", 20, "mid")})
        ASSERT_TRUE(write_chat_file(folder, chat));
    // Not chat files, or not readable ones.
    const std::string other = *encode_chat(saved_chat("bb", 99, "hidden"));
    // These hold a valid chat dated 99, which would come first if it were listed. The ending must
    // be exactly ".json", in small letters, with a name before it.
    for (const char* name : {"a.JSON", ".json", "b.json.bak", "b.jsonx"}) testing::write_file(folder / name, other);
    testing::write_file(folder / "c.json", "{");
    // Valid contents, but a chat with only a notice in it, so the listing passes over it just as
    // saving does.
    testing::write_file(folder / "d.json", *encode_chat(empty));
    // Listed under its stored id, not its file name.
    testing::write_file(folder / "f0.json", *encode_chat(saved_chat("ff", 20, "stored")));

    const auto listed = list_saved_chats(folder);
    // The four are a1, a2, a3 and ff.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (ChatSummary{"a2", "new", 30}));
    EXPECT_EQ(listed[3], (ChatSummary{"a1", "old", 10}));
    // a3 and ff share the date 20 and come in whatever order the folder gives them, so only the
    // date is compared here.
    EXPECT_EQ(listed[1].updated, 20);
    EXPECT_EQ(listed[2].updated, 20);

    EXPECT_EQ(load_chat(folder, "a3"), saved_chat("a3", 20, "mid"));
    EXPECT_FALSE(load_chat(folder, "c"));
    EXPECT_FALSE(load_chat(folder, "99"));

    // Renaming trims the title and marks it as chosen, but leaves the updated date alone, so the
    // chat keeps its place in the listing.
    ASSERT_TRUE(rename_chat(folder, "a3", "  Holiday plans \n"));
    const auto renamed = load_chat(folder, "a3");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, "Holiday plans");
    EXPECT_TRUE(renamed->titled);
    EXPECT_EQ(renamed->updated, 20);
    EXPECT_TRUE(rename_chat(folder, "77", "x"));  // not saved: nothing to do
    EXPECT_FALSE(std::filesystem::exists(folder / "77.json"));

    // Renaming the chat stored as f0.json writes it back under its stored id.
    ASSERT_TRUE(rename_chat(folder, "f0", "Renamed"));
    EXPECT_EQ(load_chat(folder, "ff")->title, "Renamed");
}

TEST(ChatStore, ListingSkipsWhatCannotBeReadAndLogsIt) {
    testing::TempDir dir;
    for (const Chat& chat : {saved_chat("a1", 10, "one"), saved_chat("a2", 20, "two")})
        ASSERT_TRUE(write_chat_file(dir.path(), chat));
    testing::write_file(dir / "damaged.json", "{");
    std::filesystem::create_directory(dir / "folder.json");
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);  // opening it for reading would wait for ever
    // A link to nothing: the folder has the entry, but there is no file behind it.
    std::filesystem::create_symlink(dir / "nowhere", dir / "gone.json");

    log::ScopedLogCapture capture(log::Level::Warn);
    std::vector<std::string> listed;
    for (const ChatSummary& row : list_saved_chats(dir.path())) listed.push_back(row.id);
    // The four unreadable entries cost only themselves: the two good chats are still listed,
    // newest first.
    EXPECT_EQ(listed, (std::vector<std::string>{"a2", "a1"}));
    for (const char* skipped : {"damaged.json", "folder.json", "pipe.json", "gone.json"})
        EXPECT_TRUE(capture.contains(fmt::format("saved chat {} skipped: ", shown(dir / skipped)))) << skipped;
}

TEST(ChatStore, ListingKeepsTheFolderOrderForEqualTimes) {
    testing::TempDir dir;
    // With the same date on each chat, the sort has nothing to go by and must leave them in the
    // order it read them.
    for (const char* id : {"1", "2", "3", "4"}) ASSERT_TRUE(write_chat_file(dir.path(), saved_chat(id, 5, id)));
    std::vector<std::string> folder_order;
    // The order of directory_iterator is not specified, so the expected order is taken from the
    // folder itself and not from the names.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        folder_order.push_back(entry.path().stem().string());
    std::vector<std::string> listed;
    for (const ChatSummary& row : list_saved_chats(dir.path())) listed.push_back(row.id);
    EXPECT_EQ(listed, folder_order);
}

TEST(ChatStore, ListingReadsManyLongNames) {
    // Long names live on the heap, short ones inside the string: both must be read whole.
    testing::TempDir dir;
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        // The name is 205 hex digits and dashes, a valid id that still fits the usual 255-byte
        // limit with ".json" added. The repeated digit comes round every sixteen chats, so the
        // counter in front is what keeps the ids apart.
        std::string id = fmt::format("{:04x}-", i) + std::string(200, "0123456789abcdef"[i % 16]);
        ASSERT_TRUE(write_chat_file(dir.path(), saved_chat(id, i, "t")));
        ids.push_back(std::move(id));
    }
    const std::string other = *encode_chat(saved_chat("bb", 99, "hidden"));
    // Long names with a wrong ending: the ending has to be found at the true end of the name, and
    // these are left out like the short ones before.
    testing::write_file(dir / (std::string(200, 'x') + ".json.bak"), other);
    testing::write_file(dir / (std::string(200, 'y') + ".jsonx"), other);

    std::vector<std::string> listed;
    for (const ChatSummary& row : list_saved_chats(dir.path())) listed.push_back(row.id);
    std::ranges::reverse(ids);  // newest first
    EXPECT_EQ(listed, ids);
}

}  // namespace
}  // namespace quillon::ai

/*
 * Pins down the JSON form of a saved chat: the exact bytes that encode_chat writes, what
 * decode_chat accepts or refuses, and how write_chat_file behaves when encoding fails. Writing has
 * one fixed form, while reading also takes array and tagged forms and skips unknown keys. Small
 * builders make the chats, and each test changes its own copy.
 */
#include "ai/chats/chat.h"

#include <gtest/gtest.h>

#include "ai/chats/store.h"
#include "ai/tests/test_support.h"

namespace quillon::ai {
namespace {

// Leaves provider, model and knowledge unset, so tests can add one part at a time. The negative
// created time shows that times are signed.
Chat minimal_chat() {
    Chat chat;
    chat.id = "18bcfe56800-1234-0000";
    chat.title = "T";
    chat.created = -5;
    chat.updated = 7;
    return chat;
}

// The other fields keep their defaults, which the encoder partly writes out and partly leaves
// away.
ChatMessage message(ChatAuthor who, std::string text) {
    ChatMessage m;
    m.who = who;
    m.text = std::move(text);
    return m;
}

ChatMessage question(std::string text) {
    return message(ChatAuthor::User, std::move(text));
}

// Key order and the lack of spaces are part of the check. Unset provider, model, failed and meta
// are written as null, and empty tools and sources as [], but an unset knowledge or an empty used
// list gets no key at all.
TEST(ChatFile, MinimalChatAndNewQuestionExactBytes) {
    EXPECT_EQ(*encode_chat(minimal_chat()),
              R"({"id":"18bcfe56800-1234-0000","title":"T","created":-5,"updated":7,"provider":null,"model":null,)"
              R"("messages":[],"attached":[],"titled":false})");
    Chat chat = minimal_chat();
    chat.messages.push_back(question("hi"));
    EXPECT_EQ(*encode_chat(chat),
              R"({"id":"18bcfe56800-1234-0000","title":"T","created":-5,"updated":7,"provider":null,"model":null,)"
              R"("messages":[{"who":"user","text":"hi","reasoning":"","failed":null,"meta":null,"tools":[],)"
              R"("sources":[]}],"attached":[],"titled":false})");
}

TEST(ChatFile, StringEscapes) {
    Chat chat = minimal_chat();
    chat.title = std::string("a\tb\x01\"c/d\x7f\u00E9\\\n");
    const std::string bytes = *encode_chat(chat);
    // The slash, the byte 0x7f and é pass through unescaped. The middle piece is an ordinary
    // literal because a raw string would not turn its escapes into bytes.
    EXPECT_NE(bytes.find(R"("title":"a\tb\u0001\"c/d)"
                         "\x7f\u00E9"
                         R"(\\\n")"),
              std::string::npos)
        << bytes;
    Chat control = minimal_chat();
    // 0x1f is the last control code before the space, and its escape uses lower-case hex digits.
    control.title = "\x1f";
    EXPECT_NE(encode_chat(control)->find(R"(\u001f)"), std::string::npos);
}

TEST(ChatFile, OptionalPartsAndPendingProposal) {
    Chat chat = minimal_chat();
    chat.provider = "p";
    chat.knowledge = false;
    ChatMessage answer;
    answer.who = ChatAuthor::Assistant;
    answer.text = "x";
    answer.failed = "boom";
    answer.tools = {ToolStep{"1", "read", "Reading a", ToolStepState::Done, "ok"}};
    // The first source has no heading and no cites: heading is written as null, cites is left out.
    // 4294967295 is the largest 32-bit unsigned value and must survive the round trip.
    answer.sources = {Source{"/d/a.txt", std::nullopt, {}}, Source{"/d/b.txt", "H", {0, 4294967295u}}};
    answer.used = {"/d/a.txt"};
    answer.ocr = "/p.png";
    answer.suggestions = {FollowUp{"Sort", FollowUpKind::Tidy, "/d"}, FollowUp{"Why?", FollowUpKind::Ask, {}}};
    answer.knowledge_ask = true;
    answer.settings = SettingProposal{{SettingChange{"theme", "dark", "Theme", "", "Dark"}}, ProposalState::Pending};
    answer.streaming = true;
    chat.messages = {question("q"), answer};
    chat.messages.push_back(message(ChatAuthor::Notice, "no provider"));

    const std::string pending = *encode_chat(chat);
    // A proposal that still waits for an answer is not saved; once declined, it is, as shown
    // further down.
    EXPECT_EQ(pending.find("\"settings\""), std::string::npos);
    EXPECT_NE(pending.find(R"("sources":[{"path":"/d/a.txt","heading":null},{"path":"/d/b.txt","heading":"H",)"
                           R"("cites":[0,4294967295]}],"used":["/d/a.txt"],"ocr":"/p.png","suggestions":)"
                           R"([{"label":"Sort","kind":"tidy","target":"/d"},{"label":"Why?","kind":"ask"}],)"
                           R"("knowledge_ask":true})"),
              std::string::npos)
        << pending;
    // knowledge is false here, not unset, and so it does get a key.
    EXPECT_TRUE(pending.ends_with(R"("titled":false,"knowledge":false})"));

    // Reading back clears the streaming flag and has no pending proposal.
    Chat expected = chat;
    expected.messages[1].streaming = false;
    expected.messages[1].settings.reset();
    EXPECT_EQ(*decode_chat(pending), expected);

    chat.messages[1].settings->state = ProposalState::Declined;
    // The chat's own message still has streaming set, while expected has it cleared, so the second
    // round trip shows again that the flag is not stored.
    expected.messages[1].settings = chat.messages[1].settings;
    const std::string declined = *encode_chat(chat);
    EXPECT_NE(declined.find(R"("settings":{"changes":[{"id":"theme","value":"dark","label":"Theme","from":"",)"
                            R"("to":"Dark"}],"state":"declined"}})"),
              std::string::npos);
    EXPECT_EQ(*decode_chat(declined), expected);
}

// 0xff cannot occur in valid UTF-8. The failed save must leave the earlier file byte for byte as
// it was, which is why its content is read before the bad path is added.
TEST(ChatFile, InvalidUtf8PathFailsAndKeepsTheFile) {
    testing::TempDir dir;
    Chat chat = minimal_chat();
    chat.messages.push_back(question("q"));
    ASSERT_TRUE(write_chat_file(dir.path(), chat));
    const std::string before = testing::read_file(dir / (chat.id + ".json"));

    chat.attached.push_back(std::filesystem::path("/tmp/bad\xff"));
    const auto encoded = encode_chat(chat);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().text, "path contains invalid UTF-8 characters");
    const auto saved = write_chat_file(dir.path(), chat);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "path contains invalid UTF-8 characters");
    EXPECT_EQ(testing::read_file(dir / (chat.id + ".json")), before);
}

// Stops inside the open messages array, so each tail must close the message list and the chat
// object itself.
constexpr std::string_view kHead = R"({"id":"a","title":"t","created":1,"updated":2,"messages":[)";

TEST(ChatFile, ReadingRefusesStrictly) {
    // Reading is strict about the case of names, repeated keys, a null or a number where another
    // type belongs, and cites outside 0 to 4294967295. Leaving reasoning out is fine, but null is
    // not. The last three tails test a surplus array element, text after the chat and a trailing
    // comma.
    const std::string_view refused[] = {
        R"({"who":"User","text":"x"}]})",
        R"({"who":"user","text":"x","reasoning":null}]})",
        R"({"who":"user","text":"x","text":"y"}]})",
        R"({"who":"user","text":"x","sources":[{"path":"/a","cites":[-1]}]}]})",
        R"({"who":"user","text":"x","sources":[{"path":"/a","cites":[4294967296]}]}]})",
        R"({"who":"user","text":"x","tools":null}]})",
        R"({"who":"user","text":"x","knowledge_ask":1}]})",
        R"({"who":"user"}]})",
        R"(["user","x","",null,null,[],[],[],[],null,[],false,null,"extra"]]})",
        R"({"who":"user","text":"x"}]} x)",
        R"({"who":"user","text":"x"}],})",
    };
    for (std::string_view tail : refused) EXPECT_FALSE(decode_chat(std::string(kHead) + std::string(tail))) << tail;
    EXPECT_FALSE(decode_chat(R"({"id":"a","title":"t","created":1.5,"updated":2})"));
    // 1e3 is a whole number, yet the exponent form is refused for an integer field just like 1.5.
    EXPECT_FALSE(decode_chat(R"({"id":"a","title":"t","created":1e3,"updated":2})"));
    EXPECT_FALSE(decode_chat(R"({"id":"a","title":"t","updated":2})"));
}

TEST(ChatFile, ReadingAcceptsOtherFormsAndSkipsUnknownKeys) {
    const auto minimal =
        decode_chat(" {\"id\":\"a\",\"title\":\"t\",\"created\":-9223372036854775808,\"updated\":2}\r\n\t ");
    ASSERT_TRUE(minimal) << minimal.error().text;
    EXPECT_EQ(minimal->created, INT64_MIN);
    // knowledge is optional, so this tests that no value is present; a stored false would also
    // fail here.
    EXPECT_FALSE(minimal->provider || minimal->model || minimal->knowledge || minimal->titled);

    // Mixes the accepted forms: a message or tool step as an array whose left-out tail takes
    // defaults, and an enum value as an object with a null. An array is matched by position, so
    // the order of fields is part of the format.
    const auto chat =
        decode_chat(std::string(kHead) +
                    R"({"who":"assistant","text":"x","odd":{"a":[1,{"b":null}]},"settings":{"changes":[]}},)"
                    R"(["user","y"],{"who":{"notice":null},"text":"n","tools":[["1","read","L",{"done":null}]]}],)"
                    R"("attached":["/a"],"titled":true,"knowledge":null,"extra":[[]]})");
    ASSERT_TRUE(chat) << chat.error().text;
    ASSERT_EQ(chat->messages.size(), 3u);
    // settings came without a state and equals a default-made proposal, which is not the same as
    // having none.
    EXPECT_EQ(chat->messages[0].settings, SettingProposal{});
    EXPECT_EQ(chat->messages[1].who, ChatAuthor::User);
    EXPECT_EQ(chat->messages[1].reasoning, "");
    EXPECT_EQ(chat->messages[2].who, ChatAuthor::Notice);
    EXPECT_EQ(chat->messages[2].tools, (std::vector<ToolStep>{{"1", "read", "L", ToolStepState::Done, ""}}));
    EXPECT_TRUE(chat->titled);
    EXPECT_FALSE(chat->knowledge);
}

TEST(ChatFile, NestingLimit) {
    // levels counts the chat object too and must be at least 1. nested(127) is the object plus 126
    // arrays and passes; one more array is refused, even though it sits under a key that is
    // otherwise skipped.
    auto nested = [](int levels) {
        // The chat object is one level; an unknown key holds the rest.
        std::string deep = std::string(static_cast<std::size_t>(levels - 1), '[') +
                           std::string(static_cast<std::size_t>(levels - 1), ']');
        return std::string(R"({"id":"a","title":"t","created":1,"updated":2,"x":)") + deep + "}";
    };
    EXPECT_TRUE(decode_chat(nested(127)));
    EXPECT_FALSE(decode_chat(nested(128)));
}

}  // namespace
}  // namespace quillon::ai

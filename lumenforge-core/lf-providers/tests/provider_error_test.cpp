#include <gtest/gtest.h>

#include "core/utf8.h"
#include "lumenforge-core/lf-providers/provider_error.h"
#include "printers.h"

namespace {

using namespace lumenforge::providers;
using E = ProviderError;

TEST(ProviderError, FixedTexts) {
    struct Case {
        ProviderError error;
        std::string_view text;
    };
    const Case cases[] = {
        {E::BadKey{}, "the API key was not accepted"},
        {E::SlowDown{30}, "the provider asked to slow down"},
        {E::TooLong{}, "the request is too long for this model"},
        {E::NoModel{}, "this model is not available"},
        {E::Unavailable{}, "the provider is unavailable"},
        {E::Network{"timed out"}, "network error: timed out"},
        {E::Unexpected{"no choices"}, "unexpected answer: no choices"},
        {E::ToolCallsAsText{}, "the answer was only tool calls written as text"},
        {E::EmptyAnswer{true},
         "it used its whole length limit thinking and gave no answer; try again or pick another model"},
        {E::EmptyAnswer{false}, "it gave an empty answer"},
        {E::Refused{418, "teapot"}, "refused (418): teapot"},
        {E::Stopped{}, "stopped"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(RedactKeys, ReplacesEveryKeyTheLongestFirst) {
    const std::vector<std::string> keys = {"sk-1", "Bearer sk-1", ""};
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"unknown key Bearer sk-1", "unknown key <redacted>"},
        {"sk-1 and sk-1, bearer sk-1", "<redacted> and <redacted>, bearer <redacted>"},
        {"sk-12", "<redacted>2"},
        {"no key here", "no key here"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(redact_keys(c.text, keys), c.expected) << c.text;
    EXPECT_EQ(redact_keys("sk-1", std::vector<std::string>{}), "sk-1");

    EXPECT_EQ(redact_keys(E::Refused{400, "bad sk-1"}, keys), ProviderError(E::Refused{400, "bad <redacted>"}));
    EXPECT_EQ(redact_keys(E::Network{"sk-1"}, keys), ProviderError(E::Network{"<redacted>"}));
    EXPECT_EQ(redact_keys(E::Unexpected{"sk-1"}, keys), ProviderError(E::Unexpected{"<redacted>"}));
    EXPECT_EQ(redact_keys(E::SlowDown{3}, keys), ProviderError(E::SlowDown{3}));
}

TEST(ClassifyErrorBody, FindsTheMessageAndJudgesTheStatus) {
    struct Case {
        std::uint16_t status;
        std::optional<std::string_view> retry_after;
        std::string_view body;
        ProviderError expected;
    };
    const std::string_view string_error = R"({"error": "invalid key"})";
    const std::string_view no_message = R"({"error": {"type": "bad", "code": 7}})";
    const std::string_view top_message = R"({"message": "  overloaded  "})";
    const Case cases[] = {
        // A context phrase wins at any status, in any letter case.
        {400, {}, R"({"error": {"message": "This model's Maximum Context length is 8192 tokens"}})", E::TooLong{}},
        {500, {}, "prompt is too long: 300000 tokens", E::TooLong{}},
        {0, {}, R"({"error": {"message": "Too Many Tokens"}})", E::TooLong{}},
        {401, {}, string_error, E::BadKey{}},
        {403, {}, string_error, E::BadKey{}},
        // A model without tool support is a refusal the agent can retry without tools,
        // also where the provider answers 403 or 404; a 401 stays a bad key.
        {404,
         {},
         R"({"error": {"message": "llama2 does not support tools"}})",
         E::Refused{404, "llama2 does not support tools"}},
        {403,
         {},
         "Tool use is not supported for this model",
         E::Refused{403, "Tool use is not supported for this model"}},
        {401, {}, "tools are not supported", E::BadKey{}},
        {403, {}, "tool access denied for this key", E::BadKey{}},
        {404, {}, "model not found", E::NoModel{}},
        {418, {}, string_error, E::Refused{418, "invalid key"}},
        {404, {}, "", E::NoModel{}},
        {400, {}, no_message, E::Refused{400, std::string(no_message)}},
        {400, {}, R"({"error": {"message": 42}})", E::Refused{400, R"({"error": {"message": 42}})"}},
        // With a member "error" that is no string, "message" is not consulted.
        {400, {}, R"({"error": 5, "message": "m"})", E::Refused{400, R"({"error": 5, "message": "m"})"}},
        {503, {}, top_message, E::Unavailable{}},
        {409, {}, top_message, E::Refused{409, "overloaded"}},
        {400, {}, "[\"error\"]", E::Refused{400, "[\"error\"]"}},
        {402, {}, "  Payment Required\n", E::Refused{402, "Payment Required"}},
        {422, {}, "", E::Refused{422, ""}},
        {0, {}, R"({"error": {"message": "Bad Things"}})", E::Refused{0, "Bad Things"}},
        {599, {}, "x", E::Unavailable{}},
        {600, {}, "x", E::Refused{600, "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_error_body(c.status, c.retry_after, c.body), c.expected) << c.status << " " << c.body;
}

TEST(ClassifyErrorBody, RetryAfterIsAPlainNumberOfSeconds) {
    struct Case {
        std::optional<std::string_view> header;
        std::optional<std::uint64_t> wait;
    };
    const Case cases[] = {
        {"30", 30},
        {"+30", 30},
        {" 30\t", 30},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},  // overflow
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++3", std::nullopt},
        {"3s", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify_error_body(429, c.header, "{}"), ProviderError(E::SlowDown{c.wait}))
            << c.header.value_or("(none)");
}

TEST(ClassifyErrorBody, KeepsThreeHundredCharactersNeverCuttingOne) {
    const std::string ascii(1000, 'a');
    const ProviderError long_body = classify_error_body(400, {}, ascii);
    const auto* refused = long_body.get_if<E::Refused>();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->message, std::string(300, 'a'));

    std::string wide;
    for (int i = 0; i < 1000; ++i) wide += (i % 2 == 0) ? "\xC3\xA9" : "\xE2\x82\xAC";  // é and €
    const ProviderError wide_body = classify_error_body(400, {}, "  " + wide);
    const auto* cut = wide_body.get_if<E::Refused>();
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(quillon::is_valid_utf8(cut->message));
    EXPECT_EQ(cut->message.size(), 150u * 2 + 150u * 3);
    EXPECT_TRUE(wide.starts_with(cut->message));

    // The letters stay as received; only the phrase test lower-cases.
    const ProviderError mixed_case = classify_error_body(400, {}, R"({"error": {"message": "ÉNORME Quota"}})");
    const auto* kept = mixed_case.get_if<E::Refused>();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->message, "ÉNORME Quota");
}

}  // namespace

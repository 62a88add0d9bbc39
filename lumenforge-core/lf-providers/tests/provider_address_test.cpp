#include <gtest/gtest.h>

#include "lumenforge-core/lf-providers/provider_address.h"

namespace {

using namespace lumenforge::providers;

TEST(IsLocalBaseUrl, AcceptsOnlyTheLoopbackHostExactly) {
    struct Case {
        std::string_view url;
        bool expected;
    };
    const Case cases[] = {
        {"http://localhost:8080", true},
        {"https://127.0.0.1/api", true},
        {"http://[::1]:8080/api", true},
        {"localhost:8080", true},
        {"http://localhost?x=1", true},
        {"http://localhost#frag", true},
        {"http://[::1", true},  // no closing bracket: the host runs to the end
        {"http://localhost2:8080", false},
        {"http://user@localhost:8080", false},
        {"http://localhost:8080@evil.example", false},
        {"HTTP://LOCALHOST:8080", false},
        {"http://LOCALHOST:8080", false},
        {"http://127.0.0.2", false},
        {"http://192.168.1.5:8080", false},
        {"http://[::2]:8080", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_local_base_url(c.url), c.expected) << c.url;
}

TEST(MustWithholdKey, KeepsKeysOffPlainHttpToOtherMachines) {
    struct Case {
        std::string_view base;
        std::optional<std::string> key;
        bool expected;
    };
    const Case cases[] = {
        {"https://api.example.com/v1", "k", false},
        {"http://api.example.com/v1", "k", true},
        {"http://localhost:11434/v1", "k", false},
        {"http://127.0.0.1:1234/v1", "k", false},
        {"http://api.example.com/v1", std::nullopt, false},
        {"http://api.example.com/v1", "", false},
        {"http://api.example.com/v1", " \t\xE3\x80\x80", false},  // only white space, U+3000 included
        {"HTTP://LOCALHOST:8080", "k", true},                     // the upper-case scheme defeats the local test
        {"HTTP://api.example.com", "k", true},
        {"  http://api.example.com  ", "k", true},
        {"  http://localhost:1  ", "k", false},
        {"http://", "k", true},
        {"http:/", "k", false},
    };
    for (const Case& c : cases) {
        const ProviderSpec spec{std::string(c.base), "m", c.key, ProviderKind::OpenAi};
        EXPECT_EQ(must_withhold_key(spec), c.expected) << "[" << c.base << "] key [" << c.key.value_or("-") << "]";
    }
}

TEST(RunsOnThisMachine, NeedsALocalKindAtALocalAddress) {
    EXPECT_TRUE(runs_on_this_machine({"http://localhost:11434/v1", "m", {}, ProviderKind::Ollama}));
    EXPECT_TRUE(runs_on_this_machine({"http://127.0.0.1:1234/v1", "m", {}, ProviderKind::LmStudio}));
    EXPECT_FALSE(runs_on_this_machine({"http://192.168.1.2:11434/v1", "m", {}, ProviderKind::Ollama}));
    EXPECT_FALSE(runs_on_this_machine({"http://localhost:8080/v1", "m", {}, ProviderKind::OpenAi}));
}

}  // namespace

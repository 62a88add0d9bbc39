#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef QUILLON_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "core/tests/support/end_of_run.h"
#include "core/tests/support/test_paths.h"

// Written for each program by quillon_test(): pairs of a name and its path relative to the
// program's folder, and pairs of a group (one quillon_test() call) and a source of it
// relative to the checkout, each list ended by a pair of null pointers.
extern "C" const char* const quillon_test_paths[][2];
extern "C" const char* const quillon_test_group_sources[][2];

extern "C" const char* quillon_test_path(const char* name) noexcept {
    // Resolved once, against the folder of the program that runs; safe to call while
    // other sources' globals are being made.
    static const std::map<std::string, std::string, std::less<>> paths = [] {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        std::map<std::string, std::string, std::less<>> resolved;
        for (const auto* entry = quillon_test_paths; entry[0][0] != nullptr; ++entry)
            resolved.emplace(entry[0][0], (folder / entry[0][1]).lexically_normal().string());
        return resolved;
    }();
    if (const auto found = paths.find(std::string_view(name)); found != paths.end()) return found->second.c_str();
    std::fprintf(stderr, "this test program was built without the path %s: name it in its quillon_test(... PATHS)\n",
                 name);
    std::abort();
}

namespace {

// The file a test was defined in, as the compiler saw it, ends with one of its group's
// sources: a checkout-relative path after the compiler cache or the prefix maps, or the
// absolute path without them.
bool is_source_of(std::string_view defined_in, std::string_view source) {
    if (!defined_in.ends_with(source)) return false;
    const std::size_t before = defined_in.size() - source.size();
    return before == 0 || defined_in[before - 1] == '/';
}

// The group whose sources define a test. One defined elsewhere (a header's macro, say)
// goes with the program's first group, so no test is ever left unlisted.
std::string_view group_of(const char* defined_in) {
    for (const auto* entry = quillon_test_group_sources; entry[0][0] != nullptr; ++entry)
        if (defined_in != nullptr && is_source_of(defined_in, entry[0][1])) return entry[0][0];
    return quillon_test_group_sources[0][0] != nullptr ? quillon_test_group_sources[0][0] : "";
}

// The filter naming every test of `group`, or one that matches nothing when it has none.
std::string group_filter(std::string_view group) {
    std::string filter;
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (int s = 0; s < tests.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *tests.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (group_of(test.file()) != group) continue;
            if (!filter.empty()) filter += ':';
            filter += std::string(test.test_suite_name()) + "." + test.name();
        }
    }
    return filter.empty() ? std::string("-*") : filter;
}

// Gives every test the death test style the run started with. A test that asks for a
// fresh process ("threadsafe") would otherwise hand it to the tests after it, whose
// fixtures a re-run child then makes again and, dying, never takes away.
class DeathTestStyleKeeper : public testing::EmptyTestEventListener {
public:
    DeathTestStyleKeeper() : style_(GTEST_FLAG_GET(death_test_style)) {}
    void OnTestEnd(const testing::TestInfo&) override { GTEST_FLAG_SET(death_test_style, style_); }

private:
    std::string style_;
};

}  // namespace

// A folder's tests are one program. CTest lists each quillon_test() group apart, with its
// own label, time limit and lock, by asking for "--gtest_filter=@<group>": the tests
// defined in that group's sources. Every other argument is GoogleTest's own.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::string filter = GTEST_FLAG_GET(filter);
    if (filter.starts_with('@')) GTEST_FLAG_SET(filter, group_filter(std::string_view(filter).substr(1)));
    testing::UnitTest::GetInstance()->listeners().Append(new DeathTestStyleKeeper);
    const int result = RUN_ALL_TESTS();
    // The program ends without static destructors or the libraries' own clean-ups, as
    // threads left detached (an answer's provider call, the bus thread, warm-ups) may
    // still run; a test program ends the same way, or such a thread meets a library torn
    // down under it (libcrypto's locks freed while it makes its first connection) and the
    // program crashes after its tests passed. Leaks are looked for first.
#ifdef QUILLON_TEST_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    // What the run made for all its tests goes now, as no destructor will take it away.
    quillon::testing::EndOfRun::get().run_all();
    std::fflush(nullptr);
    std::_Exit(result);
}

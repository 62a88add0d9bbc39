// A main window taking a start-up record whose warm-up threads failed: each failure is
// logged with what failed, and the window does those steps itself.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <future>
#include <stdexcept>

#include "app/settings/settings_store.h"
#include "app/settings/tour/tour_record.h"
#include "app/tests/window_fixture.h"
#include "app/window/startup_record.h"
#include "core/log.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;

// Answers a future that has already failed, with no thread involved: the exception is stored
// before the future is shared, and the shared state outlives the local promise, so reading the
// future rethrows at once.
template <typename T>
std::shared_future<T> failed_warm_up(std::exception_ptr failure) {
    std::promise<T> promise;
    promise.set_exception(std::move(failure));
    return promise.get_future().share();
}

class WarmUpJoin : public WindowFixture {};

TEST_F(WarmUpJoin, FailedWarmUpsAreLoggedAndTheWindowDoesTheirWork) {
    // Written before the window opens. The state warm-up below carries only an exception, so the
    // finished tour can be known only by reading this file again.
    write_file(state_file(), "tour = \"done\"\n");
    window::StartupRecord record;
    record.settings = settings::settings_store().settings();
    record.settings_file = settings_file();
    record.start_folder = work();
    record.icons =
        failed_warm_up<settings::icons::IconImages>(std::make_exception_ptr(std::runtime_error("out of pixels")));
    record.state_document = failed_warm_up<std::optional<fs::TomlTable>>(
        std::make_exception_ptr(std::runtime_error("state.toml went away")));
    // An int does not derive from std::exception and so has no what() text, which leads to the
    // "unknown exception" wording checked below.
    record.probe = failed_warm_up<desktop::StartupProbe>(std::make_exception_ptr(7));
    window::fill_startup_slot(std::move(record));

    // Capturing starts before open(), because the failures are logged while the window takes the
    // record.
    log::ScopedLogCapture logs(log::Level::Warn);
    const window::QuillonWindow& w = window(open(work()));
    EXPECT_FALSE(window::peek_startup_settings().has_value()) << "the window took the record";
    EXPECT_TRUE(logs.contains("the icon warm-up failed: out of pixels", "quillon::state"));
    EXPECT_TRUE(logs.contains("the state.toml warm-up failed: state.toml went away", "quillon::state"));
    EXPECT_TRUE(logs.contains("the installed programs warm-up failed with an unknown exception", "quillon::state"));
    // state.toml read here instead: the finished tour is not offered again.
    ASSERT_NE(w.tour->guide, nullptr);
    EXPECT_FALSE(w.tour->guide->running());
}

}  // namespace
}  // namespace quillon::app::testing

#include "app/window/startup_warm_up.h"

#include <exception>
#include <utility>

#include "app/settings/state_file.h"
#include "core/log.h"
#include "core/sys/thread.h"

namespace quillon::app::window {

std::shared_future<settings::icons::IconImages> start_icon_warm_up(bool dark) {
    std::promise<settings::icons::IconImages> promise;
    std::shared_future<settings::icons::IconImages> result = promise.get_future().share();
    spawn_named_thread("icon-warm-up", [dark, promise = std::move(promise)]() mutable {
        promise.set_value(settings::icons::icon_warmup(dark));
    }).detach();
    return result;
}

namespace {

constexpr std::string_view kLog = "quillon::state";

// Hands one step's result or failure to its promise. A promise that was already given
// its answer keeps it: the later failure is logged and goes no further, since throwing
// here would end the program on a thread nobody joins.
template <typename T, typename Step>
void deliver(std::promise<T>& promise, std::string_view what, Step&& step) {
    try {
        promise.set_value(step());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            promise.set_exception(failure);
        } catch (const std::future_error&) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                QLOG_WARN(kLog, "the {} warm-up failed after it had answered: {}", what, e.what());
            } catch (...) {
                QLOG_WARN(kLog, "the {} warm-up failed after it had answered, with an unknown exception", what);
            }
        }
    }
}

}  // namespace

StateWarmUp start_state_warm_up(std::optional<std::filesystem::path> state_path) {
    return start_state_warm_up(std::move(state_path), desktop::probe_installed);
}

StateWarmUp start_state_warm_up(std::optional<std::filesystem::path> state_path,
                                std::function<desktop::StartupProbe()> probe) {
    std::promise<std::optional<fs::TomlTable>> state_promise;
    std::promise<desktop::StartupProbe> probe_promise;
    StateWarmUp result{state_promise.get_future().share(), probe_promise.get_future().share()};
    // Nobody joins it: the first window waits on the results, or nobody does. Each step's
    // failure reaches the window as that result's exception, and the window does that
    // step by itself; the state read is answered before the probe begins.
    spawn_named_thread("state-warm-up", [path = std::move(state_path), probe = std::move(probe),
                                         state_promise = std::move(state_promise),
                                         probe_promise = std::move(probe_promise)]() mutable {
        // A damaged file is kept aside here, before the first window reads the keys.
        deliver(state_promise, "state.toml", [&]() -> std::optional<fs::TomlTable> {
            if (!path) return std::nullopt;
            return settings::read_state_document(*path);
        });
        deliver(probe_promise, "installed programs", [&] { return probe(); });
    }).detach();
    return result;
}

}  // namespace quillon::app::window

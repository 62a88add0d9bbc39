#include "app/window/startup_warm_up.h"

#include <exception>
#include <utility>

#include "app/settings/state_file.h"
#include "core/sys/thread.h"

namespace quillon::app::window {

std::shared_future<settings::IconImages> start_icon_warm_up(bool dark) {
    std::promise<settings::IconImages> promise;
    std::shared_future<settings::IconImages> result = promise.get_future().share();
    spawn_named_thread("icon-warm-up", [dark, promise = std::move(promise)]() mutable {
        promise.set_value(settings::icon_warmup(dark));
    }).detach();
    return result;
}

StateWarmUp start_state_warm_up(std::optional<std::filesystem::path> state_path) {
    std::promise<std::optional<fs::TomlTable>> state_promise;
    std::promise<desktop::StartupProbe> probe_promise;
    StateWarmUp result{state_promise.get_future().share(), probe_promise.get_future().share()};
    // Nobody joins it: the first window waits on the results, or nobody does. A failure
    // reaches the window as an exception, and the window probes by itself.
    spawn_named_thread("state-warm-up", [path = std::move(state_path), state_promise = std::move(state_promise),
                                         probe_promise = std::move(probe_promise)]() mutable {
        try {
            desktop::StartupProbe probe = desktop::probe_share_targets(path);
            // A damaged file is kept aside here, before the first window reads the keys.
            if (path && !probe.state_document) probe.state_document = settings::recover_state_file(*path);
            state_promise.set_value(std::exchange(probe.state_document, std::nullopt));
            probe_promise.set_value(std::move(probe));
        } catch (...) {
            state_promise.set_exception(std::current_exception());
            probe_promise.set_exception(std::current_exception());
        }
    }).detach();
    return result;
}

}  // namespace quillon::app::window

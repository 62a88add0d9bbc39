/*
 * Subscribes to an input's change events and appends each announced text to a list held by an
 * entity, so a test can compare the announcements in order.
 */
#pragma once

#include <string>
#include <vector>

#include "app/ui/components/text_input.h"

namespace quillon::app::testing {

// An owner entity that keeps every text an input announced with `InputChanged`.
struct InputRecorder {
    std::vector<std::string> seen;
    uikit::Subscription subscription;

    static uikit::Handle<InputRecorder> watch(uikit::App& app, const uikit::Handle<ui::components::TextInput>& input) {
        return app.create<InputRecorder>([&](uikit::Ctx<InputRecorder>& cx) {
            InputRecorder recorder;
            // The handler gets the recorder as `self` instead of capturing the local one, which is
            // gone once it has been returned.
            recorder.subscription = cx.subscribe<ui::components::InputChanged>(
                input, [](InputRecorder& self, const uikit::Handle<ui::components::TextInput>&,
                          const ui::components::InputChanged& event,
                          uikit::Ctx<InputRecorder>&) { self.seen.push_back(event.text); });
            return recorder;
        });
    }
};

}  // namespace quillon::app::testing

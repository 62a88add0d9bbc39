/*
 * Looks up the main windows' calls among the app's globals, null while unset.
 */
#include "app/ai/main_window_calls.h"

#include "uikit/app.h"

namespace quillon::app::ai {

const MainWindowCalls* main_window_calls(uikit::App& app) {
    if (!app.has_global<MainWindowCalls>()) return nullptr;
    return &app.global<MainWindowCalls>();
}

}  // namespace quillon::app::ai

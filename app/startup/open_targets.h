#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/startup/host/startup_host.h"
#include "app/startup/open_request.h"
#include "uikit/app.h"

// Open requests applied to the running program: folders in new main windows, items shown
// selected in their folder, the assistant's knowledge page, or the program brought
// forward. Main thread only.
namespace quillon::app::startup {

// "quillon://knowledge", alone or followed by "?", in any letter case, once white space
// around it and trailing "/" are gone.
bool is_knowledge_link(std::string_view target);

// Shows each folder of the targets with its items selected: in the main window open now
// (the active one, else the first), else in a new main window per folder. Answers
// whether the targets held any existing item.
bool reveal_items(host::StartupHost& host, uikit::App& app, std::span<const std::string> targets);

// Applies a request; answers whether something was opened, revealed or brought forward.
bool open_targets(host::StartupHost& host, uikit::App& app, const OpenRequest& request);

// Brings the first window forward, or opens a main window when none is open.
void activate_or_open_window(host::StartupHost& host, uikit::App& app);

}  // namespace quillon::app::startup

#pragma once

#include <optional>
#include <string>

#include "app/startup/host/startup_host.h"
#include "app/startup/open_request.h"
#include "app/startup/window_start.h"
#include "uikit/app.h"
#include "uikit/exec/task.h"

// The start routine the UI layer runs once its loop has started: the process-wide parts
// of the interface, the start-up windows, and the task that serves later open requests.
namespace quillon::app::startup {

// The routine's steps on a running application. `font_error` is why the embedded fonts
// could not be registered, when they could not.
void start_app(host::StartupHost& host, uikit::App& app, StartRequest request,
               std::optional<std::string> font_error = std::nullopt);

// Serves open requests one at a time, in arrival order, until the channel ends. A request
// that opened nothing opens the nearest existing folder of its targets, else brings the
// program forward.
uikit::Task<void> open_request_task(host::StartupHost& host, uikit::App& app, uikit::Receiver<OpenRequest> requests);

}  // namespace quillon::app::startup

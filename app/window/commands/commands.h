#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/window/commands/command_types.h"
#include "app/window/fwd.h"
#include "linux/exec_requests.h"
#include "uikit/fwd.h"

// What the file commands share on the window: the items a command on an entry acts on, and
// the requests to outside programs some of them make. The commands run through the
// dispatcher (command_dispatch.h).

namespace quillon::app::window::commands {

// The paths a command on `target` acts on: the active tab's selected paths when the target
// is one of them (compared component by component), else the target alone.
CommandItems selection_or_item(const QuillonWindow& w, const std::filesystem::path& target);

// One request to an outside program: how to open the path, the item's name for the
// messages and the catalogue key of its failure text (section `errors`).
struct ExternalRequest {
    quillon_linux::OpenKind kind;
    std::filesystem::path path;
    std::string item;
    std::string_view failure_key;
};

// The request's kind as log lines name it: "external", "terminal", "preview", "editor",
// "reveal" or "run".
std::string_view request_kind_name(const quillon_linux::OpenKind& kind);

// Runs the request on the background executor (it blocks) and brings its result back to
// the window: a failure goes to report_command_failure, a success shows nothing. A window
// closed meanwhile hears nothing.
void command_task(QuillonWindow& w, ExternalRequest request, uikit::Ctx<QuillonWindow>& cx);
// The same where no context of the window is at hand: through the window's own entity.
void command_task(QuillonWindow& w, ExternalRequest request);

// A failed request: logged as a warning "platform action {kind} {item}: {error}" under
// quillon::commands, and shown as the request's failure text with its item, or as the
// path-too-long text when the error says so, whatever the kind.
void report_command_failure(QuillonWindow& w, std::string_view kind, std::string_view item, std::string_view error,
                            std::string_view failure_key);

namespace testing {
// Where outside programs are looked up for requests from now on; tests narrow it to
// their own folders.
void set_exec_request_seams(quillon_linux::ExecRequestSeams seams);
}  // namespace testing

}  // namespace quillon::app::window::commands

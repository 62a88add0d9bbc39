#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/sys/system_error.h"
#include "uikit/app.h"
#include "uikit/platform/desktop.h"

// "Export a Copy…" of a workspace: the user picks a folder, a new folder named after the
// workspace is made in it, and the workspace's items are copied into that folder by a
// copy job. The items and the workspace stay as they are.
namespace quillon::app::places {

inline constexpr std::string_view kWorkspaceExportLog = "quillon::workspace_export";

class PlacesHost;
class PlacesLink;

// What the export works from: copies of the workspace's name and items taken when the
// user asked, and the folder picked.
struct ExportRequest {
    std::string name;
    std::vector<std::filesystem::path> items;
    std::filesystem::path destination;
};

// The folder could not be made; nothing is copied.
struct ExportFailed {
    SystemError error;
};
// None of the items is left to copy; no folder was made.
struct ExportNothing {
    std::vector<std::filesystem::path> missing;
};
// The folder made, the items to copy into it and those found missing, in workspace order.
struct ExportReady {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> items;
    std::vector<std::filesystem::path> missing;
};
using ExportPlan = std::variant<ExportFailed, ExportNothing, ExportReady>;

// The folder's name for a workspace name: the characters no file name of another system
// could hold become "-", white space and full stops leave both ends, at most 120 bytes
// (cut between characters, then trimmed again), "Workspace" for nothing left, and a
// trailing "_" after a reserved device name ("nul", "Com1.notes").
std::string export_folder_name(std::string_view workspace_name);

// Sorts out the missing items (a dangling link is there), leaves out items inside a
// folder item (a link to a folder is not one), and makes the folder under the first free
// name. Touches only the disk: runs on the background executor.
ExportPlan export_plan(const ExportRequest& request);

// The command: with no workspace of that id nothing happens; an empty one says so;
// otherwise the folder picker opens (folders only, one, "Export here") and the chosen
// folder is planned in the background and handed to `start_export_job`. A dismissed or
// failed picker, or a window gone meanwhile, ends it silently.
void ask_export_workspace(PlacesHost& host, std::uint64_t workspace);

// Waits for the picker's answer, then plans in the background and starts the job.
uikit::Task<void> export_task(PlacesLink link, std::string name, std::vector<std::filesystem::path> items,
                              uikit::Task<uikit::PathPromptAnswer> answer);

// The plan in the window: a failure is logged and reported, nothing to copy is reported,
// and a ready plan queues the copy job.
void start_export_job(PlacesHost& host, ExportPlan plan);

}  // namespace quillon::app::places

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/files/jobs.h"
#include "app/files/undo/file_ops.h"
#include "fs/transfer_records.h"
#include "fs/trash.h"

// How finished transfers end in the window: the tab that receives the outcome, the result
// line, the logged outcome, the undo step, the items to select and the folders read again.
namespace quillon::app::files {

class FilesHost;

// A finished copy, move or duplicate as its ending reads it.
struct TransferResult {
    TransferOp kind = TransferOp::copy;
    // (source, resulting path) of each item that arrived, in transfer order.
    undo::PathPairs results;
    // Items left out because their name was taken at the destination.
    std::vector<std::filesystem::path> skipped;
    std::vector<Problem> problems;
    bool stopped = false;
    // Items found missing before the transfer began.
    std::vector<std::filesystem::path> gone;
    std::filesystem::path destination;
    std::uint64_t job_id = 0;

    static TransferResult from(TransferOp kind, fs::TransferOutcome outcome, std::vector<std::filesystem::path> gone,
                               std::filesystem::path destination, std::uint64_t job_id);
};

// The transfer's own work inside the job's completion: the outcome lands on the tab that
// shows the destination (else the tab it was started from; nothing when that closed),
// then every tab whose listing the transfer made stale is read again.
void transfer_done(FilesHost& host, TransferResult result, std::uint64_t origin_tab);

// The outcome of a transfer on the window's active tab.
void paste_result(FilesHost& host, TransferResult result);

// A finished move to the trash: one outcome per item given, in the job's order.
struct TrashJobResult {
    std::filesystem::path folder;
    std::vector<fs::TrashOutcome> items;
    std::uint64_t origin_tab = 0;
    bool stopped = false;
};

// The trash job's own work inside its completion: the result line, the too-long question,
// the extra trash folders, the undo step, the trash status and the origin tab read again,
// and the logged outcome with one problem per item that stayed.
void trash_job_done(FilesHost& host, std::uint64_t job, TrashJobResult result);

// A finished export of a workspace's items into `destination`.
struct ExportResult {
    std::filesystem::path destination;
    fs::TransferOutcome report;
    // Items gone since they were put into the workspace.
    std::vector<std::filesystem::path> gone;
};

// The export's own work inside the job's completion: the result line, the logged outcome
// and, when something was copied, the undo step of the destination folder; an export that
// copied nothing leaves no empty folder behind.
void export_done(FilesHost& host, std::uint64_t job, ExportResult result);

// Advances `it` to the first path lying directly in `folder` with a real name and answers
// that name; none when the paths run out.
std::optional<std::string> first_child_name_in(std::vector<std::filesystem::path>::const_iterator& it,
                                               std::vector<std::filesystem::path>::const_iterator end,
                                               const std::filesystem::path& folder);

}  // namespace quillon::app::files

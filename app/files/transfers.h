#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/jobs.h"
#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "uikit/fwd.h"

// Copy, move and duplicate as jobs of the window: the one starter every transfer goes
// through, and the commands that call it directly (Paste, Duplicate, and copying or
// moving to the other pane) with their refusals.
namespace quillon::app::files {

class FilesHost;

// The label of a transfer job: "Copying report.pdf to Docs", "Duplicating 3 items".
// {item} is the first source's name, {place} the destination's name or, without one, the
// whole destination ("/").
std::string transfer_label(const settings::CopyCatalog& catalog, TransferOp op,
                           const std::vector<std::filesystem::path>& sources, const std::filesystem::path& destination);

// Registers a transfer job of `sources` into `destination`, which starts once its drives
// (the sources' and the destination's) are free. Its questions about taken names reach
// the window through a listener that runs from now on. `gone` are the items the caller
// already found missing, handed on to the transfer's end.
void start_transfer(FilesHost& host, TransferOp op, std::vector<std::filesystem::path> sources,
                    std::filesystem::path destination, std::vector<std::filesystem::path> gone);

// Sweeps, off the main thread, the unfinished copies that a run which ended abruptly left
// in the folders the window's tabs show (only those provably its own).
void sweep_left_copies(FilesHost& host, uikit::App& app);

// Paste: the clipboard's items (app/files/clipboard.h) into the open folder as one
// transfer; `move` moves even copied items. Nothing but a result line while the tab shows
// search results or a virtual view.
void paste_items(FilesHost& host, bool move);

// Duplicate: the active tab's selection beside itself; nothing without a selection.
void duplicate_selection(FilesHost& host);
// F5 and F6: the selection into the pane that is not focused.
void transfer_across(FilesHost& host, TransferOp op);
// The selection into the folder that pane `target` shows, unless there is one pane only,
// the target is the focused pane, it shows no folder, or the same folder.
void transfer_to_other_pane(FilesHost& host, std::size_t target, TransferOp op);

// The result line "Only one panel. Split with {keys} to copy across" with the split key
// as bound now.
void echo_no_other_pane(FilesHost& host);
// The result line of a key of [echo], as it stands.
void show_echo_key(FilesHost& host, std::string_view key);
// The same on the result line of `host`, with the catalogue at hand.
void show_echo_key(scan::TabHost& host, const settings::CopyCatalog& catalog, std::string_view key);
// The text of `key_one` in [echo] with {item} the first item's name for one item, else
// that of `key_many` with {count}.
std::string items_echo_text(const settings::CopyCatalog& catalog, std::string_view key_one, std::string_view key_many,
                            std::size_t count, const std::filesystem::path& first_item);

}  // namespace quillon::app::files

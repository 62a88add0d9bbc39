#pragma once

#include <cstdint>
#include <string>

#include "app/browse/outline/outline_host.h"
#include "app/browse/outline/outline_reads.h"

// Folder listings read in the background becoming the outline's state and the tab's
// shown rows: each open folder's items nested under its row, depth first. Everything
// runs on the main thread on the window's active tab.
namespace quillon::app::browse::outline {

// Records that a read of `relative` starts and answers its generation: an open folder
// keeps its children (shown until the listing comes) and watch, any other is opened
// with none.
std::uint64_t begin_outline_read(OutlineHost& host, const std::string& relative);

// Removes `relative` and every open folder inside it; their watches stop.
void close_outline_subtree(OutlineHost& host, const std::string& relative);

// Applies one folder's listing unless the folder was closed or read again meanwhile:
// its children replaced (none for an error, which shows the folder's notice), folders
// that left it closed with everything below them, the outline's entries and the
// selection kept to what is open, the rows rebuilt, and a waiting selection made once
// its item is listed.
void apply_outline_listing(OutlineHost& host, const std::string& relative, std::uint64_t generation,
                           OutlineListing listing);

// Opens every folder a subtree read listed, in reading order, then shows "Showing the
// first 2000 items" when the read stopped at its budget.
void apply_outline_subtree(OutlineHost& host, SubtreeListing subtree);

// The watch of `relative` saw a change: the folder is read again while it is open.
void outline_watch_changed(OutlineHost& host, const std::string& relative);

// The tab's shown rows from its sorted rows with every open folder's rows after the
// folder's own; the sorted rows themselves when nothing is open. Nothing while a query
// filters the rows.
void rebuild_outline_rows(OutlineHost& host);

}  // namespace quillon::app::browse::outline

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/row_data.h"
#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "linux/environment.h"
#include "linux/x11_clipboard.h"
#include "uikit/app.h"

// Copy, cut and paste of items, and the exchange of file lists with other programs through
// the desktop clipboard: every copy or cut offers the X server's clipboard a
// "text/uri-list", the "x-special/gnome-copied-files" list that file managers read (with
// "copy" or "cut") and the paths as "text/plain" (on Wayland, and without an X server, a
// "text/uri-list" through wl-copy or xclip), and a paste takes the window's own items,
// else another program's copied or cut files, else its URI list, else absolute paths in
// plain text. Names and paths go out as plain text.
namespace quillon::app::files {

// What Copy Name and the Copy Path variants put on the clipboard for each item.
enum class PathTextKind : std::uint8_t { path = 0, name = 1, parent = 2, relative = 3 };

// The four forms of Copy as Text.
enum class CopyPathForm : std::uint8_t { FullPath = 0, Name = 1, ParentPath = 2, RelativePath = 3 };

// The text one form makes of the paths, one line each, joined by "\n" with none after the
// last: the full path; the name (the whole path when it has none, as "/"); the parent
// folder (empty text when there is none); the path below `folder` when the item lies in
// it, else the full path. Bytes that are not UTF-8 become U+FFFD.
std::string copy_paths_text(std::span<const std::filesystem::path> paths, CopyPathForm form,
                            const std::filesystem::path& folder);

// The writer of the URI list: wl-copy when WAYLAND_DISPLAY is set and not empty, else xclip.
std::vector<std::string> uri_list_writer(const quillon_linux::EnvironmentView& env = {});
// The URI list of the paths: one "file://" line each, ended by CR LF.
std::string uri_list_payload(const std::vector<std::filesystem::path>& paths);
// Writes the URI list of `paths` whole to the writer's input; false when the writer is
// missing, cannot start or does not take the payload. The writer is reaped in the background.
bool publish_uri_list(const std::vector<std::filesystem::path>& paths, const quillon_linux::EnvironmentView& env = {});

// The forms a copy or cut of `paths` takes on the X server's clipboard: the URI list,
// the file managers' list ("copy" or "cut", then one file URI a line) and the plain text.
std::vector<quillon_linux::ClipboardFormat> clipboard_file_formats(const std::vector<std::filesystem::path>& paths,
                                                                   bool cut);
// Publishes a copy or cut: on an X server (DISPLAY set, WAYLAND_DISPLAY not) every form
// of clipboard_file_formats, else, or when the server refuses, the URI list through the
// writer. False when nothing was published.
bool publish_files(const std::vector<std::filesystem::path>& paths, bool cut,
                   const quillon_linux::EnvironmentView& env = {});

// The plain-text form of paths: their display texts joined by "\n", none after the last.
std::string paths_as_text(const std::vector<std::filesystem::path>& paths);
// The absolute paths a plain text names, one a line (trailing CRs dropped), each kept
// only when an entry exists there (a dangling link counts).
std::vector<std::filesystem::path> clipboard_text_paths(std::string_view text);

// The steps below act on the active tab of `host`, show their result line there and keep
// the window's clipboard in `clipboard`.

// Copy (or cut): the selection of the active tab becomes the window's clipboard and is
// published; nothing happens without a selection.
void copy_to_clipboard(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                       const settings::CopyCatalog& catalog, bool cut, uikit::App& app);
// Escape in the file list: clears a selection of several items, else calls off a cut.
void cancel_cut(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                const settings::CopyCatalog& catalog);
// Drops the window's clipboard when the desktop clipboard holds other text than its items.
void clear_cut_marks(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                     const settings::CopyCatalog& catalog, uikit::App& app);

// What a paste takes: the items still there, those found missing, and whether they move.
struct PasteItems {
    std::vector<std::filesystem::path> present;
    std::vector<std::filesystem::path> gone;
    bool move = false;
};
// The clipboard side of a paste (app/files/transfers.h): clears stale cut marks, then
// takes the window's own items, else another program's copied or cut files, else its
// URI list, else absolute paths in plain text; `move` moves even copied items. None,
// with the result line saying why, when there is nothing to paste or every item is gone.
std::optional<PasteItems> take_paste_items(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                                           const settings::CopyCatalog& catalog, bool move, uikit::App& app);

// Puts a text of each path on the clipboard, joined by "\n".
void copy_name_or_path(scan::TabHost& host, const settings::CopyCatalog& catalog,
                       const std::vector<std::filesystem::path>& paths, PathTextKind kind, uikit::App& app);

}  // namespace quillon::app::files

/*
 * Turns selected items into clipboard content, and a paste back into lists of paths. A copy or cut
 * goes two ways: the paths are published to the desktop in forms other programs read, and the
 * caller's `clipboard` keeps them together with the cut flag. The two can drift apart once another
 * program copies something, so a paste first runs clear_cut_marks and then looks at what is left
 * in `clipboard`; without items there it tries the desktop's forms in turn. Taking the items moves
 * no file: the result tells the caller which paths exist and whether to move them.
 */
#include "app/files/clipboard.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <unistd.h>

#include "app/files/transfers.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "core/path.h"
#include "core/utf8.h"
#include "linux/exec.h"
#include "linux/process.h"
#include "linux/system.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

// Whether an entry is at `path`, without following a final symbolic link.
bool entry_exists(const stdfs::path& path) {
    struct stat facts {};
    // A failure of any kind counts as no entry, so an item below a folder that may not be searched
    // is reported as gone too.
    return ::lstat(path.c_str(), &facts) == 0;
}

// A pipe may take fewer bytes than offered, so the rest is offered again until nothing is left.
// Empty input succeeds without a write.
bool write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // An interrupted call wrote nothing: `bytes` is unchanged and the same piece is tried
        // again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The framework clipboard's text; an empty text counts as none.
std::optional<std::string> framework_text(uikit::App& app) {
    std::optional<std::string> text = uikit::clipboard(app).read_text();
    if (text && text->empty()) return std::nullopt;
    return text;
}

// The path without trailing separators and "." components; the root stays "/".
std::string_view trim_right(std::string_view path) {
    for (;;) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        // Dropping only the dot leaves a trailing slash for the next round: "/a/b/./" becomes
        // "/a/b/.", then "/a/b/", then "/a/b".
        if (path.size() > 2 && path.ends_with("/.")) {
            path.remove_suffix(1);
            continue;
        }
        return path;
    }
}

// The path of the parent folder: the path without its last component; empty for the root,
// the empty path and a single relative component.
std::string_view parent_of(std::string_view path) {
    // Without this trim the last component of "/a/b/" would be the empty text after the final
    // slash, and the answer "/a/b" instead of "/a".
    path = trim_right(path);
    if (path.empty() || path == "/") return {};
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The cut below would leave an empty text for "/a", which stands for no parent at all.
    if (slash == 0) return "/";
    // Repeated slashes leave some behind: "/a//b" is cut to "/a/" and trimmed to "/a".
    return trim_right(path.substr(0, slash));
}

// A form that has no text for this path breaks out of the switch and ends at the full path. The
// parent form returns directly, so its empty text stays empty.
std::string one_text(const stdfs::path& path, CopyPathForm form, const stdfs::path& folder) {
    const std::string& bytes = path.native();
    switch (form) {
        case CopyPathForm::FullPath:
            break;
        case CopyPathForm::Name: {
            const std::string_view name = last_path_name(bytes);
            if (!name.empty() && name != "..") return lossy_utf8(name);
            break;
        }
        case CopyPathForm::ParentPath:
            return lossy_utf8(parent_of(bytes));
        case CopyPathForm::RelativePath:
            if (const auto below = path_below(bytes, folder.native())) return lossy_utf8(*below);
            break;
    }
    return lossy_utf8(bytes);
}

}  // namespace

// The first element is the program, the rest its arguments. Both programs take the content from
// standard input, which publish_uri_list relies on.
std::vector<std::string> uri_list_writer(const quillon_linux::EnvironmentView& env) {
    const std::optional<std::string_view> wayland = env.get("WAYLAND_DISPLAY");
    if (wayland && !wayland->empty()) return {"wl-copy", "--type", "text/uri-list"};
    return {"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-i"};
}

std::string uri_list_payload(const std::vector<stdfs::path>& paths) {
    std::string payload;
    for (const stdfs::path& path : paths) payload += quillon_linux::uri_list_line(path);
    return payload;
}

// True means that the whole payload went into the pipe; the writer's exit status is not looked at.
bool publish_uri_list(const std::vector<stdfs::path>& paths, const quillon_linux::EnvironmentView& env) {
    const std::vector<std::string> writer = uri_list_writer(env);
    if (!quillon_linux::command_exists(writer.front(), env)) return false;
    quillon_linux::Command command(writer.front());
    for (std::size_t i = 1; i < writer.size(); ++i) command.arg(writer[i]);
    command.in = quillon_linux::Stdio::Pipe;
    command.out = quillon_linux::Stdio::Null;
    command.err = quillon_linux::Stdio::Null;
    auto child = quillon_linux::spawn(command);
    if (!child) return false;
    auto input = child->take_stdin();
    if (!input) return false;
    // SIGPIPE is ignored by the program, so a writer that went away gives EPIPE here.
    const bool written = write_whole(input.get(), uri_list_payload(paths));
    // Closing the pipe ends the writer's input; the dropped child is reaped in the background.
    input.reset();
    return written;
}

// For a cut of "/a" and "/b" the second form is "cut", then the two URIs, each after a "\n" and
// with none at the end, unlike the URI list, where each line is ended.
std::vector<quillon_linux::ClipboardFormat> clipboard_file_formats(const std::vector<stdfs::path>& paths, bool cut) {
    std::string copied = cut ? "cut" : "copy";
    for (const stdfs::path& path : paths) copied += "\n" + quillon_linux::file_uri(path);
    return {{"text/uri-list", uri_list_payload(paths)},
            {"x-special/gnome-copied-files", std::move(copied)},
            {"text/plain", paths_as_text(paths)}};
}

bool publish_files(const std::vector<stdfs::path>& paths, bool cut, const quillon_linux::EnvironmentView& env) {
    const std::optional<std::string_view> wayland = env.get("WAYLAND_DISPLAY");
    const std::optional<std::string_view> display = env.get("DISPLAY");
    // WAYLAND_DISPLAY is tested first because a Wayland session often sets DISPLAY as well. An
    // empty variable counts as unset.
    if ((!wayland || wayland->empty()) && display && !display->empty() &&
        quillon_linux::offer_x11_clipboard(clipboard_file_formats(paths, cut)))
        return true;
    // What this window offered before is no longer what it copied.
    quillon_linux::withdraw_x11_clipboard();
    // A plain URI list has no place for `cut`: on this way only the window's own items remember
    // that they are to be moved.
    return publish_uri_list(paths, env);
}

// clear_cut_marks compares the clipboard's text with this result, so it must give the same text
// for the same paths each time. The full-path form does not read the folder.
std::string paths_as_text(const std::vector<stdfs::path>& paths) {
    return copy_paths_text(paths, CopyPathForm::FullPath, {});
}

std::string copy_paths_text(std::span<const stdfs::path> paths, CopyPathForm form, const stdfs::path& folder) {
    std::string text;
    // The separator depends on the position, not on the text, so an empty piece keeps its line:
    // the parents of "/" and "/a/b" give "\n/a".
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) text += '\n';
        text += one_text(paths[i], form, folder);
    }
    return text;
}

std::vector<stdfs::path> clipboard_text_paths(std::string_view text) {
    std::vector<stdfs::path> paths;
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        if (!piece.empty() && piece.front() == '/' && entry_exists(stdfs::path(piece))) paths.emplace_back(piece);
        // Must come before the removal below: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last piece forever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return paths;
}

void copy_to_clipboard(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                       const settings::CopyCatalog& catalog, bool cut, uikit::App& app) {
    std::vector<stdfs::path> paths;
    for (const std::string& name : host.tab.model.selection()) paths.push_back(host.tab.folder / name);
    if (paths.empty()) return;
    // The fallback text is the one clear_cut_marks expects, so the window's items survive its
    // comparison.
    if (!publish_files(paths, cut)) uikit::clipboard(app).write_text(paths_as_text(paths));
    // Built before the paths are moved into `clipboard`, since it reads their count and the first
    // one.
    host.status_message = items_echo_text(catalog, cut ? "cut_one" : "copied_one", cut ? "cut_many" : "copied_many",
                                          paths.size(), paths.front());
    clipboard = browse::ClipboardItems{std::move(paths), cut};
    host.redraw();
}

void cancel_cut(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                const settings::CopyCatalog& catalog) {
    // With several items selected the first Escape leaves a pending cut alone; the selection is
    // empty afterwards, so the next one reaches the cut.
    if (host.tab.model.selection().size() >= 2) {
        host.tab.model.clear_selection();
        host.redraw();
        return;
    }
    if (!clipboard || !clipboard->cut) return;
    clipboard.reset();
    show_echo_key(host, catalog, "cut_called_off");
}

void clear_cut_marks(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                     const settings::CopyCatalog& catalog, uikit::App& app) {
    if (!clipboard) return;
    // The window's own offer answers for itself: its items stand while it holds the clipboard.
    if (const std::optional<bool> held = quillon_linux::x11_clipboard_held()) {
        if (*held) return;
    } else {
        const std::optional<std::string> text = framework_text(app);
        // No text: the URI list published last is taken to be still there.
        if (!text || *text == paths_as_text(clipboard->paths)) return;
    }
    // Read before the reset, which destroys it. Only a dropped cut is announced; a dropped copy
    // just redraws.
    const bool cut = clipboard->cut;
    clipboard.reset();
    if (cut)
        show_echo_key(host, catalog, "cut_cancelled");
    else
        host.redraw();
}

std::optional<PasteItems> take_paste_items(scan::TabHost& host, std::optional<browse::ClipboardItems>& clipboard,
                                           const settings::CopyCatalog& catalog, bool move, uikit::App& app) {
    // Has to run first, or items copied here earlier would win over what another program copied
    // since.
    clear_cut_marks(host, clipboard, catalog, app);

    std::vector<stdfs::path> paths;
    if (clipboard && !clipboard->paths.empty()) {
        // Copied, not moved out: the window's clipboard outlives a successful paste, and this
        // function leaves it to others to clear a cut.
        paths = clipboard->paths;
        move = move || clipboard->cut;
    } else {
        // Files another program copied, or cut: a cut moves them.
        quillon_linux::ClipboardFiles files = quillon_linux::read_clipboard_files();
        if (files.unanswered) {
            // Every other form would be asked of the same stalled program, each wait in vain.
            host.status_message =
                settings::fill_placeholder(settings::copy_text(catalog, "errors", "paste_failed_reason"), "{reason}",
                                           settings::copy_text(catalog, "errors", "clipboard_unanswered"));
            host.redraw();
            return std::nullopt;
        }
        paths = std::move(files.paths);
        move = move || files.cut;
        if (paths.empty()) {
            // Reached only when no file list was found. Lines that are not absolute paths of
            // existing entries drop out, so ordinary text ends as nothing to paste.
            std::optional<std::string> text = framework_text(app);
            // A program that offers only "text/plain" is not read by the framework.
            if (!text) text = quillon_linux::read_clipboard_as("text/plain");
            if (text) paths = clipboard_text_paths(*text);
        }
    }
    if (paths.empty()) {
        show_echo_key(host, catalog, "nothing_to_paste");
        return std::nullopt;
    }

    PasteItems items;
    items.move = move;
    // std::move only casts here, so the path is still whole when entry_exists reads it. Each list
    // keeps the clipboard's order.
    for (stdfs::path& path : paths) (entry_exists(path) ? items.present : items.gone).push_back(std::move(path));
    // One remaining item is enough to go on, with the missing ones handed over in `gone`. With
    // none left the window's items are useless and are dropped.
    if (items.present.empty()) {
        clipboard.reset();
        show_echo_key(host, catalog, "paste_all_gone");
        return std::nullopt;
    }
    return items;
}

void copy_name_or_path(scan::TabHost& host, const settings::CopyCatalog& catalog, const std::vector<stdfs::path>& paths,
                       PathTextKind kind, uikit::App& app) {
    if (paths.empty()) return;
    // The cast relies on both enums numbering their forms alike, as name and Name are both 1; a
    // change to one must be made in the other.
    uikit::clipboard(app).write_text(copy_paths_text(paths, static_cast<CopyPathForm>(kind), host.tab.folder));
    show_echo_key(host, catalog, kind == PathTextKind::name ? "name_copied" : "path_copied");
}
}  // namespace quillon::app::files

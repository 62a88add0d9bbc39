/*
 * Turns a workspace into a folder of copies, moving between the window and the background
 * executor. The command copies the name and items and opens the picker, a coroutine waits for the
 * answer, and the disk work of sorting the items and making the folder runs in the background. Its
 * plan returns to the window as an event and ends in a message or a queued copy job. The link to
 * the window is tried after each wait, since the window may have closed. Folder names are built
 * from decoded characters, so no multi-byte character is cut.
 */
#include "app/places/workspace_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "app/places/places_events.h"
#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "app/places/workspaces.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/rename.h"
#include "uikit/exec/executor.h"

namespace quillon::app::places {

namespace {

namespace stdfs = std::filesystem;

// Counted in bytes of UTF-8: 120 ASCII letters fit, but only 40 characters of three bytes.
constexpr std::size_t kNameLimit = 120;

// The characters of `text` with their byte offsets.
struct Char {
    // Offset and length refer to the text that was decoded, so the original bytes can be copied
    // from it unchanged.
    char32_t code_point;
    std::size_t at;
    std::size_t length;
};
std::vector<Char> chars_of(std::string_view text) {
    std::vector<Char> out;
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar c = decode_utf8(text, at);
        // A length of 0 would keep `at` in place and loop forever, so at least one byte is stepped
        // over.
        const std::size_t length = c.length == 0 ? 1 : c.length;
        out.push_back({c.code_point, at, length});
        at += length;
    }
    return out;
}

// Windows drops full stops and spaces at the end of a name, and a leading full stop hides a folder
// on Unix.
bool trimmed_off(char32_t c) {
    return c == U'.' || unicode::is_white_space(c);
}

// `text` without white space and full stops at either end.
std::string trim_name(std::string_view text) {
    // Works on characters, since white space such as U+3000 takes several bytes. For " .a b. " the
    // kept range is bytes 2 to 5, which gives "a b".
    const std::vector<Char> chars = chars_of(text);
    std::size_t first = 0;
    while (first < chars.size() && trimmed_off(chars[first].code_point)) ++first;
    std::size_t last = chars.size();
    while (last > first && trimmed_off(chars[last - 1].code_point)) --last;
    // Nothing is left, and `last - 1` would wrap around for an empty text.
    if (first == last) return {};
    const std::size_t begin = chars[first].at;
    const std::size_t end = chars[last - 1].at + chars[last - 1].length;
    return std::string(text.substr(begin, end - begin));
}

// Covers the control characters up to 1F and from 7F to 9F as well as the printable ones listed.
bool replaced(char32_t c) {
    constexpr std::u32string_view kForbidden = U"\"*/:<>?\\|";
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || kForbidden.find(c) != std::u32string_view::npos;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the part before the first "." is one of the 22 device names, in any ASCII case.
bool is_reserved_device(std::string_view name) {
    // Without a full stop `find` gives npos and the whole name is the stem. "Com1.notes" gives
    // "COM1", which is reserved, while "COM10" is too long and "COM0" has no digit from 1 to 9.
    std::string stem(name.substr(0, name.find('.')));
    std::ranges::transform(stem, stem.begin(), ascii_upper);
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    if (std::ranges::find(kPlain, stem) != kPlain.end()) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string export_folder_name(std::string_view workspace_name) {
    std::string name;
    name.reserve(workspace_name.size());
    for (const Char& c : chars_of(workspace_name)) {
        if (replaced(c.code_point))
            name += '-';
        else
            name += workspace_name.substr(c.at, c.length);
    }
    // Trimming comes before the cut so that white space in front does not use up the limit. The
    // cut can leave a new space at the end, hence the second trim.
    name = trim_name(name);
    if (name.size() > kNameLimit) name = trim_name(utf8_prefix(name, kNameLimit));
    if (name.empty()) name = "Workspace";
    // Checked last, because trimming can uncover a device name: " nul. " becomes "nul" and then
    // "nul_".
    if (is_reserved_device(name)) name += '_';
    return name;
}

ExportPlan export_plan(const ExportRequest& request) {
    std::vector<stdfs::path> present;
    std::vector<stdfs::path> missing;
    std::vector<stdfs::path> folders;
    for (const stdfs::path& item : request.items) {
        struct stat info {};
        // A failure of any kind counts as missing. `lstat` does not follow links, so a link to a
        // folder is not put among the folders below.
        if (::lstat(item.c_str(), &info) != 0) {
            missing.push_back(item);
            continue;
        }
        present.push_back(item);
        if (S_ISDIR(info.st_mode)) folders.push_back(item);
    }

    std::vector<stdfs::path> to_copy;
    for (const stdfs::path& item : present) {
        // Needs the finished `folders`, as a folder may come after its own content: from "/a/b"
        // and "/a" just "/a" is copied. "Strictly" keeps a folder from excluding itself.
        const bool nested =
            std::ranges::any_of(folders, [&](const stdfs::path& folder) { return path_strictly_within(item, folder); });
        if (!nested) to_copy.push_back(item);
    }
    // Decided before the folder is made, so nothing new is left on disk.
    if (to_copy.empty()) return ExportNothing{std::move(missing)};

    const auto made = fs::create_new_folder(request.destination, export_folder_name(request.name));
    if (!made) return ExportFailed{made.error()};
    // Uses the name that was actually made, which differs from the one asked for when that was
    // taken.
    return ExportReady{request.destination / *made, std::move(to_copy), std::move(missing)};
}

void ask_export_workspace(PlacesHost& host, std::uint64_t workspace) {
    const Workspace* found = workspace_list().find(workspace);
    if (!found) return;
    if (found->items.empty()) {
        host.echo(settings::copy_text(host.catalog(), "workspaces", "export_empty"));
        host.notify();
        return;
    }
    uikit::App& app = host.app();
    uikit::PathPromptOptions options;
    options.files = false;
    options.dirs = true;
    options.multiple = false;
    options.prompt = settings::copy_text(host.catalog(), "workspaces", "export_prompt");
    uikit::Task<uikit::PathPromptAnswer> answer = app.prompt_for_paths(std::move(options));
    // The list may change while the picker is open, so the task gets its own name and items.
    uikit::Task<void> task = export_task(host.link(), found->name, found->items, std::move(answer));
    task.start_on(app.foreground());
    task.detach();
}

// The parameters are values because the coroutine outlives the call that started it, and
// references to that caller's data would dangle.
uikit::Task<void> export_task(PlacesLink link, std::string name, std::vector<stdfs::path> items,
                              uikit::Task<uikit::PathPromptAnswer> answer) {
    const uikit::PathPromptAnswer chosen = co_await answer;
    // An empty update answers whether the window (and so its record) is still open.
    if (!chosen || !*chosen || (*chosen)->empty() || !link.update([](PlacesRecord&, uikit::Ctx<PlacesRecord>&) {}))
        co_return;
    ExportRequest request{std::move(name), std::move(items), (*chosen)->front()};
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto planning = link.app().background().spawn([request = std::move(request)] { return export_plan(request); });
    ExportPlan plan = co_await planning;
    // A window closed meanwhile hears nothing; a folder already made stays, empty.
    link.update([&](PlacesRecord&, uikit::Ctx<PlacesRecord>& cx) {
        cx.emit(PlacesEvent{places_event::ExportPlanned{std::move(plan)}});
    });
}

void start_export_job(PlacesHost& host, ExportPlan plan) {
    if (const ExportFailed* failed = std::get_if<ExportFailed>(&plan)) {
        QLOG_WARN(kWorkspaceExportLog, "export: {}", failed->error.text);
        // The error's own text goes to the log, and the user sees a fixed message.
        host.echo(settings::copy_text(host.catalog(), "errors", "export_failed"));
        host.redraw();
        return;
    }
    if (std::holds_alternative<ExportNothing>(plan)) {
        host.echo(settings::copy_text(host.catalog(), "workspaces", "export_all_gone"));
        host.redraw();
        return;
    }
    host.start_export_copy(std::get<ExportReady>(std::move(plan)));
    host.redraw();
}

}  // namespace quillon::app::places

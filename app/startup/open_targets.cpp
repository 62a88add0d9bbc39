/*
 * Carries out one open request by trying its cases in a fixed order: a reveal, a request without
 * targets, a knowledge link, then folders and single items. Main windows are opened and filled
 * through the startup host, while the app supplies the windows already open. Nothing is kept
 * between calls, and the case that ran decides the bool handed back.
 */
#include "app/startup/open_targets.h"

#include <utility>

#include "app/ai/window/ai_window.h"
#include "app/startup/launch_plan.h"
#include "core/ascii.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void bring_forward(uikit::App& app, uikit::WindowId id) {
    // The id can outlive its window, so it is looked up again; a window closed since then is left
    // alone.
    if (app.window(id)) app.platform().activate(id);
}

}  // namespace

bool is_knowledge_link(std::string_view target) {
    target = trim(target);
    while (!target.empty() && target.back() == '/') target.remove_suffix(1);
    constexpr std::string_view link = "quillon://knowledge";
    if (target.size() < link.size()) return false;
    for (std::size_t i = 0; i < link.size(); ++i)
        if (ascii_lower(target[i]) != link[i]) return false;
    return target.size() == link.size() || target[link.size()] == '?';
}

bool reveal_items(host::StartupHost& host, uikit::App& app, std::span<const std::string> targets) {
    const std::vector<RevealGroup> groups = group_by_folder(targets);
    if (groups.empty()) return false;
    const std::vector<uikit::WindowId> windows = host.main_windows(app);
    if (!windows.empty()) {
        const uikit::WindowId window = windows.front();
        for (const RevealGroup& group : groups) {
            host.show_items(app, window, group.folder, group.names, true);
            bring_forward(app, window);
        }
        return true;
    }
    // Without a main window each folder gets its own; where one fails to open, that folder's items
    // are skipped and the loop goes on.
    for (const RevealGroup& group : groups)
        if (auto opened = host.open_main_window(app, group.folder))
            host.show_items(app, *opened, group.folder, group.names, false);
    return true;
}

bool open_targets(host::StartupHost& host, uikit::App& app, const OpenRequest& request) {
    if (request.kind == OpenRequest::Kind::Reveal) return reveal_items(host, app, request.targets);
    if (request.targets.empty()) {
        activate_or_open_window(host, app);
        return true;
    }
    for (const std::string& target : request.targets) {
        // The first knowledge link settles the whole request: folders and items listed beside it
        // are not opened.
        if (!is_knowledge_link(target)) continue;
        // The assistant window belongs to a main window: make sure one exists.
        if (app.windows().empty()) (void)host.open_main_window(app, std::nullopt);
        ai::window::open_ai_window(app);
        if (const auto opened = ai::window::find_ai_window(app))
            // A window gone meanwhile is left at that.
            (void)opened->update(app,
                                 [](ai::window::state::AiWindow& w, uikit::Window&, ai::window::state::AiWindowCx& cx) {
                                     ai::window::state::show_knowledge_page(w, cx);
                                 });
        return true;
    }
    const SplitTargets split = split_launch_targets(request.targets);
    bool opened = false;
    // The right side of |= runs on each pass, so one opened folder does not keep the later ones
    // from opening, as a short-circuiting || would.
    for (stdfs::path& folder : target_folders(split.open))
        opened |= host.open_main_window(app, std::move(folder)).has_value();
    // Items come after the folders, so reveal_items asks for the main windows once the new ones
    // have been opened.
    if (!split.items.empty()) opened |= reveal_items(host, app, split.items);
    return opened;
}

void activate_or_open_window(host::StartupHost& host, uikit::App& app) {
    const std::vector<uikit::AnyWindowHandle> windows = app.windows();
    if (!windows.empty())
        bring_forward(app, windows.front().id());
    else
        (void)host.open_main_window(app, std::nullopt);
}

}  // namespace quillon::app::startup

/*
 * Opens the About window, or brings the open one to the front, and renders it. The theme is read
 * from the settings store when the window is created and kept in its `dark` member, which render
 * hands to the view.
 */
#include "app/window/secondary/about.h"

#include <string_view>

#include <fmt/format.h>

#include "app/settings/copy.h"
#include "app/settings/icons/logo.h"
#include "app/settings/settings_store.h"
#include "app/settings/theme.h"
#include "app/ui/about/about_window.h"
#include "core/log.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::secondary {
namespace {

constexpr std::string_view kLog = "quillon::about";

}  // namespace

// The window's top-level render: the About view.
uikit::Element AboutWindow::render(uikit::Window& window, uikit::Ctx<AboutWindow>&) {
    return ui::about::render_about_window(dark, window);
}

void open_about_window(uikit::App& app) {
    for (const uikit::AnyWindowHandle& handle : app.windows()) {
        // A window counts as About by its root's type, not its title. Returning here keeps a
        // second one from opening, and the window found keeps the `dark` it has.
        if (!handle.root<AboutWindow>(app)) continue;
        app.platform().activate(handle.id());
        return;
    }
    const bool dark = settings::settings_store().settings().theme == settings::Theme::dark;

    uikit::WindowOptions options;
    options.size = kAboutWindowSize;
    options.app_id = "quillon";
    options.icon = settings::icons::x11_window_icon();
    options.decorations = uikit::DecorationsRequest::Client;
    options.resizable = false;
    options.minimizable = false;
    options.movable = true;
    options.focus = true;
    options.show = true;
    auto opened = app.open_window<AboutWindow>(options, [&](uikit::Window& window, uikit::App& a) {
        // The platform's title bar shows no title; the window list and the taskbar do.
        window.set_title(fmt::format("About {}", settings::kProductName));
        return a.create<AboutWindow>([&](uikit::Ctx<AboutWindow>&) { return AboutWindow{dark}; });
    });
    // A failed opening is only logged; the caller gets no answer and the app goes on without the
    // window.
    if (!opened) QLOG_DEBUG(kLog, "the About window did not open: {}", opened.error());
}

}  // namespace quillon::app::window::secondary

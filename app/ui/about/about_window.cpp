#include "app/ui/about/about_window.h"

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/settings_view/update_section.h"
#include "core/log.h"
#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::about {
namespace {

constexpr std::string_view kLog = "quillon::about";

using uikit::px;

// The red of the close button under the pointer (196, 43, 28).
constexpr uikit::Hsla kCloseHover{0.01488f, 0.75f, 0.4392f, 1};
constexpr float kCloseStripHeight = 32;
constexpr float kCloseButtonWidth = 46;
constexpr float kCloseCornerRadius = 10;

const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

std::string about_text(std::string_view key) {
    return settings::copy_text(catalog(), "about", key);
}

// A line of text in the About window's column.
uikit::Box text_line(std::string text, float size, float line_height, float weight, uikit::Rgba colour) {
    uikit::Box line;
    line.text_size(px(size))
        .line_height(px(line_height))
        .font_weight(weight)
        .text_color(colour)
        .text_align(uikit::TextAlign::Center)
        .role(uikit::Role::Text)
        .accessible_name(text)
        .child(uikit::Text(std::move(text)));
    return line;
}

uikit::Box close_strip(const settings::ThemePalette& palette, const uikit::Tiling& tiling) {
    uikit::Box close;
    close.id("about-close")
        .role(uikit::Role::Button)
        .accessible_name("Close")
        .w(px(kCloseButtonWidth))
        .h(px(kCloseStripHeight))
        .flex_row()
        .items_center()
        .justify_center()
        .text_size(px(16))
        .text_color(palette.text)
        .hover([](uikit::StylePatch& p) { p.bg(uikit::to_rgba(kCloseHover)); })
        .relative()
        .on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) { ecx.window().remove(); })
        .child(components::control_area(uikit::WindowControlArea::NoDrag))
        .child(uikit::Text("✕"));
    if (!tiling.top && !tiling.right) close.rounded_corners(uikit::Corners<float>{0, kCloseCornerRadius, 0, 0});

    uikit::Box strip;
    strip.id("about-close-strip")
        .absolute()
        .top(px(0))
        .left(px(0))
        .right(px(0))
        .h(px(kCloseStripHeight))
        .flex_row()
        .justify_end()
        // The strip is where the window is taken to move it; its button is not.
        .child(components::control_area(uikit::WindowControlArea::Drag))
        .child(std::move(close));
    return strip;
}

// The address as the link shows it: without its "https://".
std::string_view shown_address(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (address.starts_with(scheme)) address.remove_prefix(scheme.size());
    return address;
}

}  // namespace

uikit::Element render_about_window(bool dark, uikit::Window& window) {
    const settings::ThemePalette palette = settings::theme_palette(dark);
    const uikit::Decorations decorations = window.decorations();
    const bool client = decorations.kind == uikit::Decorations::Kind::Client;

    uikit::Box root;
    root.id("about")
        .relative()
        .size_full()
        .flex_col()
        .items_center()
        .justify_center()
        .gap(px(4))
        .padding_x(px(24))
        .font_family("Inter")
        .bg(palette.window_bg())
        .text_color(palette.text);
    if (client) {
        root.rounded_corners(components::window_corner_radii(decorations.tiling));
        root.child(close_strip(palette, decorations.tiling));
    } else {
        root.border(1).border_color(palette.border);
    }

    uikit::Box logo;
    logo.id("about-logo")
        .w(px(kAboutLogoSize.width))
        .h(px(kAboutLogoSize.height))
        .mb(px(12))
        .shrink_0()
        .child(product_logo(dark, window.app(), kAboutLogoSize, window.scale_factor()));
    root.child(std::move(logo));

    root.child(text_line(std::string(settings::kProductName), 20, 28, 600, palette.text).id("about-name"));
    root.child(text_line(settings::fill_placeholder(about_text("version"), "{version}", QUILLON_VERSION), 12, 16, 400,
                         palette.text_muted)
                   .id("about-version"));

    uikit::Box update;
    // The section takes the size of the lines around it.
    update.w(uikit::frac(1)).mt(px(12)).text_size(px(13)).line_height(px(18));
    update.child(settings_view::render_update_section("about", true,
                                                      {palette.text_muted, palette.accent_solid, palette.background}));
    root.child(std::move(update));

    root.child(text_line(about_text("tagline"), 13, 18, 400, palette.text_muted).id("about-tagline").mt(px(12)));
    root.child(text_line(settings::fill_placeholder(about_text("made_by"), "{company}", settings::kMakerName), 13, 18,
                         400, palette.text)
                   .id("about-made-by")
                   .mt(px(16)));
    root.child(text_line(std::string(shown_address(settings::kMakerWebsite)), 13, 18, 400, palette.accent)
                   .id("about-website")
                   .role(uikit::Role::Button)
                   .cursor(uikit::CursorStyle::PointingHand)
                   .on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) {
                       // Nothing is shown either way: the browser's own window is the answer.
                       (void)ecx.app().open_url(settings::kMakerWebsite);
                   }));
    root.child(text_line(settings::fill_placeholder(about_text("rights"), "{company}", settings::kMakerName), 12, 16,
                         400, palette.text_muted)
                   .id("about-rights")
                   .mt(px(12)));

    return components::window_frame(std::move(root), palette.border, window);
}

// ---- The product logo.

std::string logo_document(bool dark) {
    // The mark's centre line: a curl that ends low on the right, where the dot sits.
    constexpr std::string_view path =
        "M318 402C318 338 402 320 470 352C560 394 560 520 470 560C400 592 330 548 346 482"
        "C362 414 470 410 540 470C600 522 640 600 724 664";
    std::string bands;
    bool white = true;
    for (const int width : {150, 126, 94, 70, 38, 14}) {
        bands +=
            fmt::format(R"svg(<path d="{}" stroke="{}" stroke-width="{}"/>)svg", path, white ? "#fff" : "#000", width);
        white = !white;
    }
    return fmt::format(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="624" height="504" viewBox="200 260 624 504">)svg"
        R"svg(<defs><mask id="bands" maskUnits="userSpaceOnUse" x="0" y="0" width="1024" height="1024">)svg"
        R"svg(<g fill="none" stroke-linecap="round" stroke-linejoin="round">{}</g>)svg"
        R"svg(<circle cx="724" cy="664" r="82" fill="#000"/></mask></defs>)svg"
        R"svg(<rect width="1024" height="1024" fill="{}" mask="url(#bands)"/>)svg"
        R"svg(<circle cx="724" cy="664" r="46" fill="#CC9147"/></svg>)svg",
        bands, dark ? "#C7D6C4" : "#344F39");
}

std::int32_t logo_device_pixels(float logical, float scale) {
    const double pixels = std::round(static_cast<double>(logical) * static_cast<double>(scale));
    if (std::isnan(pixels)) return 0;
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    if (pixels >= static_cast<double>(kMax)) return kMax;
    if (pixels <= static_cast<double>(kMin)) return kMin;
    return static_cast<std::int32_t>(pixels);
}

const LogoCache& logo_cache(uikit::App& app) {
    if (!app.has_global<LogoCache>()) app.set_global(LogoCache{});
    return app.global<LogoCache>();
}

uikit::Box product_logo(bool dark, uikit::App& app, uikit::Size<float> size, float scale) {
    (void)logo_cache(app);
    LogoCache& cache = app.global<LogoCache>();
    const std::int32_t width = logo_device_pixels(size.width, scale);
    const std::int32_t height = logo_device_pixels(size.height, scale);
    auto [entry, missing] = cache.images.try_emplace({dark, width, height});
    if (missing) {
        ++cache.rasterised;
        const std::string document = logo_document(dark);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(document.data()),
                                                  document.size());
        auto image = uikit::svg_image(bytes, {width, height});
        if (image)
            entry->second = std::move(*image);
        else
            QLOG_WARN(kLog, "the logo could not be drawn at {} x {} px: {}", width, height, image.error());
    }
    uikit::Box box;
    box.id("product-logo").w(px(size.width)).h(px(size.height)).shrink_0();
    if (entry->second) box.child(uikit::Img(entry->second).size_full());
    return box;
}

}  // namespace quillon::app::ui::about

#include "app/ui/components/icon.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "app/pending/ai_mark.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/window/animation.h"
#include "app/window/state.h"
#include "core/categories.h"
#include "core/sys/panic.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::components {

using fs::Icon;
using uikit::px;
using uikit::rgb8;
using uikit::Rgba;

namespace {

struct KindRow {
    std::uint32_t dark_ink, dark_bottom, dark_top, light_ink, light_bottom, light_top;
};

// clang-format off
constexpr std::array<KindRow, kKindSlotCount> kKindRows = {{
    {0x8FC5A3, 0x243029, 0x2C3A31, 0x3E7556, 0xD3E2D8, 0xE3EDE6},  // 0 folder
    {0x9AB3DA, 0x252B35, 0x2C333F, 0x4A6690, 0xD2DCEA, 0xE3E9F2},  // 1 document
    {0x86C7CD, 0x213032, 0x28393B, 0x2F7A82, 0xCBE3E6, 0xDDEEF0},  // 2 image
    {0xC8A2D4, 0x2F2632, 0x382E3B, 0x7A4E86, 0xDED0E2, 0xECE2EE},  // 3 video, notebooks
    {0xE0A0AA, 0x332628, 0x3C2E31, 0x9A4A57, 0xE8D0D4, 0xF2E2E4},  // 4 audio
    {0xE0BF7A, 0x332C20, 0x3D3527, 0x8A6420, 0xE9DBC0, 0xF3EAD8},  // 5 code
    {0xB8AE9C, 0x2C2924, 0x35312B, 0x6E6556, 0xE4DED4, 0xEFEAE2},  // 6 applications and the rest
    {0xE8907F, 0x352623, 0x3F2D2A, 0xB0422F, 0xEDD2CC, 0xF6E4E0},  // 7 PDF
    {0x8FB0E6, 0x242B3A, 0x2B3446, 0x2F5FA3, 0xCFDCEF, 0xE1E9F5},  // 8 word processing, Windows
    {0x9FD08A, 0x273122, 0x2F3C29, 0x3C7D2E, 0xD3E4C7, 0xE4EFDC},  // 9 spreadsheets, Android
    {0xEDA46B, 0x352A22, 0x40322A, 0xB8571C, 0xF0D6C2, 0xF7E7DA},  // 10 presentations
    {0x7CC4E6, 0x1E2F38, 0x253842, 0x1F78A8, 0xC6E1EE, 0xDAEDF5},  // 11 mail
    {0xE6C84E, 0x34301B, 0x3F3A22, 0x8F6D00, 0xEEE0A6, 0xF6EDC8},  // 12 Linux packages
    {0xB6BDC9, 0x26282D, 0x2E3036, 0x4F5560, 0xDBDEE3, 0xE9EBEE},  // 13 Apple packages
    {0xD9A27E, 0x322822, 0x3C3029, 0x8F5A36, 0xE8D3C3, 0xF2E5DB},  // 14 archives, discs
}};
// clang-format on

std::array<std::array<KindColours, kKindSlotCount>, 2> build_kind_colours() {
    std::array<std::array<KindColours, kKindSlotCount>, 2> out{};
    for (std::size_t i = 0; i < kKindSlotCount; ++i) {
        const KindRow& row = kKindRows[i];
        out[1][i] = {rgb8(row.dark_ink), rgb8(row.dark_bottom), rgb8(row.dark_top)};
        out[0][i] = {rgb8(row.light_ink), rgb8(row.light_bottom), rgb8(row.light_top)};
    }
    return out;
}

// The icons that choose their own slot, whatever their category.
std::optional<std::uint8_t> slot_of_icon(Icon icon) {
    switch (icon) {
        case Icon::FilePdf:
            return 7;
        case Icon::FileDoc:
        case Icon::TerminalWindow:
        case Icon::MicrosoftWordLogo:
        case Icon::TreeStructure:
        case Icon::FileWindows:
            return 8;
        case Icon::FileXls:
        case Icon::MicrosoftExcelLogo:
        case Icon::FileAndroid:
            return 9;
        case Icon::FilePpt:
        case Icon::MicrosoftPowerpointLogo:
            return 10;
        case Icon::MicrosoftOutlookLogo:
        case Icon::EnvelopeSimple:
            return 11;
        case Icon::FileLinux:
            return 12;
        case Icon::FileApple:
            return 13;
        case Icon::FileZip:
        case Icon::Disc:
        case Icon::Coffee:
            return 14;
        case Icon::Notebook:
            return 3;
        default:
            return std::nullopt;
    }
}

std::uint8_t slot_of_category(FileCategory category) {
    switch (category) {
        case FileCategory::folder:
            return 0;
        case FileCategory::document:
            return 1;
        case FileCategory::image:
            return 2;
        case FileCategory::video:
            return 3;
        case FileCategory::audio:
            return 4;
        case FileCategory::code:
            return 5;
        default:
            return 6;
    }
}

// Whether the pointer is over each hover-aware mark, by window and element id. The flag
// outlives the frame that drew the mark: the next frame reads what the listener set.
struct MarkHovers {
    std::map<std::pair<std::uint64_t, uikit::ElementId>, std::shared_ptr<bool>> flags;
};

std::shared_ptr<bool> mark_hover_flag(uikit::Window& window, const uikit::ElementId& id) {
    uikit::App& app = window.app();
    if (!app.has_global<MarkHovers>()) app.set_global(MarkHovers{});
    auto& flag = app.global<MarkHovers>().flags[{window.id().value, id}];
    if (!flag) flag = std::make_shared<bool>(false);
    return flag;
}

}  // namespace

uikit::Svg icon(Icon icon, fs::IconWeight weight, Rgba colour, float size) {
    uikit::Svg svg(fs::icon_asset_path(icon, weight));
    svg.size(px(size)).shrink_0().text_color(colour);
    return svg;
}

const KindColours& kind_colours(std::size_t slot, bool dark) {
    static const auto table = build_kind_colours();
    if (slot >= kKindSlotCount) panic("kind slot out of range");
    return table[dark ? 1 : 0][slot];
}

std::optional<std::uint8_t> icon_kind_slot(Icon icon) {
    return slot_of_icon(icon);
}

std::uint8_t kind_tint_index(std::string_view name, bool is_folder) {
    const EntryKind kind = is_folder ? EntryKind::directory : EntryKind::file;
    if (auto slot = slot_of_icon(fs::icon_for_path(name, kind))) return *slot;
    return slot_of_category(category_of(name, kind));
}

float kind_tile_radius(float size) {
    return std::max(0.24f * size, 4.0f);
}

float kind_tile_icon_size(float size) {
    return std::round(size * (size < 32 ? 0.72f : 0.56f));
}

uikit::Box kind_tile(std::size_t slot, float size, bool dark, TileContent content) {
    const KindColours& colours = kind_colours(slot, dark);
    const float r = kind_tile_radius(size);
    const bool picture = std::holds_alternative<std::shared_ptr<const uikit::Image>>(content);

    uikit::Box tile;
    tile.relative()
        .size(px(size))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(r)
        .bg(uikit::LinearGradient{180, colours.top, 0, colours.bottom, 1})
        .shadow({uikit::BoxShadow{
            Rgba{0, 0, 0, dark ? 0.3f : 0.08f}, {0, std::max(0.04f * size, 1.0f)}, std::max(0.1f * size, 2.0f), 0}});
    if (!picture) tile.border(1).border_color(dark ? Rgba{1, 1, 1, 0.06f} : Rgba{0, 0, 0, 0.06f});

    if (picture) {
        tile.child(
            uikit::Img(std::get<std::shared_ptr<const uikit::Image>>(std::move(content))).size_full().rounded(r - 1));
    } else {
        tile.child(app::ui::components::icon(std::get<Icon>(content), fs::IconWeight::Fill, colours.ink,
                                             kind_tile_icon_size(size)));
    }
    tile.child(uikit::Box()
                   .id("tile-gloss")
                   .absolute()
                   .top(px(0))
                   .left(px(0.6f * r))
                   .right(px(0.6f * r))
                   .h(px(1))
                   .bg(Rgba{1, 1, 1, dark ? 0.1f : 0.65f}));
    return tile;
}

uikit::Box tinted_badge(Icon icon, Rgba tint, Rgba base, float size) {
    uikit::Box badge;
    badge.size(px(size))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(0.28f * size)
        .bg(settings::mix(base, tint, 0.2f))
        .child(app::ui::components::icon(icon, fs::IconWeight::Fill, tint, 0.6f * size));
    return badge;
}

app::window::IconKey themed_icon_key(Icon icon, bool accent, bool dark) {
    const auto slot = accent ? app::window::IconSlot::accent : app::window::IconSlot::plain;
    return app::window::IconKey{icon, accent ? fs::IconWeight::Fill : fs::IconWeight::Light,
                                static_cast<std::uint8_t>(slot), app::window::icon_slot_color(slot, dark), 1};
}

std::shared_ptr<const uikit::Image> themed_icon(const app::window::IconImages& prepared, settings::Theme theme,
                                                Icon icon, bool accent) {
    const auto found = prepared.find(themed_icon_key(icon, accent, theme == settings::Theme::dark));
    if (found == prepared.end()) return nullptr;
    return found->second;
}

std::shared_ptr<const uikit::Image> themed_icon(const app::window::QuillonWindow& window, Icon icon, bool accent) {
    return themed_icon(window.icons, window.theme, icon, accent);
}

Rgba ai_mark_cycle_colour(float t, Rgba a, Rgba b, Rgba c) {
    const std::array<Rgba, 3> stops = {a, b, c};
    const float third = std::clamp(t, 0.0f, 1.0f) * 3;
    const int k = std::min(static_cast<int>(third), 2);
    const float s = std::clamp(third - static_cast<float>(k), 0.0f, 1.0f);
    const float blend = s * s * (3 - 2 * s);
    return settings::mix(stops[static_cast<std::size_t>(k)], stops[static_cast<std::size_t>((k + 1) % 3)], blend);
}

uikit::Element ai_mark_icon(uikit::Window& window, uikit::ElementId id, const settings::ExtendedPalette& palette,
                            bool hover_aware, float size) {
    const pending::AiMarkColours colours{palette.gold, palette.gold_surface, palette.accent_solid, palette.text, size};
    uikit::Box mark;
    mark.id(id).size(px(size)).shrink_0().flex_row().items_center().justify_center();
    bool hovered = false;
    if (hover_aware) {
        std::shared_ptr<bool> flag = mark_hover_flag(window, id);
        hovered = *flag;
        mark.on_hover([flag](bool over, uikit::EventCx& cx) {
            if (*flag == over) return;
            *flag = over;
            cx.window().request_frame();
        });
    }
    if (hovered && !app::window::animations_off.load(std::memory_order_relaxed)) {
        mark.child(animate(window, uikit::Box(), anim::ai_mark_hover.id, anim::ai_mark_hover.spec,
                           [colours](uikit::Box inner, float t) {
                               return pending::ai_mark_letters(std::move(inner), colours, true, t);
                           }));
    } else {
        mark.child(pending::ai_mark_letters(uikit::Box(), colours, false, 0));
    }
    return uikit::Element(std::move(mark));
}

uikit::Element ai_emblem(uikit::Window& window, const settings::ThemePalette& palette, EmblemPainter painter) {
    const Rgba text = palette.text, accent = palette.accent_solid;
    auto with_phase = [text, accent, painter = std::move(painter)](uikit::Box box, float phase) {
        box.child(uikit::Canvas([text, accent, painter, phase](uikit::Bounds<float> bounds, uikit::PaintCx& cx) {
                      if (painter) painter(bounds, text, accent, phase, cx);
                  }).size_full());
        return box;
    };
    uikit::Box emblem;
    emblem.size(px(64)).shrink_0();
    if (app::window::animations_off.load(std::memory_order_relaxed))
        return uikit::Element(with_phase(std::move(emblem), 0));
    return animate(window, std::move(emblem), anim::ai_emblem.id, anim::ai_emblem.spec, std::move(with_phase));
}

}  // namespace quillon::app::ui::components

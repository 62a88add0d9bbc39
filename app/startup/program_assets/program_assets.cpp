/*
 * Serves the interface's drawings by path from text compiled into the program. A lookup tries the
 * two ribbons, then the generated drawings, then takes the path apart as an icon name and a
 * weight; the first match is returned as a view over that text, without a copy. Installing gives
 * the UI layer a shared instance, which keeps no state of its own.
 */
#include "app/startup/program_assets/program_assets.h"

#include <memory>
#include <utility>

#include "fs/icons.h"
#include "uikit/app.h"

namespace quillon::app::assets {
// Generated from the drawings' sources: asset path and document.
std::span<const std::pair<std::string_view, std::string_view>> ai_drawings();
}  // namespace quillon::app::assets

namespace quillon::app::startup::program_assets {

namespace {

constexpr std::string_view ribbon_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 24\" fill=\"currentColor\"><path "
    "d=\"M1 0H11Q12 0 12 1V23.1Q12 24 11.2 23.5L6 19.4L0.8 23.5Q0 24 0 23.1V1Q0 0 1 0Z\"/></svg>\n";
// The ribbon's right-hand strip, from x 8 to 12. Its corner at 8 21 lies on the ribbon's notch
// edge, which runs from 11.2 23.5 to 6 19.4, so a change to one outline needs the same change in
// the other.
constexpr std::string_view ribbon_fold_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 12 24\" fill=\"currentColor\"><path "
    "d=\"M8 0H11Q12 0 12 1V23.1Q12 24 11.2 23.5L8 21Z\"/></svg>\n";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "icons/{Icon}-{Weight}.svg": every icon in every weight, compared exactly.
std::optional<std::string_view> icon_document(std::string_view path) {
    constexpr std::string_view prefix = "icons/", suffix = ".svg";
    // At least one character must be left for the name: 6 + 4 + 1 = 11. This also keeps the length
    // computed below from wrapping round.
    if (path.size() < prefix.size() + suffix.size() + 1 || !path.starts_with(prefix) || !path.ends_with(suffix))
        return std::nullopt;
    const std::string_view name = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // The last dash splits the name, so an icon's own name may hold dashes. "Folder-Regular"
    // splits at 6 into "Folder" and "Regular".
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view icon_part = name.substr(0, dash), weight_part = name.substr(dash + 1);
    for (std::size_t w = 0; w < fs::kIconWeightCount; ++w) {
        const auto weight = static_cast<fs::IconWeight>(w);
        if (fs::icon_weight_name(weight) != weight_part) continue;
        for (std::size_t i = 0; i < fs::kIconCount; ++i) {
            const auto icon = static_cast<fs::Icon>(i);
            if (fs::icon_name(icon) == icon_part) return fs::icon_svg(icon, weight);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> ProgramAssets::load(std::string_view path) {
    if (path == "tags/ribbon.svg") return bytes_of(ribbon_svg);
    if (path == "tags/ribbon-fold.svg") return bytes_of(ribbon_fold_svg);
    for (const auto& [drawing_path, document] : assets::ai_drawings())
        if (path == drawing_path) return bytes_of(document);
    if (auto document = icon_document(path)) return bytes_of(*document);
    return std::nullopt;
}

std::vector<std::string> ProgramAssets::list(std::string_view) {
    return {};
}

void install_program_assets(uikit::App& app) {
    uikit::set_asset_source(app, std::make_shared<ProgramAssets>());
}

}  // namespace quillon::app::startup::program_assets

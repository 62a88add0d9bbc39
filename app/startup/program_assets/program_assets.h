#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/assets/assets.h"
#include "uikit/fwd.h"

// The pictures the interface draws by path, all compiled into the program: the icons
// ("icons/Folder-Regular.svg"), the tag ribbons ("tags/ribbon.svg"), the assistant's
// marks ("ai/mark/mark-dots.svg") and the AI providers' logos ("ai/providers/xai.svg").
// All are single-colour drawings tinted by the element that draws them. Nothing is read
// from disk, and paths match byte for byte, letter case included.
namespace quillon::app::startup::program_assets {

class ProgramAssets final : public uikit::AssetSource {
public:
    // The asset's static bytes, or none for any path not listed above.
    std::optional<std::span<const std::uint8_t>> load(std::string_view path) override;
    // Always empty: views name their assets, they never browse them.
    std::vector<std::string> list(std::string_view dir) override;
};

// Hands the program's assets to the UI layer; before the application runs.
void install_program_assets(uikit::App& app);

}  // namespace quillon::app::startup::program_assets

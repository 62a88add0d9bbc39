#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fs/icons.h"
#include "uikit/assets/assets.h"

// The window's most frequent icons made once as tinted pictures, so that drawing one is a
// map lookup: the plain and the accent variant of every icon and the badge of a full
// trash, for one theme, spread over a few threads.
namespace quillon::app::settings::icons {

// One prepared picture: `variant` is the slot (plain, accent, trash badge) and every
// prepared key has size step 1, so 40 × 40 pixels.
using IconKey = fs::IconRasterKey;

enum class IconSlot : std::uint8_t { plain = 4, accent = 7, trash_badge = 9 };

// The pictures of one preparation, each an RGBA image shared with the views.
using IconImages = std::unordered_map<IconKey, std::shared_ptr<const uikit::Image>, fs::IconRasterKeyHash>;

// Why a preparation gave nothing: the icon renderer's text, or "icon preparation stopped"
// when a worker ended abnormally.
struct IconPrepError {
    std::string text;
};

inline constexpr std::string_view kIconPreparationStopped = "icon preparation stopped";

// The tint of a slot in a theme, 0xRRGGBB.
std::uint32_t icon_slot_color(IconSlot slot, bool dark);

// The 253 keys of a theme: each icon's plain then accent key, in icon order, then the
// trash badge.
std::vector<IconKey> prepared_icon_keys(bool dark);

// How the keys are cut: the length of every chunk but the last, for `workers` threads.
std::size_t icon_chunk_length(std::size_t key_count, std::size_t workers);

// The workers a preparation starts: the processors the process may use, at most 8.
std::size_t icon_worker_count();

struct IconPrepOptions {
    std::optional<std::size_t> workers;  // none: icon_worker_count()
    fs::IconDocumentSource documents = fs::icon_svg;
};

// Rasterises the theme's keys. Any failure gives one error and no partial map; workers
// still running then are let go with what they own.
std::expected<IconImages, IconPrepError> prepare_icons(bool dark, const IconPrepOptions& options = {});

// The start-up warm-up's body: a failure is logged as "icon preparation: {error}" under
// quillon::state and gives an empty map.
IconImages icon_warmup(bool dark, const IconPrepOptions& options = {});

}  // namespace quillon::app::settings::icons

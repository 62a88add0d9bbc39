#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/document.h"
#include "tools/picture.h"
#include "tools/tool_error.h"

// Converting one picture file into a new file of another type; the target exists only
// once it is complete, and never replaces anything.
namespace quillon::tools {

inline constexpr std::string_view kAvifNotBuiltIn = "AVIF isn't built in";

struct PictureOptions {
    // Read for JPEG (default 85, 0 taken as 1, above 100 as 100) and WebP (default 80;
    // below 100 lossy at that quality, 100 and above lossless).
    std::optional<std::uint8_t> quality;
    PictureFormat format = PictureFormat::Png;
};

// The bytes of `picture` encoded as `options` ask, at 8 bits per channel and without any
// metadata. Touches no file.
std::expected<std::string, ToolError> convert_picture(const Picture& picture, const PictureOptions& options);

// Reads `source` upright, converts it and writes `target` through write_output_file.
// `cancel` is looked at after reading and after encoding: a raised flag is Stopped and
// nothing is written. A refused or failed write is Io with the writer's error.
std::expected<void, ToolError> load_picture(const std::filesystem::path& source, const std::filesystem::path& target,
                                            const PictureOptions& options, const std::atomic<bool>& cancel);

// The conversion the desktop side uses (the wallpaper's PNG copy): load_picture, with no
// cancel flag when `cancel` is null.
std::expected<void, ToolError> write_converted_picture(const std::filesystem::path& source,
                                                       const std::filesystem::path& target,
                                                       const PictureOptions& options,
                                                       const std::atomic<bool>* cancel = nullptr);

}  // namespace quillon::tools

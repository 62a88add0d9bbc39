#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "uikit/frame/renderer.h"

// A window's frames written to a file as its renderer is handed them: every scene, the
// atlas tiles its painting made (with their pixels) and took away, and the surface's size
// and transparency, in the order they came. A benchmark draws them again through the same
// renderer without the program around it, to learn what the drawing alone costs. Only when
// the program is started with the variable set; otherwise nothing of this runs.
namespace quillon::renderer {

// Names the file the first window's frames are written to.
inline constexpr std::string_view frame_recording_variable = "QUILLON_RECORD_FRAMES";

// The file: `frame_recording_magic`, then the sizes of the scene's records (as u32, in the
// order of `RecordedArray`), then events, each a tag byte and its fields in the machine's
// own byte order:
//   Tile:        u32 key, u32 atlas texture kind, AtlasTile tile, i32 width, i32 height,
//                u64 byte count, the bytes: a tile the atlas built for a new key.
//   Remove:      u32 key.
//   Size:        f32 width, f32 height (device px).
//   Transparent: u8.
//   Frame:       f32 viewport width, height; then per RecordedArray a u64 count and the records.
// Keys are numbered in the order they first came; a key taken away and built again keeps its
// number. The file is written through a buffer and closed with the window's renderer: a
// program that ends without unwinding leaves it cut inside an event.
inline constexpr char frame_recording_magic[8] = {'Q', 'F', 'R', 'A', 'M', 'E', 'S', '1'};

enum class RecordedEvent : std::uint8_t { Tile = 'T', Remove = 'R', Size = 'S', Transparent = 'A', Frame = 'F' };

enum class RecordedArray : std::uint8_t {
    Shadows,
    Quads,
    Paths,
    PathVertices,
    Underlines,
    MonochromeSprites,
    SubpixelSprites,
    PolychromeSprites,
    Batches,
    Fingerprints,
};
inline constexpr int recorded_array_count = 10;

// `inner`'s renderers, the first of which also writes what it is handed to `path`; a
// file that cannot be opened is said on standard error and nothing is written.
uikit::RendererFactory recording_renderer_factory(uikit::RendererFactory inner, std::filesystem::path path);

}  // namespace quillon::renderer

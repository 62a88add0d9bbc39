// Rendering one glyph to pixels: bitmap strikes, colour glyphs and (subpixel) outlines.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_COLOR_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "renderer/text/text_state.h"

namespace quillon::renderer {

using uikit::TextError;

namespace {

// Horizontal sample offsets of the three coverage channels of a subpixel mask.
constexpr float kSubpixelOffsets[3] = {0.3f, 0.0f, -0.3f};

// Rounds to the nearest 1/64 pixel: 0.3 becomes 19 (from 19.2).
FT_Pos to_26_6(float v) {
    return static_cast<FT_Pos>(std::lround(v * 64.0f));
}

// A bitmap with rows packed tightly; colour comes out as red, green, blue, alpha.
std::optional<RasterizedGlyph> image_from_bitmap(FT_Library library, const FT_Bitmap& bitmap, FT_Int left, FT_Int top) {
    // A bitmap without pixels, such as a space's, still gives an image, of zero size; an empty
    // result means failure.
    RasterizedGlyph image;
    image.left = left;
    image.top = top;
    image.width = bitmap.width;
    image.height = bitmap.rows;
    const FT_Bitmap* source = &bitmap;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    // The channels are only reordered, so the premultiplied alpha FreeType delivers stays
    // premultiplied.
    if (source->pixel_mode == FT_PIXEL_MODE_BGRA) {
        image.content = GlyphContent::Color;
        image.bytes.resize(std::size_t{image.width} * image.height * 4);
        for (unsigned y = 0; y < image.height; ++y) {
            // `pitch` is signed and may include padding. Widening `y` to a signed type first lets
            // a negative pitch step backwards through memory instead of wrapping as unsigned.
            const unsigned char* row = source->buffer + static_cast<std::ptrdiff_t>(y) * source->pitch;
            std::uint8_t* out = image.bytes.data() + std::size_t{y} * image.width * 4;
            for (unsigned x = 0; x < image.width; ++x) {
                out[x * 4 + 0] = row[x * 4 + 2];
                out[x * 4 + 1] = row[x * 4 + 1];
                out[x * 4 + 2] = row[x * 4 + 0];
                out[x * 4 + 3] = row[x * 4 + 3];
            }
        }
        return image;
    }
    int grays = source->num_grays;
    if (source->pixel_mode != FT_PIXEL_MODE_GRAY) {
        // Gives one byte per pixel without padding, but the values keep their own range: a 1-bit
        // bitmap comes out as 0 and 1 with `num_grays` 2, which is why `grays` is read again.
        if (FT_Bitmap_Convert(library, source, &converted, 1) != 0) return std::nullopt;
        source = &converted;
        grays = source->num_grays;
    }
    image.content = GlyphContent::Mask;
    image.bytes.resize(std::size_t{image.width} * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        const unsigned char* row = source->buffer + static_cast<std::ptrdiff_t>(y) * source->pitch;
        for (unsigned x = 0; x < image.width; ++x) {
            unsigned v = row[x];
            // Stretches short ranges to 0..255: with 2 levels, 1 becomes 255; with 4 levels, 2
            // becomes 2 * 255 / 3 = 170.
            if (grays > 1 && grays != 256) v = v * 255 / static_cast<unsigned>(grays - 1);
            image.bytes[std::size_t{y} * image.width + x] = static_cast<std::uint8_t>(std::min(v, 255u));
        }
    }
    // Frees the converted copy; when no conversion took place `converted` is still empty and there
    // is nothing to free.
    FT_Bitmap_Done(library, &converted);
    return image;
}

// Copies the pixels out, because the next glyph loaded on the face reuses the slot.
std::optional<RasterizedGlyph> image_from_slot(FT_Library library, FT_GlyphSlot slot) {
    return image_from_bitmap(library, slot->bitmap, slot->bitmap_left, slot->bitmap_top);
}

// Sets the face's size unless it has it already: setting it runs the font's size program.
bool set_char_size(FontHandle& handle, float size) {
    // Compares in 26.6 units, so sizes that round alike share one setting: 16.0 and 16.004 are
    // both 1024. The caller holds the handle's mutex, which guards `char_size`.
    const FT_F26Dot6 height = to_26_6(size);
    if (handle.char_size == height) return true;
    // Forgotten before the call, so that a failure cannot leave the old height recorded for a face
    // in an unknown state.
    handle.char_size = -1;
    // Width 0 means the same as the height, and at 72 dpi one point is one pixel, so `size` counts
    // pixels.
    if (FT_Set_Char_Size(handle.ft(), 0, height, 72, 72) != 0) return false;
    handle.char_size = height;
    return true;
}

// Selecting a strike replaces the face's active size. Without the reset, a later `set_char_size`
// with the height used before the strike would return early and the outline would be drawn at the
// strike's size.
bool select_strike(FontHandle& handle, int index) {
    handle.char_size = -1;
    return FT_Select_Size(handle.ft(), index) == 0;
}

// A hinted outline of the glyph at the face's current size, owned by the caller.
struct OutlineGlyph {
    // Null until a FreeType call fills it. Rendering may swap the outline for a bitmap glyph in
    // this same pointer; the destructor frees whichever is there, also on early returns. Copying
    // is deleted because two owners would free it twice.
    FT_Glyph glyph = nullptr;
    OutlineGlyph() = default;
    OutlineGlyph(const OutlineGlyph&) = delete;
    OutlineGlyph& operator=(const OutlineGlyph&) = delete;
    ~OutlineGlyph() {
        if (glyph) FT_Done_Glyph(glyph);
    }
};

// The glyph's outline, hinted at the face's current size, moved by (dx, dy) pixels and
// rendered as alpha coverage.
std::optional<RasterizedGlyph> render_outline(FT_Library library, FT_Face face, FT_UInt glyph, float dx, float dy) {
    if (!FT_IS_SCALABLE(face)) return std::nullopt;
    // Embedded bitmaps are skipped, as only an outline can be moved by a fraction of a pixel.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    // The move comes after hinting, so the hinter does not snap it back to the grid. A `dx` of
    // 0.25 shifts the points by 16 units.
    FT_Outline_Translate(&slot->outline, to_26_6(dx), to_26_6(dy));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    return image_from_slot(library, slot);
}

// Three coverage renders, one per channel, interleaved into 4 bytes per pixel; the
// fourth byte is the strongest of the three. The glyph is loaded and hinted once; each
// channel renders a copy of its outline moved by the channel's offset.
std::optional<RasterizedGlyph> render_subpixel_outline(FT_Library library, FT_Face face, FT_UInt glyph, float dx,
                                                       float dy) {
    if (!FT_IS_SCALABLE(face)) return std::nullopt;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    OutlineGlyph loaded;
    // Takes a copy out of the slot, which the channels below can then copy from without loading
    // and hinting again.
    if (FT_Get_Glyph(face->glyph, &loaded.glyph) != 0) return std::nullopt;
    std::optional<RasterizedGlyph> channels[3];
    for (int c = 0; c < 3; ++c) {
        OutlineGlyph moved;
        if (FT_Glyph_Copy(loaded.glyph, &moved.glyph) != 0) return std::nullopt;
        // With `dx` 0.25 the channels move by 0.55, 0.25 and -0.05 pixels, or 35, 16 and -3 units.
        // Moving the outline right makes a channel sample the glyph further left.
        FT_Vector delta{to_26_6(dx + kSubpixelOffsets[c]), to_26_6(dy)};
        if (FT_Glyph_Transform(moved.glyph, nullptr, &delta) != 0) return std::nullopt;
        // The last argument lets FreeType destroy the outline and put the bitmap glyph in `moved`,
        // so each channel needs its own copy. On failure `moved` still owns the outline.
        if (FT_Glyph_To_Bitmap(&moved.glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return std::nullopt;
        const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(moved.glyph);
        channels[c] = image_from_bitmap(library, bitmap->bitmap, bitmap->left, bitmap->top);
        if (!channels[c]) return std::nullopt;
    }
    // The box that holds all three channels, whose offsets may put them on different pixel
    // columns. `top` counts upwards from the baseline, so the highest row has the greatest value.
    // Lefts 1, 1, 0 with width 8 each give 0 to 9, a width of 9.
    std::int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MIN, bottom = INT32_MAX;
    for (const auto& ch : channels) {
        // An empty channel covers nothing, so its position must not widen the box.
        if (ch->width == 0 || ch->height == 0) continue;
        left = std::min(left, ch->left);
        right = std::max(right, ch->left + static_cast<std::int32_t>(ch->width));
        top = std::max(top, ch->top);
        bottom = std::min(bottom, ch->top - static_cast<std::int32_t>(ch->height));
    }
    RasterizedGlyph image;
    image.content = GlyphContent::SubpixelMask;
    // All channels were empty and the bounds still hold their starting extremes; subtracting them
    // would overflow. The unshifted middle channel supplies the position.
    if (left >= right) {
        image.left = channels[1]->left;
        image.top = channels[1]->top;
        return image;
    }
    image.left = left;
    image.top = top;
    image.width = static_cast<std::uint32_t>(right - left);
    image.height = static_cast<std::uint32_t>(top - bottom);
    // Zero filled, since a channel may not reach every pixel of the shared box.
    image.bytes.assign(std::size_t{image.width} * image.height * 4, 0);
    for (int c = 0; c < 3; ++c) {
        const RasterizedGlyph& ch = *channels[c];
        for (std::uint32_t y = 0; y < ch.height; ++y) {
            // `top` is the greatest of the tops and `left` the least of the lefts, so neither
            // offset is negative for a channel with pixels. With `top` 10, a channel whose top is
            // 9 starts in output row 1.
            std::uint32_t out_y = static_cast<std::uint32_t>(top - ch.top) + y;
            for (std::uint32_t x = 0; x < ch.width; ++x) {
                std::uint32_t out_x = static_cast<std::uint32_t>(ch.left - left) + x;
                std::uint8_t v = ch.bytes[std::size_t{y} * ch.width + x];
                std::uint8_t* px = &image.bytes[(std::size_t{out_y} * image.width + out_x) * 4];
                px[c] = v;
                px[3] = std::max(px[3], v);
            }
        }
    }
    return image;
}

// Resamples a colour image by `scale` (box filter when shrinking, nearest when growing).
RasterizedGlyph scale_color_image(const RasterizedGlyph& in, float scale) {
    // Also spares an image already at nearly the right size a resampling pass.
    if (in.width == 0 || in.height == 0 || std::abs(scale - 1.0f) < 1e-3f) return in;
    RasterizedGlyph out;
    out.content = GlyphContent::Color;
    // At least one pixel stays each way, however small the scale. The position is scaled along
    // with the size, so the glyph keeps its place relative to the origin.
    out.width = std::max(1u, static_cast<std::uint32_t>(std::lround(in.width * scale)));
    out.height = std::max(1u, static_cast<std::uint32_t>(std::lround(in.height * scale)));
    out.left = static_cast<std::int32_t>(std::lround(in.left * scale));
    out.top = static_cast<std::int32_t>(std::lround(in.top * scale));
    out.bytes.resize(std::size_t{out.width} * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        // Output row y averages the source rows from y / scale up to (y + 1) / scale. At scale 0.5
        // row 3 reads rows 6 and 7; at scale 2 it reads just row 1. The clamp keeps at least one
        // row inside the image, so `count` below is never zero. Columns work the same way.
        std::uint32_t y0 = std::min(in.height - 1, static_cast<std::uint32_t>(y / scale));
        std::uint32_t y1 = std::clamp(static_cast<std::uint32_t>(std::ceil((y + 1) / scale)), y0 + 1, in.height);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            std::uint32_t x0 = std::min(in.width - 1, static_cast<std::uint32_t>(x / scale));
            std::uint32_t x1 = std::clamp(static_cast<std::uint32_t>(std::ceil((x + 1) / scale)), x0 + 1, in.width);
            // The channels can be averaged separately because the colours are premultiplied:
            // transparent pixels add no colour of their own.
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t sy = y0; sy < y1; ++sy)
                for (std::uint32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += in.bytes[(std::size_t{sy} * in.width + sx) * 4 + c];
            std::uint32_t count = (y1 - y0) * (x1 - x0);
            for (int c = 0; c < 4; ++c)
                out.bytes[(std::size_t{y} * out.width + x) * 4 + c] = static_cast<std::uint8_t>(sum[c] / count);
        }
    }
    return out;
}

// Asks for the first layer only; the zeroed iterator is what tells FreeType to start from the
// beginning.
bool has_color_layers(FT_Face face, FT_UInt glyph) {
    FT_LayerIterator iterator{};
    FT_UInt layer_glyph = 0, color = 0;
    return FT_Get_Color_Glyph_Layer(face, glyph, &layer_glyph, &color, &iterator) != 0;
}

std::optional<RasterizedGlyph> render_color_outline(FT_Library library, FontHandle& handle, FT_UInt glyph, float size) {
    FT_Face face = handle.ft();
    // These tests come before any size change, so a glyph without colour layers leaves the face's
    // size and `char_size` as they were.
    if (!FT_HAS_COLOR(face) || !FT_IS_SCALABLE(face) || !has_color_layers(face, glyph)) return std::nullopt;
    // The layers are blended with the face's active palette, so it is chosen before rendering. The
    // result is ignored.
    FT_Palette_Select(face, 0, nullptr);
    if (!set_char_size(handle, size)) return std::nullopt;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return std::nullopt;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    auto image = image_from_slot(library, face->glyph);
    // A plain mask does not count as success here, so that the caller goes on to try the colour
    // strikes.
    if (image && image->content != GlyphContent::Color) return std::nullopt;
    return image;
}

// A colour bitmap from the strike that fits the size best (the smallest at least as
// large, else the largest), scaled to the size.
std::optional<RasterizedGlyph> render_color_bitmap(FT_Library library, FontHandle& handle, FT_UInt glyph, float size) {
    FT_Face face = handle.ft();
    if (!FT_HAS_COLOR(face) || !FT_HAS_FIXED_SIZES(face)) return std::nullopt;
    int best = -1;
    // `y_ppem` is in 26.6 units, hence the division. For size 32, strikes of 20, 40 and 64 pixels
    // move the choice from 20 to 40 and keep it there; for size 80 it climbs to 64.
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        float ppem = static_cast<float>(face->available_sizes[i].y_ppem) / 64.0f;
        float best_ppem = best < 0 ? 0 : static_cast<float>(face->available_sizes[best].y_ppem) / 64.0f;
        bool better = best < 0 ||
                      (ppem >= size ? (best_ppem < size || ppem < best_ppem) : (best_ppem < size && ppem > best_ppem));
        if (better) best = i;
    }
    if (best < 0 || !select_strike(handle, best)) return std::nullopt;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return std::nullopt;
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP) return std::nullopt;
    auto image = image_from_slot(library, face->glyph);
    // `scale_color_image` reads four bytes per pixel, so a one-byte mask from a strike must not
    // reach it.
    if (!image || image->content != GlyphContent::Color) return std::nullopt;
    float ppem = static_cast<float>(face->available_sizes[best].y_ppem) / 64.0f;
    // A 40 pixel strike for size 32 is scaled by 0.8. A strike that states no height is used
    // unscaled.
    return scale_color_image(*image, ppem > 0 ? size / ppem : 1.0f);
}

// A bitmap of a strike of exactly `size` pixels, when the face has one with this glyph.
std::optional<RasterizedGlyph> render_exact_strike(FT_Library library, FontHandle& handle, FT_UInt glyph, float size) {
    FT_Face face = handle.ft();
    if (!FT_HAS_FIXED_SIZES(face)) return std::nullopt;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        // Both sides are in 26.6 units: size 16 matches a strike of 1024, while 13.3 is 851 and
        // does not match a 13 pixel strike at 832.
        if (face->available_sizes[i].y_ppem != to_26_6(size)) continue;
        if (!select_strike(handle, i)) return std::nullopt;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return std::nullopt;
        // A scalable face may answer with an outline when the strike lacks the glyph. That is
        // refused here, and the caller sets the real size before drawing the outline.
        if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP) return std::nullopt;
        return image_from_slot(library, face->glyph);
    }
    return std::nullopt;
}

// "RenderGlyphParams { font_id: .., glyph_id: .., ... }", fields in a fixed order.
std::string debug_text(const uikit::RenderGlyphParams& p) {
    return fmt::format(
        "RenderGlyphParams {{ font_id: {}, glyph_id: {}, font_size: {}, subpixel_x: {}, scale_factor: {}, "
        "is_emoji: {}, subpixel_rendering: {}, dilation: {} }}",
        p.font_id, p.glyph_id, p.font_size, p.subpixel_x, p.scale_factor, p.is_emoji, p.subpixel_rendering, p.dilation);
}

}  // namespace

// The caller must hold `handle.mutex` throughout: the attempts below change the face's size and
// glyph slot, and each reads back what it has just put there.
std::expected<RasterizedGlyph, TextError> rasterize_with(FontHandle& handle, const uikit::RenderGlyphParams& p) {
    FT_Face face = handle.ft();
    FT_Library library = face->glyph->library;
    FT_UInt glyph = p.glyph_id;
    // A negative product becomes 0, and so does NaN, because `std::max` returns its first argument
    // when the comparison is false.
    float size = std::max(0.0f, p.font_size * p.scale_factor);
    // A scale of zero or less would make the division below meaningless, so 1 stands in for it.
    float scale = p.scale_factor > 0 ? p.scale_factor : 1.0f;
    float dx = p.subpixel_x * 0.25f / scale;
    float dy = 0;  // glyphs sit on whole device pixels vertically

    std::optional<RasterizedGlyph> image;
    if (p.is_emoji) {
        // Colour layers are tried first because they are drawn at the exact size, while a strike
        // usually has to be resampled.
        image = render_color_outline(library, handle, glyph, size);
        if (!image) image = render_color_bitmap(library, handle, glyph, size);
    } else {
        // A strike made for exactly this size wins over the outline; it is returned as stored,
        // without the `dx` shift.
        image = render_exact_strike(library, handle, glyph, size);
    }
    // The common fallback, also for emoji without a colour form. The size is set after the strike
    // attempts, since they may have left a strike selected. A face with bitmaps only gets no
    // further and ends in the error.
    if (!image && FT_IS_SCALABLE(face) && set_char_size(handle, size)) {
        image = p.subpixel_rendering ? render_subpixel_outline(library, face, glyph, dx, dy)
                                     : render_outline(library, face, glyph, dx, dy);
    }
    if (!image) return std::unexpected(TextError{"the rasteriser cannot render the glyph: " + debug_text(p)});
    return std::move(*image);
}

std::expected<RasterizedGlyph, TextError> TextSystem::State::rasterize_glyph(const uikit::RenderGlyphParams& p) {
    const LoadedFont& loaded = font(p.font_id);
    // Rejected before the count and the lock, so such a request is not counted as a rasterisation.
    if (p.glyph_id > 0xFFFF) return std::unexpected(TextError{"out of range integral type conversion attempted"});
    // Relaxed is enough for a plain counter, as no other data is published through it.
    rasterizations.fetch_add(1, std::memory_order_relaxed);

    FontHandle& handle = *loaded.font;
    // Held for the whole rendering, so threads drawing from the same face take turns while
    // different faces can be drawn in parallel.
    std::lock_guard face_guard(handle.mutex);
    return rasterize_with(handle, p);
}

}  // namespace quillon::renderer

#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/text/platform_text.h"

// Pictures for the views: the asset source the program installs before it runs, SVG
// documents rasterised as masks or colour images, and images decoded on demand.
namespace quillon::uikit {

class App;

// Where the layer reads its assets: paths like "icons/Folder-Regular.svg", matched
// exactly (case and all). The bytes live as long as the source.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    virtual std::optional<std::span<const std::uint8_t>> load(std::string_view path) = 0;
    // The names directly inside `dir` ("icons" lists "Folder-Regular.svg", ...), sorted.
    virtual std::vector<std::string> list(std::string_view dir) = 0;
};

// An asset source over bytes held in memory (embedded files, tests).
class MemoryAssetSource final : public AssetSource {
public:
    // `bytes` must outlive the source (static data); `add_copy` keeps its own copy.
    void add(std::string path, std::span<const std::uint8_t> bytes) { assets_[std::move(path)] = bytes; }
    void add(std::string path, std::string_view text);
    void add_copy(std::string path, std::vector<std::uint8_t> bytes);

    std::optional<std::span<const std::uint8_t>> load(std::string_view path) override;
    std::vector<std::string> list(std::string_view dir) override;

private:
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> assets_;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> owned_;
};

// Installs the source every window reads assets from; before the app runs.
void set_asset_source(App& app, std::shared_ptr<AssetSource> source);
// The installed source; none before one is installed.
AssetSource* asset_source(App& app);

// How an image's bytes are stored.
enum class ImageFormat : std::uint8_t {
    Encoded,  // a file format libvips reads: PNG, JPEG, WebP, GIF, ...
    Bgra,     // raw frames of `size` pixels, 4 bytes each (blue, green, red, straight alpha)
    Rgba,     // the same in red, green, blue, alpha order
};

// An image as views hand it over; shared by reference, identified by `id` (a hash of the
// bytes unless the maker chose one).
struct Image {
    ImageFormat format = ImageFormat::Encoded;
    std::vector<std::uint8_t> bytes;
    Size<std::int32_t> size;  // raw formats only
    std::uint64_t id = 0;

    static std::shared_ptr<const Image> encoded(std::vector<std::uint8_t> bytes);
    static std::shared_ptr<const Image> raw(ImageFormat format, Size<std::int32_t> size,
                                            std::vector<std::uint8_t> bytes);
};

// A decoded image ready for the atlas's colour textures: red, green, blue, straight
// alpha; rows top-down.
struct DecodedImage {
    Size<std::int32_t> size;
    std::vector<std::uint8_t> rgba;
};

// Decodes an image's bytes; raw formats are checked and swizzled. Encoded bytes may come
// from users' files: the header is read first, and a picture of more than 100 million
// pixels, or in a format whose loader is unsafe on untrusted input, is refused with an
// error instead of being decoded. Runs on any thread.
std::expected<DecodedImage, std::string> decode_image(const Image& image);

// An SVG asset as a coverage mask of `device_size` px: the document's alpha. Errors name
// the path.
std::expected<GlyphImage, std::string> rasterize_svg_mask(std::span<const std::uint8_t> document,
                                                          Size<std::int32_t> device_size);

// An SVG document as a colour image of `size` px (straight-alpha RGBA), for pictures drawn
// in their own colours such as the product logo.
std::expected<std::shared_ptr<const Image>, std::string> svg_image(std::span<const std::uint8_t> document,
                                                                   Size<std::int32_t> size);

// Images decoded lazily by id on the background executor. A miss starts one decode and
// answers none; when it finishes every window is asked for a frame. An id decodes once
// while the cache holds it; one that failed is not tried again.
class ImageCache {
public:
    explicit ImageCache(App& app) : app_(&app) {}
    std::shared_ptr<const DecodedImage> get(const std::shared_ptr<const Image>& image);
    // The image of an asset path, read from the asset source once; none when the source
    // has no such asset.
    std::shared_ptr<const Image> asset(const std::string& path);
    // How many decodes were started, for tests.
    std::size_t decodes_started() const { return started_; }
    // How many of the held images are still being decoded, for tests.
    std::size_t decodes_running() const;
    // Releases an image its owner dropped: its decoded pixels, a decode still running
    // (its result is thrown away) and its tiles in the atlas of every open window. A later
    // use decodes it again.
    void evict(std::uint64_t id);
    // Whether the image's pixels are held, for tests.
    bool holds(std::uint64_t id) const;

    // SVG masks a frame is about to draw for the first time, each rasterised on the
    // background executor while the frame goes on; what the frame before asked for and
    // did not take is dropped.
    void prepare_svg_masks(std::span<const SvgTileKey> keys);
    // The mask prepared for `key`, waiting for a worker that has begun it; none when it
    // was not asked for or no worker has begun it yet: the caller then makes it itself.
    std::optional<std::expected<GlyphImage, std::string>> take_svg_mask(const SvgTileKey& key);

private:
    struct Entry {
        std::shared_ptr<const DecodedImage> decoded;
        bool failed = false;
    };
    struct SvgJob;
    App* app_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::unordered_map<std::string, std::shared_ptr<const Image>> assets_;
    std::size_t started_ = 0;
    std::map<SvgTileKey, std::shared_ptr<SvgJob>> svg_jobs_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The app's image cache, made on first use.
ImageCache& image_cache(App& app);

}  // namespace quillon::uikit

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Plain values that describe the GPU: adapters, texture formats, surface capabilities and
// configurations. They carry WebGPU's names so that log lines and errors read the same on
// every back-end; the OpenGL ES back-end maps them onto its own objects.
namespace quillon::renderer {

enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
enum class Backend : std::uint8_t { Noop, Vulkan, Metal, Dx12, Gl, BrowserWebGpu };

std::string_view device_type_name(DeviceType type);
std::string_view backend_name(Backend backend);

// What an adapter tells about itself; PCI ids are 0 when it does not say.
struct AdapterInfo {
    std::string name;
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
    DeviceType device_type = DeviceType::Other;
    Backend backend = Backend::Gl;
    std::string driver;
    std::string driver_info;
};

// PCI vendor and device id of the GPU the display compositor renders with.
struct CompositorGpuHint {
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
};

enum class TextureFormat : std::uint8_t {
    Bgra8Unorm,
    Bgra8UnormSrgb,
    Rgba8Unorm,
    Rgba8UnormSrgb,
    Rgba16Float,
    R8Unorm,
};

// "bgra8unorm", "bgra8unorm-srgb", ...
std::string_view texture_format_name(TextureFormat format);
bool is_srgb(TextureFormat format);

enum class AlphaMode : std::uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };
enum class PresentMode : std::uint8_t { Fifo, Mailbox, Immediate };

std::string_view alpha_mode_name(AlphaMode mode);

// Texture usages as bits, printed the way the GPU layer prints them ("COPY_DST | TEXTURE_BINDING").
enum TextureUsage : std::uint32_t {
    TextureUsageCopySrc = 1u << 0,
    TextureUsageCopyDst = 1u << 1,
    TextureUsageTextureBinding = 1u << 2,
    TextureUsageStorageBinding = 1u << 3,
    TextureUsageRenderAttachment = 1u << 4,
};
std::string texture_usages_text(std::uint32_t usages);

// The limits the renderer reads, by their WebGPU names.
struct Limits {
    std::uint32_t max_texture_dimension_2d = 8192;
    std::uint32_t min_uniform_buffer_offset_alignment = 256;
    std::uint32_t min_storage_buffer_offset_alignment = 256;
    std::uint64_t max_storage_buffer_binding_size = 134217728;
    std::uint64_t max_buffer_size = 268435456;
};

// What a surface can do with a given adapter, each list in the surface's own order.
struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;
    std::vector<PresentMode> present_modes;
    std::vector<AlphaMode> alpha_modes;
};

struct SurfaceConfig {
    TextureFormat format = TextureFormat::Rgba8Unorm;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    PresentMode present_mode = PresentMode::Fifo;
    std::uint32_t desired_maximum_frame_latency = 2;
    AlphaMode alpha_mode = AlphaMode::Opaque;

    bool operator==(const SurfaceConfig&) const = default;
};

}  // namespace quillon::renderer

/*
 * Chooses the GPU adapter that a surface will be drawn with, opens a device on it and hands both
 * back in one context. Adapters are enumerated, ranked by a device ID from the environment, a
 * compositor hint, device type and backend, then tried in that order until one yields a device.
 * Failure of one adapter is logged and moves on to the next; an error goes back only when there
 * are no adapters or none is accepted. The device's callbacks outlive that selection and write to
 * an error state shared with the returned context, which is guarded by a mutex for errors and
 * counts. The remaining functions turn enum values and usage bits into text for logs and messages.
 */
#include "renderer/gpu/gpu_context.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/core.h>

#include "core/log.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::renderer";

// Lower is preferred, because the candidates are sorted in ascending order. A value outside the
// enumerators gets 2, the same as Other, so it still ranks ahead of virtual and software adapters.
std::uint8_t device_type_rank(DeviceType type) {
    switch (type) {
        case DeviceType::DiscreteGpu:
            return 0;
        case DeviceType::IntegratedGpu:
            return 1;
        case DeviceType::Other:
            return 2;
        case DeviceType::VirtualGpu:
            return 3;
        case DeviceType::Cpu:
            return 4;
    }
    return 2;
}

// Vulkan, Metal and Dx12 tie at 0, so this rank never orders them among themselves; the stable
// sort then keeps their enumeration order if the rest of the rank ties too.
std::uint8_t backend_rank(Backend backend) {
    switch (backend) {
        case Backend::Vulkan:
        case Backend::Metal:
        case Backend::Dx12:
            return 0;
        case Backend::Noop:
        case Backend::Gl:
        case Backend::BrowserWebGpu:
            return 1;
    }
    return 1;
}

// Vendor and device must both agree, since a device ID has meaning only within its vendor. An
// adapter reporting device 0 never matches, even if the hint also holds 0, and without a hint the
// result is false.
bool matches_hint(const AdapterInfo& info, const std::optional<CompositorGpuHint>& hint) {
    return hint && info.device != 0 && info.vendor == hint->vendor && info.device == hint->device;
}

// Plain range checks keep the test independent of locale and valid for negative char values, which
// std::isxdigit does not accept.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What a successful try_adapter hands back: the open device plus the choices made while probing,
// so that the caller need not query the adapter again.
struct TriedAdapter {
    std::shared_ptr<GpuDevice> device;
    bool dual_source_blending = false;
    TextureFormat atlas_format = TextureFormat::Bgra8Unorm;
};

// Atlas textures are filled by copies and then read by shaders, so a format has to allow both
// usages.
constexpr std::uint32_t atlas_usages = TextureUsageCopyDst | TextureUsageTextureBinding;

// Tries Bgra8Unorm first and falls back to Rgba8Unorm with a warning. If neither fits, the error
// lists what each format does allow.
std::expected<TextureFormat, std::string> choose_atlas_format(GpuAdapter& adapter, const AdapterInfo& info) {
    std::uint32_t bgra = adapter.allowed_texture_usages(TextureFormat::Bgra8Unorm);
    // Comparing with the whole mask demands both bits; a plain non-zero test would accept a format
    // that allows only one of them.
    if ((bgra & atlas_usages) == atlas_usages) return TextureFormat::Bgra8Unorm;
    std::uint32_t rgba = adapter.allowed_texture_usages(TextureFormat::Rgba8Unorm);
    if ((rgba & atlas_usages) == atlas_usages) {
        QLOG_WARN(kLog,
                  "Adapter {} ({}) does not support Bgra8Unorm atlas textures with usages {}; falling back to "
                  "Rgba8Unorm atlas textures.",
                  info.name, backend_name(info.backend), texture_usages_text(atlas_usages));
        return TextureFormat::Rgba8Unorm;
    }
    return std::unexpected(fmt::format(
        "Adapter {} ({}, device={:#06x}) does not support a usable color atlas texture format with usages {}. "
        "Bgra8Unorm allowed usages: {}; Rgba8Unorm allowed usages: {}.",
        info.name, backend_name(info.backend), info.device, texture_usages_text(atlas_usages),
        texture_usages_text(bgra), texture_usages_text(rgba)));
}

// Runs the capability checks before requesting a device, so an unsuitable adapter is turned down
// without opening one. A trusted adapter passes the same checks but skips the trial surface
// configuration at the end.
std::expected<TriedAdapter, std::string> try_adapter(GpuAdapter& adapter, const AdapterInfo& info, GpuSurface& surface,
                                                     bool trusted) {
    SurfaceCapabilities caps = surface.capabilities(adapter);
    if (caps.formats.empty()) return std::unexpected(std::string("no compatible surface formats"));
    if (caps.alpha_modes.empty()) return std::unexpected(std::string("no compatible alpha modes"));

    // Missing support is not a reason to reject the adapter. The flag goes into the device
    // request, so the feature is asked for only where it is reported, and also into the result.
    bool dual_source = adapter.supports_dual_source_blending();
    if (!dual_source)
        QLOG_WARN(kLog, "Dual-source blending not available on this GPU. Subpixel text antialiasing will be disabled.");

    auto atlas_format = choose_atlas_format(adapter, info);
    if (!atlas_format) return std::unexpected(atlas_format.error());

    auto device = adapter.request_device({.label = "quillon_gpu_device", .dual_source_blending = dual_source});
    if (!device) return std::unexpected(fmt::format("Failed to create OpenGL ES device: {}", device.error()));

    // The trial uses a small 64 by 64 configuration with the first reported format and alpha mode;
    // the empty checks above make both front() calls valid.
    if (!trusted) {
        SurfaceConfig config{.format = caps.formats.front(),
                             .width = 64,
                             .height = 64,
                             .present_mode = PresentMode::Fifo,
                             .desired_maximum_frame_latency = 2,
                             .alpha_mode = caps.alpha_modes.front()};
        (*device)->push_error_scope();
        auto configured = surface.configure(**device, config);
        // The scope is popped whether or not configure succeeded, so each push has its pop. A
        // failure can arrive as configure's return value or through the scope; either rejects the
        // adapter, and the returned one wins if both are present.
        std::optional<std::string> scoped = (*device)->pop_error_scope();
        if (!configured) scoped = configured.error();
        if (scoped) return std::unexpected(fmt::format("surface configuration failed: {}", *scoped));
    }
    return TriedAdapter{std::move(*device), dual_source, *atlas_format};
}

}  // namespace

// Joins the message and its causes in order with ": ", so message "A" with causes "B" and "C"
// gives "A: B: C". Without causes it is the message alone.
std::string GpuError::full_text() const {
    std::string text = message;
    for (const std::string& cause : causes) text += ": " + cause;
    return text;
}

// Copies the count and the text under one lock, so the two belong together; separate reads could
// pair a count with the text of a later error.
GpuErrorState::Snapshot GpuErrorState::snapshot() const {
    std::lock_guard lock(mutex_);
    return {error_count_, last_error_};
}

std::uint64_t GpuErrorState::error_count() const {
    std::lock_guard lock(mutex_);
    return error_count_;
}

// Only the latest text is kept while the count keeps growing, so a reader can notice by the count
// that errors came in between.
void GpuErrorState::record_error(std::string text) {
    std::lock_guard lock(mutex_);
    ++error_count_;
    last_error_ = std::move(text);
}

std::string_view device_lost_reason_name(DeviceLostReason reason) {
    return reason == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

// For out of memory the supplied message is dropped in favour of a fixed text.
std::string uncaptured_error_text(GpuErrorKind kind, std::string_view message) {
    if (kind == GpuErrorKind::OutOfMemory) return "Out of Memory";
    return std::string(message);
}

// Builds the sort key, where 0 is the best value in each part. With neither a requested ID nor a
// hint, a discrete Vulkan adapter gets 1, 1, 0, 0 and an integrated Gl one gets 1, 1, 1, 1, so the
// discrete one goes first. Device 0 never counts as requested, even if the parsed ID is 0.
AdapterRank adapter_rank(std::optional<std::uint32_t> requested_device, std::optional<CompositorGpuHint> hint,
                         const AdapterInfo& adapter) {
    bool requested = requested_device && adapter.device != 0 && adapter.device == *requested_device;
    return {static_cast<std::uint8_t>(requested ? 0 : 1),
            static_cast<std::uint8_t>(matches_hint(adapter, hint) ? 0 : 1), device_type_rank(adapter.device_type),
            backend_rank(adapter.backend)};
}

// Accepts exactly four hex digits in either case, with optional surrounding white space and an
// optional 0x or 0X prefix. An empty value, "1a2" and "0x01a2b" are all refused.
std::expected<std::uint32_t, GpuError> parse_device_id_filter(std::string_view value) {
    std::string context = fmt::format("Failed to parse device ID from `{}` environment variable", device_id_variable);
    if (!is_valid_utf8(value))
        return std::unexpected(
            GpuError{fmt::format("Failed to read value of `{}` environment variable", device_id_variable),
                     {"environment variable was not valid unicode"}});
    std::string_view digits = unicode::trim_white_space(value);
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    if (digits.size() != 4 || !std::all_of(digits.begin(), digits.end(), is_hex_digit))
        return std::unexpected(GpuError{context, {"Expected a 4 digit PCI ID in hexadecimal format"}});
    std::uint32_t id = 0;
    for (char c : digits) {
        // The digits are already checked, so anything above '9' is a letter, and setting bit 0x20
        // makes it lower case. "1a2B" builds up as 1, 26, 418, 6699, which is 0x1a2b. Four digits
        // cannot exceed 0xffff, so nothing overflows.
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        id = id * 16 + static_cast<std::uint32_t>(digit);
    }
    return id;
}

// An unset variable and an unparsable one both give no ID; the latter is also logged as an error,
// so a typing mistake does not stop start-up.
std::optional<std::uint32_t> read_device_id_filter() {
    const char* raw = std::getenv(std::string(device_id_variable).c_str());
    if (!raw) return std::nullopt;
    auto parsed = parse_device_id_filter(raw);
    if (!parsed) {
        QLOG_ERROR(kLog, "{}", parsed.error().full_text());
        return std::nullopt;
    }
    return *parsed;
}

// The first adapter in rank order that passes try_adapter wins, and the later ones are never
// opened.
std::expected<GpuContext, GpuError> new_gpu_context(std::shared_ptr<GpuInstance> instance, GpuSurface& surface,
                                                    std::optional<CompositorGpuHint> hint, bool skip_software) {
    // Despite its name, the filter excludes nothing: it only moves matching adapters to the front,
    // and the others remain as fallbacks.
    std::optional<std::uint32_t> filter = read_device_id_filter();

    std::vector<std::shared_ptr<GpuAdapter>> adapters = instance->enumerate_adapters();
    if (adapters.empty()) return std::unexpected(GpuError{"No GPU adapters found", {}});

    if (filter) QLOG_INFO(kLog, "{} filter: {:#06x}", device_id_variable, *filter);

    struct Candidate {
        std::shared_ptr<GpuAdapter> adapter;
        AdapterInfo info;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(adapters.size());
    // The info is read once per adapter, so sorting, logging and trying all work from the same
    // values.
    for (auto& adapter : adapters) candidates.push_back({adapter, adapter->info()});
    if (candidates.size() >= 2)
        std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            return adapter_rank(filter, hint, a.info) < adapter_rank(filter, hint, b.info);
        });

    QLOG_INFO(kLog, "Found {} GPU adapter(s):", candidates.size());
    for (const Candidate& c : candidates)
        QLOG_INFO(kLog, "  - {} (vendor={:#06x}, device={:#06x}, backend={}, type={})", c.info.name, c.info.vendor,
                  c.info.device, backend_name(c.info.backend), device_type_name(c.info.device_type));

    // Counted before software adapters are skipped: with one hardware and one software adapter
    // this is false, so the hardware one still goes through the trial unless the hint matches it.
    const bool only_one = candidates.size() == 1;
    for (const Candidate& c : candidates) {
        std::string_view backend = backend_name(c.info.backend);
        if (skip_software && c.info.device_type == DeviceType::Cpu) {
            QLOG_INFO(kLog, "Skipping software renderer: {} ({})", c.info.name, backend);
            continue;
        }
        QLOG_INFO(kLog, "Testing adapter: {} ({})...", c.info.name, backend);
        bool trusted = only_one || matches_hint(c.info, hint);
        auto tried = try_adapter(*c.adapter, c.info, surface, trusted);
        if (!tried) {
            QLOG_INFO(kLog, "  Adapter {} ({}) failed: {}, trying next...", c.info.name, backend, tried.error());
            continue;
        }
        QLOG_INFO(kLog, "Selected GPU (passed configuration test): {} ({})", c.info.name, backend);

        // Both handlers capture the pointer by value, so the state lives as long as either the
        // handlers or the context hold it. They are installed before the context is returned, so
        // the caller never receives a device without them.
        auto error_state = std::make_shared<GpuErrorState>();
        tried->device->set_device_lost_handler([error_state](DeviceLostReason reason, const std::string& message) {
            // A window torn down destroys its device on purpose: that is no loss to recover from.
            if (reason == DeviceLostReason::Destroyed) {
                QLOG_DEBUG(kLog, "OpenGL ES device released: {}", message);
                return;
            }
            QLOG_ERROR(kLog, "OpenGL ES device lost: reason={}, message={}", device_lost_reason_name(reason), message);
            error_state->mark_device_lost();
        });
        tried->device->set_uncaptured_error_handler([error_state](GpuErrorKind kind, const std::string& message) {
            error_state->record_error(uncaptured_error_text(kind, message));
        });
        QLOG_INFO(kLog, "Selected GPU adapter: {} ({})", c.info.name, backend);
        return GpuContext{.instance = std::move(instance),
                          .adapter = c.adapter,
                          .device = std::move(tried->device),
                          .error_state = std::move(error_state),
                          .atlas_format = tried->atlas_format,
                          .dual_source_blending = tried->dual_source_blending,
                          .backend = c.info.backend,
                          .programs = nullptr};
    }
    return std::unexpected(GpuError{"No GPU adapter found that can configure the display surface", {}});
}

// Checks a further surface against an adapter already in use. It asks only whether any format is
// reported, and configures nothing.
std::expected<void, GpuError> check_surface_compatible(const GpuAdapter& adapter, const GpuSurface& surface) {
    if (!surface.capabilities(adapter).formats.empty()) return {};
    AdapterInfo info = adapter.info();
    return std::unexpected(GpuError{
        fmt::format(
            "Adapter {} (backend={}, device={:#06x}) is not compatible with the display surface for this window.",
            info.name, backend_name(info.backend), info.device),
        {}});
}

GpuError wrap_surface_error(std::string_view surface_failure) {
    return GpuError{std::string(surface_failure), {}};
}

// The switch has no default, so compilers that check enum coverage can point out a newly added
// enumerator; the final return catches values outside the enum. The other name functions below
// follow the same pattern.
std::string_view device_type_name(DeviceType type) {
    switch (type) {
        case DeviceType::Other:
            return "Other";
        case DeviceType::IntegratedGpu:
            return "IntegratedGpu";
        case DeviceType::DiscreteGpu:
            return "DiscreteGpu";
        case DeviceType::VirtualGpu:
            return "VirtualGpu";
        case DeviceType::Cpu:
            return "Cpu";
    }
    return "Other";
}

std::string_view backend_name(Backend backend) {
    switch (backend) {
        case Backend::Noop:
            return "Noop";
        case Backend::Vulkan:
            return "Vulkan";
        case Backend::Metal:
            return "Metal";
        case Backend::Dx12:
            return "Dx12";
        case Backend::Gl:
            return "Gl";
        case Backend::BrowserWebGpu:
            return "BrowserWebGpu";
    }
    return "Noop";
}

// The names use the lower-case spelling of WebGPU texture formats.
std::string_view texture_format_name(TextureFormat format) {
    switch (format) {
        case TextureFormat::Bgra8Unorm:
            return "bgra8unorm";
        case TextureFormat::Bgra8UnormSrgb:
            return "bgra8unorm-srgb";
        case TextureFormat::Rgba8Unorm:
            return "rgba8unorm";
        case TextureFormat::Rgba8UnormSrgb:
            return "rgba8unorm-srgb";
        case TextureFormat::Rgba16Float:
            return "rgba16float";
        case TextureFormat::R8Unorm:
            return "r8unorm";
    }
    return "rgba8unorm";
}

// Lists the sRGB formats by hand, so a new one has to be added here as well.
bool is_srgb(TextureFormat format) {
    return format == TextureFormat::Bgra8UnormSrgb || format == TextureFormat::Rgba8UnormSrgb;
}

std::string_view alpha_mode_name(AlphaMode mode) {
    switch (mode) {
        case AlphaMode::Auto:
            return "Auto";
        case AlphaMode::Opaque:
            return "Opaque";
        case AlphaMode::PreMultiplied:
            return "PreMultiplied";
        case AlphaMode::PostMultiplied:
            return "PostMultiplied";
        case AlphaMode::Inherit:
            return "Inherit";
    }
    return "Auto";
}

// Names appear in table order, joined by " | ": the atlas usages give "COPY_DST |
// TEXTURE_BINDING". Bits missing from the table are left out, so a mask made only of such bits
// reads "(empty)", just like 0.
std::string texture_usages_text(std::uint32_t usages) {
    static constexpr std::pair<std::uint32_t, std::string_view> names[] = {
        {TextureUsageCopySrc, "COPY_SRC"},
        {TextureUsageCopyDst, "COPY_DST"},
        {TextureUsageTextureBinding, "TEXTURE_BINDING"},
        {TextureUsageStorageBinding, "STORAGE_BINDING"},
        {TextureUsageRenderAttachment, "RENDER_ATTACHMENT"},
    };
    std::string text;
    for (auto [bit, name] : names) {
        if (!(usages & bit)) continue;
        if (!text.empty()) text += " | ";
        text += name;
    }
    return text.empty() ? "(empty)" : text;
}

}  // namespace quillon::renderer

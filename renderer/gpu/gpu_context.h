#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/gpu/gpu_types.h"

// The application's one GPU context: the adapter chosen for the windows, the device opened
// on it and the shared record through which the device reports errors and its loss.
namespace quillon::renderer {

// A failure of context creation: the outermost message first, then its causes.
struct GpuError {
    std::string message;
    std::vector<std::string> causes;

    // The message and causes joined by ": ".
    std::string full_text() const;
};

// Shared by a context and every renderer made from it; written by the device's
// notifications, possibly from another thread, and only read by renderers.
class GpuErrorState {
public:
    struct Snapshot {
        std::uint64_t error_count = 0;
        std::optional<std::string> last_error;
    };

    Snapshot snapshot() const;
    std::uint64_t error_count() const;
    bool device_lost() const { return device_lost_.load(std::memory_order_acquire); }

    // Counts one uncaptured device error and keeps its text as the last one.
    void record_error(std::string text);
    void mark_device_lost() { device_lost_.store(true, std::memory_order_release); }

private:
    mutable std::mutex mutex_;
    std::uint64_t error_count_ = 0;
    std::optional<std::string> last_error_;
    std::atomic<bool> device_lost_{false};
};

enum class GpuErrorKind : std::uint8_t { OutOfMemory, Validation, Internal };
enum class DeviceLostReason : std::uint8_t { Unknown, Destroyed };

std::string_view device_lost_reason_name(DeviceLostReason reason);

// The logical device (on OpenGL ES: the context, which also serves as the queue).
class GpuDevice {
public:
    using ErrorHandler = std::function<void(GpuErrorKind, const std::string&)>;
    using LostHandler = std::function<void(DeviceLostReason, const std::string&)>;

    virtual ~GpuDevice() = default;

    virtual Limits limits() const = 0;
    virtual bool has_dual_source_blending() const = 0;
    // The enabled optional features in their debug form.
    virtual std::string features_text() const = 0;
    // The sample counts a render target of this format allows, ascending.
    virtual std::vector<std::uint32_t> supported_sample_counts(TextureFormat format) const = 0;

    // Errors raised while a scope is open go to the scope, not to the uncaptured handler.
    virtual void push_error_scope() = 0;
    virtual std::optional<std::string> pop_error_scope() = 0;

    virtual void set_uncaptured_error_handler(ErrorHandler handler) = 0;
    virtual void set_device_lost_handler(LostHandler handler) = 0;

    // Reports a failure the device found itself (a shader that does not compile) as an
    // uncaptured error.
    virtual void report_error(GpuErrorKind kind, const std::string& text) = 0;
    // Asks the driver whether the device was lost; calls the lost handler once when so.
    virtual bool poll_device_lost() = 0;
    // Waits until the device has finished all submitted work.
    virtual std::expected<void, std::string> wait_idle() = 0;
    // Whether GL names on the calling thread refer to this device's objects now.
    virtual bool is_current() const = 0;
};

struct DeviceRequest {
    std::string label;
    bool dual_source_blending = false;
};

class GpuSurface;

class GpuAdapter {
public:
    virtual ~GpuAdapter() = default;

    virtual AdapterInfo info() const = 0;
    virtual bool supports_dual_source_blending() const = 0;
    virtual std::uint32_t allowed_texture_usages(TextureFormat format) const = 0;
    virtual Limits limits() const = 0;
    virtual std::expected<std::shared_ptr<GpuDevice>, std::string> request_device(const DeviceRequest& request) = 0;
};

// What asking a surface for its next texture gave.
enum class AcquireStatus : std::uint8_t { Texture, Suboptimal, Timeout, Occluded, Outdated, Lost, Validation };

// The texture to draw one frame into: on OpenGL ES a framebuffer and its size.
struct SurfaceTexture {
    unsigned framebuffer = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

struct AcquiredTexture {
    AcquireStatus status = AcquireStatus::Texture;
    SurfaceTexture texture;  // with Texture and Suboptimal
    // Nonzero when the texture still holds the pixels last drawn into it: a number no
    // other texture of the surface has had, so that a frame needs to draw only what
    // changed since then. Zero when nothing is known of its pixels.
    std::uint64_t contents = 0;
};

// A presentable surface: a window's, or an offscreen one for tests.
class GpuSurface {
public:
    virtual ~GpuSurface() = default;

    virtual SurfaceCapabilities capabilities(const GpuAdapter& adapter) const = 0;
    virtual std::expected<void, std::string> configure(GpuDevice& device, const SurfaceConfig& config) = 0;

    virtual AcquiredTexture acquire_texture() = 0;
    // Shows the acquired texture; or gives it back unshown.
    virtual void present() = 0;
    virtual void release_texture() = 0;
    // Waits until the presented frames are on the window: a surface that shows them from
    // a thread of its own may answer present() before.
    virtual void wait_shown() {}
    // Makes ready what showing the first frame needs, ahead of it: called once on the thread
    // that draws the frames, with the device's context current there, while the window's
    // first frame is still being built.
    virtual void prepare_first_frame() {}
    // Lets go of what the surface keeps only to draw quickly while frames come one after
    // another; called, with the device's context current, once the window stopped drawing.
    virtual void let_go_of_spares() {}
};

// The entry to one GPU layer (on OpenGL ES: an EGL display).
class GpuInstance {
public:
    virtual ~GpuInstance() = default;

    virtual std::vector<std::shared_ptr<GpuAdapter>> enumerate_adapters() = 0;
};

class ProgramCache;

struct GpuContext {
    std::shared_ptr<GpuInstance> instance;
    std::shared_ptr<GpuAdapter> adapter;
    std::shared_ptr<GpuDevice> device;
    std::shared_ptr<GpuErrorState> error_state;
    TextureFormat atlas_format = TextureFormat::Bgra8Unorm;
    bool dual_source_blending = false;
    Backend backend = Backend::Gl;
    // Where renderers on this context keep their linked programs between runs; none
    // compiles them every time.
    std::shared_ptr<ProgramCache> programs;
};

inline constexpr std::string_view device_id_variable = "UIKIT_GPU_DEVICE_ID";

// Four small numbers, compared in order, lower first.
using AdapterRank = std::array<std::uint8_t, 4>;

AdapterRank adapter_rank(std::optional<std::uint32_t> requested_device, std::optional<CompositorGpuHint> hint,
                         const AdapterInfo& adapter);

// Reads a requested PCI device id: white space trimmed, one optional 0x, four hex digits.
std::expected<std::uint32_t, GpuError> parse_device_id_filter(std::string_view value);

// The device-id filter from its environment variable; a bad value is logged and ignored.
std::optional<std::uint32_t> read_device_id_filter();

// Chooses an adapter that can present to `surface`, opens its device and returns the
// context. `skip_software` passes over CPU adapters (recovery after a lost device).
std::expected<GpuContext, GpuError> new_gpu_context(std::shared_ptr<GpuInstance> instance, GpuSurface& surface,
                                                    std::optional<CompositorGpuHint> hint, bool skip_software);

// Whether the shared adapter can present to a later window's surface.
std::expected<void, GpuError> check_surface_compatible(const GpuAdapter& adapter, const GpuSurface& surface);

// The error a window returns when its surface cannot be made.
GpuError wrap_surface_error(std::string_view surface_failure);

// "Out of Memory" for an out-of-memory error, else the layer's own text.
std::string uncaptured_error_text(GpuErrorKind kind, std::string_view message);

}  // namespace quillon::renderer

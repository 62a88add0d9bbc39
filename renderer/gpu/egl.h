#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "renderer/gpu/gpu_context.h"

// The OpenGL ES 3.1 back-end of the GPU layer, on an EGL display: one adapter per display,
// one context per device, and an offscreen surface that stands in for a window.
namespace quillon::renderer {

class EglAdapter;

class EglInstance final : public GpuInstance, public std::enable_shared_from_this<EglInstance> {
public:
    // A display on Mesa's surfaceless platform: no window system needed.
    static std::expected<std::shared_ptr<EglInstance>, std::string> surfaceless();
    // A display made on the window system's connection (an EGLDisplay); initialised here
    // and ended with the last instance on it, which must go before that connection closes.
    static std::expected<std::shared_ptr<EglInstance>, std::string> from_display(void* egl_display);

    ~EglInstance() override;
    EglInstance(const EglInstance&) = delete;
    EglInstance& operator=(const EglInstance&) = delete;

    std::vector<std::shared_ptr<GpuAdapter>> enumerate_adapters() override;
    void* display() const { return display_; }

private:
    explicit EglInstance(void* display) : display_(display) {}

    void* display_;
};

// The device of the OpenGL ES back-end: one context, current on the thread that made it.
class EglDevice final : public GpuDevice, public std::enable_shared_from_this<EglDevice> {
public:
    ~EglDevice() override;
    EglDevice(const EglDevice&) = delete;
    EglDevice& operator=(const EglDevice&) = delete;

    Limits limits() const override { return limits_; }
    bool has_dual_source_blending() const override { return dual_source_blending_; }
    std::string features_text() const override;
    std::vector<std::uint32_t> supported_sample_counts(TextureFormat format) const override;
    void push_error_scope() override;
    std::optional<std::string> pop_error_scope() override;
    void set_uncaptured_error_handler(ErrorHandler handler) override;
    void set_device_lost_handler(LostHandler handler) override;
    void report_error(GpuErrorKind kind, const std::string& text) override;
    bool poll_device_lost() override;
    std::expected<void, std::string> wait_idle() override;
    bool is_current() const override;

    // Makes this device's context current on the calling thread.
    bool make_current() const;
    // The EGLContext, for window surfaces that make it current with themselves; null once
    // destroyed.
    void* context_handle() const { return context_; }
    // What makes a new context (an EGLContext) for surfaces of `config` (an EGLConfig)
    // that shares this one's objects, for another thread to call and make current: it
    // holds the handles, not the device.
    std::function<std::expected<void*, std::string>()> shared_context_maker(void* config) const;
    // Whether the driver rasterises on the CPU (its swaps copy each frame to the display).
    bool is_software() const { return software_; }
    // Releases the context; the lost handler hears "Destroyed". Idempotent.
    void destroy();
    // For tests: the next poll finds the context reset by the driver.
    void inject_reset_for_testing() { injected_reset_ = true; }

    // Called by the driver's debug output; public for the C callback only.
    void on_debug_message(unsigned type, const char* message);

private:
    friend class EglAdapter;
    EglDevice() = default;

    void* display_ = nullptr;
    void* context_ = nullptr;
    Limits limits_;
    bool dual_source_blending_ = false;
    bool robust_ = false;
    bool software_ = false;
    bool lost_reported_ = false;
    bool injected_reset_ = false;
    std::vector<std::optional<std::string>> scopes_;
    ErrorHandler error_handler_;
    LostHandler lost_handler_;
};

// A surface drawn into a framebuffer object: tests read it back with read_pixels. Its
// capabilities are synthesised as a window's would be from an EGL config.
class FboSurface final : public GpuSurface {
public:
    struct Options {
        bool has_alpha = true;  // premultiplied alpha offered besides opaque
        bool wayland = false;   // mailbox offered besides FIFO
        // Acquired textures tell that they keep their pixels, as a window's software
        // targets do.
        bool keeps_contents = false;
    };

    FboSurface() : FboSurface(Options{}) {}
    explicit FboSurface(Options options) : options_(options) {}
    ~FboSurface() override;
    FboSurface(const FboSurface&) = delete;
    FboSurface& operator=(const FboSurface&) = delete;

    SurfaceCapabilities capabilities(const GpuAdapter& adapter) const override;
    std::expected<void, std::string> configure(GpuDevice& device, const SurfaceConfig& config) override;

    // Replaces the synthesised capabilities (tests of format and mode choice).
    void set_capabilities(SurfaceCapabilities capabilities) { override_ = std::move(capabilities); }

    unsigned framebuffer() const { return framebuffer_; }
    const std::optional<SurfaceConfig>& config() const { return config_; }
    int configure_count() const { return configure_count_; }
    AcquiredTexture acquire_texture() override;
    void present() override { ++presented_; }
    void release_texture() override { ++released_; }

    // The next acquisitions answer these outcomes, in order, before textures again.
    void inject_acquire(AcquireStatus status) { injected_.push_back(status); }
    // The size the next acquired textures report (a window's may disagree with its config).
    void override_texture_size(std::int64_t width, std::int64_t height) { size_override_ = {width, height}; }
    int presented() const { return presented_; }
    int released() const { return released_; }

    // The configured image as RGBA bytes, top row first.
    std::vector<std::uint8_t> read_pixels() const;

private:
    void release();

    Options options_;
    std::optional<SurfaceCapabilities> override_;
    std::optional<SurfaceConfig> config_;
    int configure_count_ = 0;
    std::vector<AcquireStatus> injected_;
    std::optional<std::pair<std::int64_t, std::int64_t>> size_override_;
    int presented_ = 0;
    int released_ = 0;
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
    std::uint64_t contents_ = 0;  // counts the textures made
    void* context_ = nullptr;     // the EGLContext the names belong to
};

}  // namespace quillon::renderer

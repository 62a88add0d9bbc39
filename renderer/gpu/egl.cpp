/*
 * Brings up OpenGL ES 3.1 through EGL without a window surface, and offers it as instance,
 * adapter, device and render target. An EglInstance holds a display, enumerate_adapters() learns
 * about the driver from a real context, and request_device() turns that context into an EglDevice.
 * GL errors arrive through the debug callback and go to the innermost error scope or, with none
 * open, to the error handler, while context resets are noticed when poll_device_lost() asks.
 * FboSurface renders into a texture behind a framebuffer, which exists once configure() has
 * succeeded. GL calls act on the context current on the calling thread, so the device's context
 * must be current there first.
 */
#include "renderer/gpu/egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
// The extension header needs the core one first.
#include <GLES2/gl2ext.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#include <fmt/core.h>

#include "core/log.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::renderer";

// Matches whole words of a space-separated list, since one extension's name can begin another's.
// Looking for EGL_KHR_image in "EGL_KHR_image_base EGL_KHR_image", the hit at 0 is followed by an
// underscore and passed over, and the hit at 19 ends the list and counts. A null list, which EGL
// returns when the query fails, holds nothing.
bool has_extension(const char* list, std::string_view name) {
    if (!list) return false;
    std::string_view all(list);
    std::size_t pos = 0;
    while ((pos = all.find(name, pos)) != std::string_view::npos) {
        bool starts = pos == 0 || all[pos - 1] == ' ';
        bool ends = pos + name.size() == all.size() || all[pos + name.size()] == ' ';
        if (starts && ends) return true;
        pos += name.size();
    }
    return false;
}

// Needs a current context. GL ES 3 lists its extensions one by one, so whole names are compared
// here; count stays 0 if the query fails, and the answer is then false.
bool has_gl_extension(std::string_view name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (ext && name == ext) return true;
    }
    return false;
}

std::string egl_error_text(EGLint error) {
    // The width of 6 includes the 0x, so 12291 reads 0x3003, the form in which the EGL headers
    // give their error codes.
    return fmt::format("EGL error {:#06x}", error);
}

GLint gl_integer(GLenum name) {
    // A failed query leaves the variable untouched, so an unknown limit reads as 0 and not as a
    // stray value.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The attributes of an OpenGL ES 3.1 context, robust (lose on reset) or plain.
const EGLint* context_attributes(bool robust) {
    // Static because the caller gets a pointer to the array, which must outlive this call. EGL
    // reads pairs of name and value up to EGL_NONE, so new attributes go in pairs before it.
    static const EGLint robust_attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                            3,
                                            EGL_CONTEXT_MINOR_VERSION,
                                            1,
                                            EGL_CONTEXT_OPENGL_ROBUST_ACCESS_EXT,
                                            EGL_TRUE,
                                            EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT,
                                            EGL_LOSE_CONTEXT_ON_RESET_EXT,
                                            EGL_NONE};
    static const EGLint plain_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    return robust ? robust_attribs : plain_attribs;
}

// Creates an OpenGL ES 3.1 context, robust (lose on reset) when the display offers it.
std::expected<std::pair<EGLContext, bool>, std::string> create_context(EGLDisplay display) {
    // The bound API is per thread and decides what kind of context eglCreateContext makes, so it
    // is set before every creation here.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::unexpected(egl_error_text(eglGetError()));
    const char* exts = eglQueryString(display, EGL_EXTENSIONS);
    // Stays without a config when the display can make contexts that way; otherwise a config with
    // 8 bits each of red, green and blue is chosen below.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!has_extension(exts, "EGL_KHR_no_config_context") && !has_extension(exts, "EGL_MESA_configless_context")) {
        const EGLint wanted[] = {
            EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLint found = 0;
        // eglChooseConfig can succeed and still match nothing, so the number found is checked as
        // well.
        if (!eglChooseConfig(display, wanted, &config, 1, &found) || found == 0)
            return std::unexpected(std::string("the display offers no OpenGL ES 3 configuration"));
    }
    bool robust = has_extension(exts, "EGL_EXT_create_context_robustness");
    EGLContext context = EGL_NO_CONTEXT;
    if (robust) context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes(true));
    // Also reached when the robust attempt failed, even though the extension was listed. The flag
    // is then cleared so that it describes the context really made: reset polling and shared
    // contexts go by it.
    if (context == EGL_NO_CONTEXT) {
        robust = false;
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes(false));
    }
    if (context == EGL_NO_CONTEXT)
        return std::unexpected(fmt::format("no OpenGL ES 3.1 context ({})", egl_error_text(eglGetError())));
    // With no surface bound, drawing has to go to framebuffer objects. On success the new context
    // is left current, which the callers use to query it straight away.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // Read before the context is destroyed, because each EGL call replaces the last error.
        EGLint error = eglGetError();
        eglDestroyContext(display, context);
        return std::unexpected(fmt::format("cannot make the context current ({})", egl_error_text(error)));
    }
    return std::pair{context, robust};
}

Limits query_limits() {
    Limits limits;
    limits.max_texture_dimension_2d = static_cast<std::uint32_t>(gl_integer(GL_MAX_TEXTURE_SIZE));
    // At least 1, so that a query that failed and gave 0 cannot lead to rounding or dividing by
    // zero.
    limits.min_uniform_buffer_offset_alignment =
        static_cast<std::uint32_t>(std::max(gl_integer(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT), 1));
    limits.min_storage_buffer_offset_alignment =
        static_cast<std::uint32_t>(std::max(gl_integer(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT), 1));
    // The storage block size caps what one binding may see.
    limits.max_storage_buffer_binding_size =
        std::min<std::uint64_t>(limits.max_storage_buffer_binding_size,
                                static_cast<std::uint64_t>(gl_integer(GL_MAX_SHADER_STORAGE_BLOCK_SIZE)));
    return limits;
}

std::uint32_t read_hex_file(const std::string& path) {
    std::ifstream file(path);
    std::string text;
    // A file that is missing or empty gives 0, the same answer as one that holds no number.
    if (!(file >> text)) return 0;
    try {
        // Base 16 accepts the 0x prefix, so "0x1234" gives 4660. Text that is no number or is too
        // large throws, which the catch turns into 0.
        return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
    } catch (...) {
        return 0;
    }
}

// The PCI vendor and device id behind the display, when EGL names its DRM device; 0 and 0
// otherwise (software rasterisers, drivers without the device query).
std::pair<std::uint32_t, std::uint32_t> read_pci_ids(EGLDisplay display) {
    auto query_display =
        reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
    auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!query_display || !query_string) return {0, 0};
    EGLAttrib device = 0;
    // A driver can export the entry points without supporting the query on this display, so both
    // the result and the handle are checked.
    if (!query_display(display, EGL_DEVICE_EXT, &device) || !device) return {0, 0};
    const char* node = query_string(reinterpret_cast<EGLDeviceEXT>(device), EGL_DRM_DEVICE_FILE_EXT);
    struct stat info {};
    // The numbers needed are those of the device the node stands for (st_rdev), which mean
    // something for a device node but not for a regular file. A character device 226:0 leads to
    // /sys/dev/char/226:0/device/vendor.
    if (!node || stat(node, &info) != 0 || !S_ISCHR(info.st_mode)) return {0, 0};
    std::string sys = fmt::format("/sys/dev/char/{}:{}/device/", major(info.st_rdev), minor(info.st_rdev));
    return {read_hex_file(sys + "vendor"), read_hex_file(sys + "device")};
}

DeviceType guess_device_type(std::string_view renderer) {
    // Looks for the names anywhere in the renderer string, with case significant, as drivers add
    // details after them. A renderer not listed here counts as Other, not as a GPU.
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "lavapipe"})
        if (renderer.find(software) != std::string_view::npos) return DeviceType::Cpu;
    return DeviceType::Other;
}

// eglInitialize and eglTerminate do not count: two instances on one display would see the
// second's terminate pull the display from under the first. Displays this program
// initialised are counted here and terminated when the last instance goes.
std::mutex display_mutex;
// Instances per display, guarded by display_mutex. An entry exists only while its count is at
// least 1.
std::map<EGLDisplay, int> display_users;

void acquire_display(EGLDisplay display) {
    std::lock_guard lock(display_mutex);
    ++display_users[display];
}

// True tells the caller that it held the last use and has to terminate the display. With two
// instances the count goes from 2 to 1 and gives false, then to 0 and gives true; the entry is
// erased so that a later instance starts counting afresh.
bool release_display(EGLDisplay display) {
    std::lock_guard lock(display_mutex);
    auto it = display_users.find(display);
    if (it == display_users.end() || --it->second > 0) return false;
    display_users.erase(it);
    return true;
}

void GL_APIENTRY debug_callback(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void* user) {
    // The user pointer is the device that request_device() registered; GL hands it back as const,
    // hence the cast.
    static_cast<EglDevice*>(const_cast<void*>(user))->on_debug_message(type, message);
}

}  // namespace

// The one adapter of an EGL display: what a probe context told about the driver.
class EglAdapter final : public GpuAdapter {
public:
    // `probe`: the context the adapter was probed with; the first device takes it over
    // rather than making another (a context costs a software rasteriser dearly).
    EglAdapter(std::shared_ptr<EglInstance> instance, AdapterInfo info, Limits limits, bool dual_source, bool bgra,
               std::pair<EGLContext, bool> probe)
        : instance_(std::move(instance)),
          info_(std::move(info)),
          limits_(limits),
          dual_source_(dual_source),
          bgra_(bgra),
          probe_(probe) {}

    // Destroys the probe context if no device took it over. The display is still initialised at
    // this point, because instance_ is released after this body has run.
    ~EglAdapter() override {
        if (probe_.first != EGL_NO_CONTEXT) eglDestroyContext(instance_->display(), probe_.first);
    }

    AdapterInfo info() const override { return info_; }
    bool supports_dual_source_blending() const override { return dual_source_; }
    Limits limits() const override { return limits_; }

    std::uint32_t allowed_texture_usages(TextureFormat format) const override {
        constexpr std::uint32_t all =
            TextureUsageCopySrc | TextureUsageCopyDst | TextureUsageTextureBinding | TextureUsageRenderAttachment;
        switch (format) {
            case TextureFormat::Rgba8Unorm:
            case TextureFormat::R8Unorm:
                return all;
            case TextureFormat::Bgra8Unorm:
                // BGRA textures depend on an extension: without it no usage is allowed, and with
                // it they can be filled and sampled but not rendered to or copied from.
                return bgra_ ? TextureUsageCopyDst | TextureUsageTextureBinding : 0;
            default:
                return TextureUsageTextureBinding;
        }
    }

    std::expected<std::shared_ptr<GpuDevice>, std::string> request_device(const DeviceRequest& request) override {
        EGLDisplay display = instance_->display();
        // Emptying probe_ passes ownership on: the destructor no longer destroys this context, and
        // a second request finds none and makes its own.
        std::expected<std::pair<EGLContext, bool>, std::string> made = std::exchange(probe_, {EGL_NO_CONTEXT, false});
        if (made->first == EGL_NO_CONTEXT || !eglBindAPI(EGL_OPENGL_ES_API) ||
            !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, made->first)) {
            // A probe that cannot be made current is destroyed here, as nothing else refers to it
            // any more; a fresh context then replaces it.
            if (made->first != EGL_NO_CONTEXT) eglDestroyContext(display, made->first);
            made = create_context(display);
        }
        if (!made) return std::unexpected(made.error());
        // The device owns the context as soon as context_ is set. An early return below drops the
        // last reference, and the destructor then unbinds and destroys the context.
        std::shared_ptr<EglDevice> device(new EglDevice());
        device->display_ = display;
        device->context_ = made->first;
        device->robust_ = made->second;
        device->software_ = info_.device_type == DeviceType::Cpu;

        GLint major = gl_integer(GL_MAJOR_VERSION), minor = gl_integer(GL_MINOR_VERSION);
        // Version 3.0 gives 30 and is refused; 3.1 and 3.2 give 31 and 32 and pass.
        if (major * 10 + minor < 31)
            return std::unexpected(
                fmt::format("the driver offers OpenGL ES {}.{}; 3.1 or newer is needed", major, minor));
        // OpenGL ES 3.1 lets a driver offer zero storage blocks in the vertex stage, so the
        // version check alone does not settle this.
        if (gl_integer(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS) < 1)
            return std::unexpected(
                std::string("the driver offers no storage blocks in the vertex stage "
                            "(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS is 0)"));
        if (request.dual_source_blending && !has_gl_extension("GL_EXT_blend_func_extended"))
            return std::unexpected(std::string("dual-source blending was requested but is not offered"));
        // Records what was asked for, not what the driver has: a device requested without
        // dual-source blending reports none even where it is offered.
        device->dual_source_blending_ = request.dual_source_blending;
        device->limits_ = query_limits();

        auto callback =
            reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKKHRPROC>(eglGetProcAddress("glDebugMessageCallbackKHR"));
        // eglGetProcAddress may return a pointer for a function the context does not support, so
        // the extension is checked too.
        if (callback && has_gl_extension("GL_KHR_debug")) {
            glEnable(GL_DEBUG_OUTPUT_KHR);
            // Synchronous output delivers a message inside the GL call that caused it, on the same
            // thread. Error scopes depend on this: a late message would miss the scope around its
            // call.
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_KHR);
            // GL keeps a bare pointer that does not hold the device alive, so destroy() takes the
            // callback away before the context goes.
            callback(debug_callback, device.get());
        } else {
            QLOG_WARN(kLog, "The OpenGL ES driver has no debug output; GPU errors will not be counted.");
        }
        return device;
    }

private:
    std::shared_ptr<EglInstance> instance_;
    AdapterInfo info_;
    Limits limits_;
    bool dual_source_;
    bool bgra_;
    std::pair<EGLContext, bool> probe_;
};

std::expected<std::shared_ptr<EglInstance>, std::string> EglInstance::surfaceless() {
    // Extensions of EGL itself, asked for before any display exists. An EGL without such a list
    // returns null, which has_extension() takes as not offered.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_MESA_platform_surfaceless"))
        return std::unexpected(std::string("EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)"));
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return std::unexpected(std::string("EGL offers no eglGetPlatformDisplayEXT"));
    EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return std::unexpected(egl_error_text(eglGetError()));
    if (!eglInitialize(display, nullptr, nullptr)) return std::unexpected(egl_error_text(eglGetError()));
    // Counted only after eglInitialize succeeded, so that a failure leaves no use behind that
    // nobody would release.
    acquire_display(display);
    return std::shared_ptr<EglInstance>(new EglInstance(display));
}

// The display may come initialised by the caller, but it joins the same count: when the last
// instance on it goes, it is terminated, and the caller's own EGL objects on it go too.
std::expected<std::shared_ptr<EglInstance>, std::string> EglInstance::from_display(void* egl_display) {
    if (egl_display == EGL_NO_DISPLAY) return std::unexpected(std::string("no EGL display"));
    if (!eglInitialize(egl_display, nullptr, nullptr)) return std::unexpected(egl_error_text(eglGetError()));
    acquire_display(egl_display);
    return std::shared_ptr<EglInstance>(new EglInstance(egl_display));
}

EglInstance::~EglInstance() {
    // EGL keeps a display, and the connection it was initialised on, for as long as the
    // process runs, and hands it back for whatever native display comes to the same
    // address: the last instance on it ends it while that connection is still open.
    if (display_ != EGL_NO_DISPLAY && release_display(display_)) eglTerminate(display_);
}

std::vector<std::shared_ptr<GpuAdapter>> EglInstance::enumerate_adapters() {
    // Probing makes another context current on this thread, so the caller's context and surfaces
    // are remembered and put back on both ways out.
    EGLContext previous = eglGetCurrentContext();
    EGLDisplay previous_display = eglGetCurrentDisplay();
    EGLSurface previous_draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface previous_read = eglGetCurrentSurface(EGL_READ);

    auto probe = create_context(display_);
    if (!probe) {
        QLOG_WARN(kLog, "No OpenGL ES 3.1 context on this display: {}", probe.error());
        if (previous != EGL_NO_CONTEXT) eglMakeCurrent(previous_display, previous_draw, previous_read, previous);
        return {};
    }
    AdapterInfo info;
    // These strings, the limits and the extension checks below describe the current context, so
    // they are read before the probe is unbound.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    info.name = renderer ? renderer : "unknown";
    info.backend = Backend::Gl;
    info.device_type = guess_device_type(info.name);
    if (info.device_type != DeviceType::Cpu) std::tie(info.vendor, info.device) = read_pci_ids(display_);
    info.driver = vendor ? vendor : "";
    info.driver_info = version ? version : "";
    Limits limits = query_limits();
    bool dual_source = has_gl_extension("GL_EXT_blend_func_extended");
    bool bgra = has_gl_extension("GL_EXT_texture_format_BGRA8888");

    // A context can be current on one thread at a time, so the probe is unbound to let whichever
    // thread requests the device take it. This also covers the case where there was no earlier
    // context to restore.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (previous != EGL_NO_CONTEXT) eglMakeCurrent(previous_display, previous_draw, previous_read, previous);

    // shared_from_this() needs the instance to be owned by a shared_ptr, as both factories
    // arrange. The adapter thereby keeps the display in use.
    return {std::make_shared<EglAdapter>(shared_from_this(), std::move(info), limits, dual_source, bgra, *probe)};
}

EglDevice::~EglDevice() {
    destroy();
}

void EglDevice::destroy() {
    // Makes a second call harmless, such as the destructor's after an explicit destroy().
    if (!context_) return;
    if (eglGetCurrentContext() == context_) {
        auto callback =
            reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKKHRPROC>(eglGetProcAddress("glDebugMessageCallbackKHR"));
        if (callback) callback(nullptr, nullptr);
        // EGL puts off destroying a context while it is current, so it is unbound first. The
        // callback is removed before that, since doing so needs the context current.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_, context_);
    context_ = nullptr;
    if (lost_handler_ && !lost_reported_) {
        // Set before the handler runs, as context_ is cleared before it, so a handler that calls
        // back into destroy() or poll_device_lost() does not trigger a second report.
        lost_reported_ = true;
        lost_handler_(DeviceLostReason::Destroyed, "Device was destroyed.");
    }
}

std::function<std::expected<void*, std::string>()> EglDevice::shared_context_maker(void* config) const {
    // Captures values and not the device, so the maker sees the context as it was when the maker
    // was created. That context must still exist when the maker is called, and the caller owns the
    // context it returns.
    return [display = display_, config, share = context_, robust = robust_]() -> std::expected<void*, std::string> {
        if (!share) return std::unexpected(std::string("the device has no context"));
        // Contexts of one share group must agree on robustness.
        EGLContext made = eglCreateContext(display, config, share, context_attributes(robust));
        if (made == EGL_NO_CONTEXT) return std::unexpected(egl_error_text(eglGetError()));
        return made;
    };
}

bool EglDevice::is_current() const {
    return context_ && eglGetCurrentContext() == context_;
}

bool EglDevice::make_current() const {
    return context_ && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

std::string EglDevice::features_text() const {
    return dual_source_blending_ ? "Features(DUAL_SOURCE_BLENDING)" : "Features()";
}

std::vector<std::uint32_t> EglDevice::supported_sample_counts(TextureFormat) const {
    // Render targets of every colour format the renderer uses are RGBA8 in GL; multisampled
    // ones are textures, which the path sprites read their samples from.
    GLint count = 0;
    // Asks for the number of entries first and then for the entries. If the query fails, count
    // stays 0 and single sampling is the one choice left.
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
    std::vector<GLint> samples(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0) glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, count, samples.data());
    // 1 is put in by hand and skipped in the driver's list, so it appears once. A driver that
    // lists 8, 4, 2 gives 1, 2, 4, 8 after sorting.
    std::vector<std::uint32_t> result{1};
    for (GLint s : samples)
        if (s > 1) result.push_back(static_cast<std::uint32_t>(s));
    std::sort(result.begin(), result.end());
    return result;
}

void EglDevice::push_error_scope() {
    // An empty optional marks an open scope that has caught nothing yet.
    scopes_.emplace_back();
}

std::optional<std::string> EglDevice::pop_error_scope() {
    // No open scope and a scope without errors both give nullopt, so the caller has to keep pushes
    // and pops paired.
    if (scopes_.empty()) return std::nullopt;
    std::optional<std::string> caught = std::move(scopes_.back());
    scopes_.pop_back();
    return caught;
}

void EglDevice::set_uncaptured_error_handler(ErrorHandler handler) {
    error_handler_ = std::move(handler);
}
void EglDevice::set_device_lost_handler(LostHandler handler) {
    lost_handler_ = std::move(handler);
}

void EglDevice::report_error(GpuErrorKind kind, const std::string& text) {
    if (!scopes_.empty()) {
        // The innermost scope keeps its first error and swallows the rest; neither outer scopes
        // nor the handler hear of them. With two scopes open and errors A then B, the first pop
        // gives A and the second gives nullopt.
        if (!scopes_.back()) scopes_.back() = text;
        return;
    }
    if (error_handler_) error_handler_(kind, text);
}

void EglDevice::on_debug_message(unsigned type, const char* message) {
    // Drivers also send performance hints and notes through this callback; those are dropped so
    // that they do not count as errors.
    if (type != GL_DEBUG_TYPE_ERROR_KHR) return;
    std::string text = message ? message : "";
    // The driver names the GL error in its text ("GL_OUT_OF_MEMORY in glBufferData").
    GpuErrorKind kind =
        text.find("GL_OUT_OF_MEMORY") != std::string::npos ? GpuErrorKind::OutOfMemory : GpuErrorKind::Validation;
    report_error(kind, text);
}

bool EglDevice::poll_device_lost() {
    // A loss is final: later calls answer true without asking the driver or calling the handler
    // again.
    if (lost_reported_) return true;
    GLenum status = GL_NO_ERROR;
    // An injected reset takes the same path as a real one and works without a robust context.
    // Without either, the driver is not asked and no reset is seen.
    if (injected_reset_) {
        status = GL_GUILTY_CONTEXT_RESET_KHR;
    } else if (robust_ && context_) {
        auto get_status =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSKHRPROC>(eglGetProcAddress("glGetGraphicsResetStatusKHR"));
        // The same query is also exported under the EXT name; when neither is found, status stays
        // at no error.
        if (!get_status)
            get_status =
                reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSKHRPROC>(eglGetProcAddress("glGetGraphicsResetStatusEXT"));
        if (get_status) status = get_status();
    }
    if (status == GL_NO_ERROR) return false;
    lost_reported_ = true;
    std::string_view who = status == GL_GUILTY_CONTEXT_RESET_KHR     ? "caused by this context"
                           : status == GL_INNOCENT_CONTEXT_RESET_KHR ? "caused elsewhere"
                                                                     : "cause unknown";
    if (lost_handler_)
        lost_handler_(DeviceLostReason::Unknown, fmt::format("the OpenGL ES context was reset ({})", who));
    return true;
}

std::expected<void, std::string> EglDevice::wait_idle() {
    if (!context_) return std::unexpected(std::string("the device was released"));
    // Blocks until the commands of the current context are finished, so this device's context must
    // be the current one.
    glFinish();
    return {};
}

FboSurface::~FboSurface() {
    release();
}

void FboSurface::release() {
    // The names are those of the context that made them; another one may use the same.
    if (framebuffer_ && eglGetCurrentContext() == context_) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
    }
    // Cleared even when nothing was deleted, so that a repeated release() does nothing and the
    // next configure() builds a new texture.
    framebuffer_ = 0;
    texture_ = 0;
}

SurfaceCapabilities FboSurface::capabilities(const GpuAdapter&) const {
    // A set override replaces the whole answer, and the options below are then not looked at.
    if (override_) return *override_;
    SurfaceCapabilities caps;
    caps.formats = {TextureFormat::Rgba8Unorm};
    caps.present_modes = {PresentMode::Fifo};
    if (options_.wayland) caps.present_modes.push_back(PresentMode::Mailbox);
    caps.alpha_modes = {AlphaMode::Opaque};
    if (options_.has_alpha) caps.alpha_modes.push_back(AlphaMode::PreMultiplied);
    return caps;
}

std::expected<void, std::string> FboSurface::configure(GpuDevice&, const SurfaceConfig& config) {
    if (config.width == 0 || config.height == 0) return std::unexpected(std::string("surface size is zero"));
    ++configure_count_;
    // Compared before config_ is overwritten. A change of other settings at the same size keeps
    // the texture and its pixels.
    bool same_size = config_ && config_->width == config.width && config_->height == config.height;
    config_ = config;
    if (same_size && framebuffer_) return {};
    release();
    // Remembered for release(), which may delete the names only in this context. It must already
    // be current here.
    context_ = eglGetCurrentContext();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Storage made this way cannot be resized, which is why a new size needs a new texture.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(config.width), static_cast<GLsizei>(config.height));
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    // The new texture has none of the old pixels. The changed number, passed on by
    // acquire_texture(), tells a renderer that redraws only what changed to draw everything.
    ++contents_;
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Besides freeing the names, this zeroes framebuffer_. As config_ already holds the new
        // size, a retry at that size would otherwise return early as a success.
        release();
        return std::unexpected(fmt::format("framebuffer incomplete ({:#06x})", status));
    }
    return {};
}

AcquiredTexture FboSurface::acquire_texture() {
    AcquiredTexture acquired;
    // Injected statuses are used up in order, one per call. The texture is filled in below
    // whatever the status says.
    if (!injected_.empty()) {
        acquired.status = injected_.front();
        injected_.erase(injected_.begin());
    }
    if (config_) acquired.texture = {framebuffer_, config_->width, config_->height};
    if (options_.keeps_contents && framebuffer_) acquired.contents = contents_;
    // Changes the reported size and not the texture, so the two can be made to disagree.
    if (size_override_) {
        acquired.texture.width = size_override_->first;
        acquired.texture.height = size_override_->second;
    }
    return acquired;
}

std::vector<std::uint8_t> FboSurface::read_pixels() const {
    if (!config_ || !framebuffer_) return {};
    std::size_t w = config_->width, h = config_->height;
    std::vector<std::uint8_t> bottom_up(w * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Rows have to lie close together to fit the buffer. At an alignment of 8, a row of 3 pixels
    // would take 16 bytes instead of 12 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<std::uint8_t> top_down(bottom_up.size());
    // GL's first row is the bottom one, so the rows are reversed: with h = 3, rows 0, 1 and 2 come
    // from 2, 1 and 0.
    for (std::size_t y = 0; y < h; ++y) std::memcpy(&top_down[y * w * 4], &bottom_up[(h - 1 - y) * w * 4], w * 4);
    return top_down;
}

}  // namespace quillon::renderer

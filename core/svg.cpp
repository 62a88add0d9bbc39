#include "core/svg.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include <fmt/core.h>

#include "core/sys/thread.h"
#include "core/sys/unique_fd.h"

extern char** environ;

namespace quillon {
namespace {

// ---------------------------------------------------------------------------------------
// The wire between the program and its renderer: one stream socket per drawing thread,
// carrying a request and its reply at a time.

// The renderer's command line is [name, kRendererFlag, rsvg library, cairo library] and
// its control socket this descriptor: the socket it announces itself on and receives the
// drawing threads' sockets through.
constexpr const char* kRendererFlag = "--quillon-svg-renderer";
constexpr int kControlFd = 3;

enum class Op : std::uint8_t { Render = 1, Box = 2 };
enum class Status : std::uint8_t { Ok = 0, Invalid = 1, NoPixels = 2, Unavailable = 3 };

struct RequestHead {
    Op op = Op::Render;
    SvgPixels format = SvgPixels::Rgba;
    std::uint8_t has_tint = 0;
    std::uint8_t unused = 0;
    std::uint32_t tint = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t document_size = 0;
};

// Followed by `size` bytes: the pixels of a raster, or the message of a refusal.
struct ReplyHead {
    Status status = Status::Ok;
    std::uint8_t unused[7] = {};
    std::uint64_t size = 0;
    double width = 0;  // the box of a Box request
    double height = 0;
};
static_assert(std::is_trivially_copyable_v<RequestHead> && std::is_trivially_copyable_v<ReplyHead>);

// A message longer than this is not one the renderer sends: the stream is out of step.
constexpr std::uint64_t kMaxMessage = 1 << 16;

// Sends both parts in as few calls as the socket takes: the peer then wakes once for
// the whole message instead of once for each part.
bool send_all(int fd, const void* first, std::size_t first_size, const void* second = nullptr,
              std::size_t second_size = 0) {
    iovec parts[2] = {{const_cast<void*>(first), first_size}, {const_cast<void*>(second), second_size}};
    iovec* at = parts;
    std::size_t count = second_size > 0 ? 2 : 1;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = at;
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        auto left = static_cast<std::size_t>(sent);
        while (count > 0 && left >= at->iov_len) {
            left -= at->iov_len;
            ++at;
            --count;
        }
        if (count > 0) {
            at->iov_base = static_cast<char*>(at->iov_base) + left;
            at->iov_len -= left;
        }
    }
    return true;
}

bool receive_all(int fd, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, at, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool send_reply(int fd, const ReplyHead& head, const void* payload) {
    return send_all(fd, &head, sizeof head, payload, head.size);
}

bool send_message(int fd, Status status, std::string_view message) {
    ReplyHead head;
    head.status = status;
    head.size = std::min<std::uint64_t>(message.size(), kMaxMessage);
    return send_reply(fd, head, message.data());
}

// ---------------------------------------------------------------------------------------
// The renderer's side: the decoders, opened by name, and the drawing.

// Every decoder function svg.cpp calls, looked up once when the renderer starts.
struct Decoders {
    decltype(&g_object_unref) object_unref;
    decltype(&g_error_free) error_free;
    decltype(&rsvg_handle_new_from_data) handle_new_from_data;
    decltype(&rsvg_handle_set_stylesheet) handle_set_stylesheet;
    decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels;
    decltype(&rsvg_handle_render_document) handle_render_document;
    decltype(&cairo_image_surface_create) image_surface_create;
    decltype(&cairo_surface_status) surface_status;
    decltype(&cairo_create) create;
    decltype(&cairo_status) status;
    decltype(&cairo_scale) scale;
    decltype(&cairo_destroy) destroy;
    decltype(&cairo_surface_flush) surface_flush;
    decltype(&cairo_surface_destroy) surface_destroy;
    decltype(&cairo_image_surface_get_data) image_surface_get_data;
    decltype(&cairo_image_surface_get_stride) image_surface_get_stride;
};

// Opens both libraries and finds every function, or says which could not be had.
std::expected<Decoders, std::string> load_decoders(const char* rsvg_library, const char* cairo_library) {
    void* rsvg = ::dlopen(rsvg_library, RTLD_NOW | RTLD_LOCAL);
    if (!rsvg) return std::unexpected(fmt::format("{} could not be loaded: {}", rsvg_library, ::dlerror()));
    void* cairo = ::dlopen(cairo_library, RTLD_NOW | RTLD_LOCAL);
    if (!cairo) return std::unexpected(fmt::format("{} could not be loaded: {}", cairo_library, ::dlerror()));
    std::string missing;
    const auto find = [&missing](void* library, const char* name, auto& out) {
        // librsvg's handle also reaches glib and gobject, which it links.
        void* symbol = ::dlsym(library, name);
        if (!symbol && missing.empty()) missing = name;
        out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(symbol);
    };
    Decoders d{};
    find(rsvg, "g_object_unref", d.object_unref);
    find(rsvg, "g_error_free", d.error_free);
    find(rsvg, "rsvg_handle_new_from_data", d.handle_new_from_data);
    find(rsvg, "rsvg_handle_set_stylesheet", d.handle_set_stylesheet);
    find(rsvg, "rsvg_handle_get_intrinsic_dimensions", d.handle_get_intrinsic_dimensions);
    find(rsvg, "rsvg_handle_get_intrinsic_size_in_pixels", d.handle_get_intrinsic_size_in_pixels);
    find(rsvg, "rsvg_handle_render_document", d.handle_render_document);
    find(cairo, "cairo_image_surface_create", d.image_surface_create);
    find(cairo, "cairo_surface_status", d.surface_status);
    find(cairo, "cairo_create", d.create);
    find(cairo, "cairo_status", d.status);
    find(cairo, "cairo_scale", d.scale);
    find(cairo, "cairo_destroy", d.destroy);
    find(cairo, "cairo_surface_flush", d.surface_flush);
    find(cairo, "cairo_surface_destroy", d.surface_destroy);
    find(cairo, "cairo_image_surface_get_data", d.image_surface_get_data);
    find(cairo, "cairo_image_surface_get_stride", d.image_surface_get_stride);
    if (!missing.empty()) return std::unexpected(fmt::format("the SVG decoders lack {}", missing));
    return d;
}

// Set once, before the renderer takes its first request.
const Decoders* decoders = nullptr;

struct HandleUnref {
    void operator()(RsvgHandle* handle) const { decoders->object_unref(handle); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { decoders->surface_destroy(surface); }
};
struct ContextDestroy {
    void operator()(cairo_t* cr) const { decoders->destroy(cr); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, HandleUnref>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDestroy>;

// Takes the message out of a GError and frees it.
std::string take_message(GError* error, std::string_view fallback) {
    if (!error) return std::string(fallback);
    std::string message = error->message ? error->message : std::string(fallback);
    decoders->error_free(error);
    return message;
}

SvgError invalid(std::string message) {
    return {SvgErrorKind::InvalidDocument, std::move(message)};
}
SvgError no_pixels() {
    return {SvgErrorKind::AllocationFailed, "pixel allocation failed"};
}
SvgError unavailable(std::string message) {
    return {SvgErrorKind::Unavailable, std::move(message)};
}

std::string tint_stylesheet(std::uint32_t tint) {
    const std::uint32_t rgb = tint & 0xffffffu;
    return fmt::format("svg {{ fill: #{0:06x}; color: #{0:06x}; }}", rgb);
}

// The user-space box that is stretched over the raster.
struct Viewport {
    double width;
    double height;
};

std::optional<Viewport> document_viewport(RsvgHandle* handle) {
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    decoders->handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
    if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) return Viewport{viewbox.width, viewbox.height};
    double pixel_width = 0, pixel_height = 0;
    if (decoders->handle_get_intrinsic_size_in_pixels(handle, &pixel_width, &pixel_height) && pixel_width > 0 &&
        pixel_height > 0)
        return Viewport{pixel_width, pixel_height};
    return std::nullopt;
}

// Cairo's native-endian premultiplied ARGB into straight-alpha R, G, B, A bytes.
void copy_unpremultiplied(const unsigned char* data, int stride, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* out) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            std::uint32_t argb;
            std::memcpy(&argb, row + static_cast<std::size_t>(x) * 4, sizeof argb);
            const std::uint32_t a = argb >> 24;
            if (a == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            const auto straight = [a](std::uint32_t c) {
                const std::uint32_t value = (c * 255 + a / 2) / a;
                return static_cast<std::uint8_t>(value > 255 ? 255 : value);
            };
            out[0] = straight((argb >> 16) & 0xff);
            out[1] = straight((argb >> 8) & 0xff);
            out[2] = straight(argb & 0xff);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
}

HandlePtr parse(std::string_view document, GError** error) {
    return HandlePtr(
        decoders->handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), error));
}

std::optional<SvgBox> measure(std::string_view document) {
    GError* error = nullptr;
    HandlePtr handle = parse(document, &error);
    if (!handle) {
        if (error) decoders->error_free(error);
        return std::nullopt;
    }
    const auto box = document_viewport(handle.get());
    if (!box) return std::nullopt;
    return SvgBox{box->width, box->height};
}

std::expected<SvgRaster, SvgError> draw(const SvgRenderRequest& request) {
    GError* error = nullptr;
    HandlePtr handle = parse(request.document, &error);
    if (!handle) return std::unexpected(invalid(take_message(error, "the document could not be parsed")));

    if (request.tint) {
        const std::string css = tint_stylesheet(*request.tint);
        if (!decoders->handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(css.data()), css.size(),
                                             &error))
            return std::unexpected(invalid(take_message(error, "the tint could not be applied")));
    }

    constexpr std::uint32_t kMaxSide = 32767;  // cairo's own limit
    if (request.width > kMaxSide || request.height > kMaxSide) return std::unexpected(no_pixels());
    const int width = static_cast<int>(request.width);
    const int height = static_cast<int>(request.height);
    const bool rgba = request.format == SvgPixels::Rgba;

    SurfacePtr surface(decoders->image_surface_create(rgba ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_A8, width, height));
    if (decoders->surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected(no_pixels());
    // A new image surface is already cleared to transparent.
    ContextPtr cr(decoders->create(surface.get()));
    if (decoders->status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected(no_pixels());

    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    if (width > 0 && height > 0) {
        if (const auto box = document_viewport(handle.get())) {
            decoders->scale(cr.get(), width / box->width, height / box->height);
            viewport = {0, 0, box->width, box->height};
        }
        if (!decoders->handle_render_document(handle.get(), cr.get(), &viewport, &error))
            return std::unexpected(invalid(take_message(error, "the document could not be drawn")));
    }
    cr.reset();
    decoders->surface_flush(surface.get());

    SvgRaster raster;
    raster.width = request.width;
    raster.height = request.height;
    raster.format = request.format;
    const std::size_t pixel_count = static_cast<std::size_t>(request.width) * request.height;
    try {
        raster.pixels.resize(pixel_count * (rgba ? 4 : 1));
    } catch (const std::bad_alloc&) {
        return std::unexpected(no_pixels());
    }
    if (pixel_count == 0) return raster;

    const unsigned char* data = decoders->image_surface_get_data(surface.get());
    const int stride = decoders->image_surface_get_stride(surface.get());
    if (rgba) {
        copy_unpremultiplied(data, stride, raster.width, raster.height, raster.pixels.data());
    } else {
        for (std::uint32_t y = 0; y < raster.height; ++y)
            std::memcpy(raster.pixels.data() + static_cast<std::size_t>(y) * raster.width,
                        data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), raster.width);
    }
    return raster;
}

// Answers the requests of one drawing thread until the program closes its socket.
void serve_connection(UniqueFd connection) {
    const int fd = connection.get();
    for (;;) {
        RequestHead head;
        if (!receive_all(fd, &head, sizeof head)) return;
        std::string document;
        try {
            document.resize(head.document_size);
        } catch (const std::bad_alloc&) {
            return;  // the program sees the socket close
        }
        if (!receive_all(fd, document.data(), document.size())) return;

        if (head.op == Op::Box) {
            ReplyHead reply;
            if (const auto box = measure(document)) {
                reply.width = box->width;
                reply.height = box->height;
            } else {
                reply.status = Status::Invalid;
            }
            if (!send_reply(fd, reply, nullptr)) return;
            continue;
        }

        SvgRenderRequest request;
        request.document = document;
        if (head.has_tint) request.tint = head.tint;
        request.width = head.width;
        request.height = head.height;
        request.format = head.format == SvgPixels::Alpha ? SvgPixels::Alpha : SvgPixels::Rgba;
        const auto raster = draw(request);
        bool sent;
        if (raster) {
            ReplyHead reply;
            reply.size = raster->pixels.size();
            sent = send_reply(fd, reply, raster->pixels.data());
        } else if (raster.error().kind == SvgErrorKind::AllocationFailed) {
            sent = send_message(fd, Status::NoPixels, {});
        } else {
            sent = send_message(fd, Status::Invalid, raster.error().message);
        }
        if (!sent) return;
    }
}

// The renderer's whole life: load the decoders, say whether that worked, then serve every
// socket the program hands over until the program closes the control socket (or ends).
[[noreturn]] void serve(const char* rsvg_library, const char* cairo_library) {
    // Started through /proc/self/exe it would be listed as "exe".
    ::prctl(PR_SET_NAME, "quillon-svg");
    auto loaded = load_decoders(rsvg_library, cairo_library);
    if (!loaded) {
        send_message(kControlFd, Status::Unavailable, loaded.error());
        ::_exit(1);
    }
    decoders = new Decoders(*loaded);
    if (!send_message(kControlFd, Status::Ok, {})) ::_exit(1);
    for (;;) {
        char byte = 0;
        iovec part{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(kControlFd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) ::_exit(0);
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        UniqueFd connection(fd);
        // When no thread can be had, the socket closes and the program reports the renderer
        // stopped.
        if (auto thread = try_spawn_named_thread("svg-render", [connection = std::move(connection)]() mutable {
                serve_connection(std::move(connection));
            }))
            thread->detach();
    }
}

// A renderer is this program started again with the flag: it turns into the renderer
// before anything else of the program runs (the libraries it links are set up, its own
// initialisers and main are never reached).
[[gnu::constructor(101)]] void become_renderer_when_asked(int argc, char** argv, char**) {
    if (argc != 4 || std::strcmp(argv[1], kRendererFlag) != 0) return;
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(kControlFd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return;
    serve(argv[2], argv[3]);
}

// ---------------------------------------------------------------------------------------
// The program's side: one renderer at a time, started on demand, a socket per drawing
// thread, ended after the quiet time.

struct Renderer {
    pid_t pid = 0;
    UniqueFd control;
    std::vector<UniqueFd> idle;  // sockets of finished draws, for the next
    int drawing = 0;             // sockets lent out
    std::chrono::steady_clock::time_point last_use;
    bool retired = false;  // ended by its watcher: its sockets are not taken back
    bool broken = false;   // stopped answering; ends at once
};

struct Lease {
    std::shared_ptr<Renderer> renderer;
    UniqueFd socket;
    bool fresh = false;  // the renderer was started for this draw
};

class RendererHost {
public:
    std::expected<Lease, SvgError> acquire();
    // Gives a socket back: for the next draw after a complete exchange, else to be closed.
    void release(Lease lease, bool reusable);
    // The socket failed mid-exchange: its renderer is dropped.
    void fail(Lease lease);
    void configure(SvgRendererSettings settings);
    int current_pid();

private:
    std::expected<std::shared_ptr<Renderer>, SvgError> start();
    void watch(std::shared_ptr<Renderer> renderer);
    static void end(Renderer& renderer);

    std::mutex mutex_;
    std::condition_variable changed_;
    SvgRendererSettings settings_;
    std::shared_ptr<Renderer> current_;
    // A start that failed is not tried again within the quiet time.
    std::optional<SvgError> failure_;
    std::chrono::steady_clock::time_point failed_at_;
};

// Lives as long as the process: renderers' watch threads hold on to it.
RendererHost& host() {
    static RendererHost* const instance = new RendererHost;
    return *instance;
}

std::expected<std::shared_ptr<Renderer>, SvgError> RendererHost::start() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return std::unexpected(unavailable(fmt::format("the SVG renderer could not be started: {}", strerror(errno))));
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    // Moved above the descriptor it becomes, so that the move always clears close-on-exec.
    UniqueFd lifted(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kControlFd + 1));
    if (!lifted)
        return std::unexpected(unavailable(fmt::format("the SVG renderer could not be started: {}", strerror(errno))));
    theirs.reset();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, lifted.get(), kControlFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kControlFd + 1);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string name = "quillon-svg";
    std::string flag = kRendererFlag;
    char* argv[] = {name.data(), flag.data(), settings_.rsvg_library.data(), settings_.cairo_library.data(), nullptr};
    pid_t pid = 0;
    // The running program's own file, even when an update replaced the one on disk.
    const int spawned = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    lifted.reset();
    if (spawned != 0)
        return std::unexpected(
            unavailable(fmt::format("the SVG renderer could not be started: {}", strerror(spawned))));

    ReplyHead hello;
    std::string message;
    bool heard = receive_all(ours.get(), &hello, sizeof hello) && hello.size <= kMaxMessage;
    if (heard) {
        message.resize(hello.size);
        heard = receive_all(ours.get(), message.data(), message.size());
    }
    if (!heard || hello.status != Status::Ok) {
        ours.reset();
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (!heard) return std::unexpected(unavailable("the SVG renderer stopped as it started"));
        return std::unexpected(unavailable(std::move(message)));
    }

    auto renderer = std::make_shared<Renderer>();
    renderer->pid = pid;
    renderer->control = std::move(ours);
    renderer->last_use = std::chrono::steady_clock::now();
    return renderer;
}

std::expected<Lease, SvgError> RendererHost::acquire() {
    std::unique_lock lock(mutex_);
    Lease lease;
    if (!current_) {
        if (failure_ && std::chrono::steady_clock::now() - failed_at_ < settings_.quiet_time)
            return std::unexpected(*failure_);
        failure_.reset();
        auto started = start();
        if (!started) {
            failure_ = started.error();
            failed_at_ = std::chrono::steady_clock::now();
            return std::unexpected(std::move(started.error()));
        }
        current_ = std::move(*started);
        lease.fresh = true;
        auto watched = current_;
        auto watcher = try_spawn_named_thread("svg-renderer", [this, watched]() mutable { watch(std::move(watched)); });
        if (!watcher) {
            // Without its watcher the renderer would never end: it goes at once instead.
            end(*current_);
            current_.reset();
            return std::unexpected(
                unavailable(fmt::format("the SVG renderer could not be watched: {}", watcher.error())));
        }
        watcher->detach();
    }
    Renderer& renderer = *current_;
    lease.renderer = current_;
    if (!renderer.idle.empty()) {
        lease.socket = std::move(renderer.idle.back());
        renderer.idle.pop_back();
    } else {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return std::unexpected(
                unavailable(fmt::format("the SVG renderer could not be reached: {}", strerror(errno))));
        lease.socket.reset(pair[0]);
        UniqueFd theirs(pair[1]);
        char byte = 0;
        iovec part{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        const int fd = theirs.get();
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
        ssize_t sent;
        do {
            sent = ::sendmsg(renderer.control.get(), &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        // A renderer that cannot take the socket has stopped: the exchange on it fails and
        // the draw is tried again on a new one.
    }
    ++renderer.drawing;
    return lease;
}

void RendererHost::release(Lease lease, bool reusable) {
    std::lock_guard lock(mutex_);
    Renderer& renderer = *lease.renderer;
    --renderer.drawing;
    renderer.last_use = std::chrono::steady_clock::now();
    // The watcher is not woken for this: it looks again when the quiet time it waits for
    // is over.
    if (reusable && !renderer.retired && !renderer.broken) renderer.idle.push_back(std::move(lease.socket));
}

void RendererHost::fail(Lease lease) {
    std::lock_guard lock(mutex_);
    Renderer& renderer = *lease.renderer;
    --renderer.drawing;
    renderer.broken = true;
    if (current_ == lease.renderer) current_.reset();
    changed_.notify_all();
}

void RendererHost::configure(SvgRendererSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
    failure_.reset();
    changed_.notify_all();
}

int RendererHost::current_pid() {
    std::lock_guard lock(mutex_);
    return current_ ? current_->pid : 0;
}

// Closing the control socket ends the renderer; its drawing threads' sockets go with it.
void RendererHost::end(Renderer& renderer) {
    renderer.idle.clear();
    renderer.control.reset();
    while (::waitpid(renderer.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Ends the renderer once it stopped or went the quiet time without a draw.
void RendererHost::watch(std::shared_ptr<Renderer> renderer) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (renderer->broken) break;
        const auto now = std::chrono::steady_clock::now();
        const auto until = renderer->last_use + settings_.quiet_time;
        if (renderer->drawing == 0 && now >= until) break;
        changed_.wait_until(lock, renderer->drawing == 0 ? until : now + settings_.quiet_time);
    }
    if (current_ == renderer) current_.reset();
    renderer->retired = true;
    std::vector<UniqueFd> idle = std::move(renderer->idle);
    UniqueFd control = std::move(renderer->control);
    const pid_t pid = renderer->pid;
    lock.unlock();
    idle.clear();
    control.reset();
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// What one try on a lent socket gave: a result, and whether the socket is still in step
// for the next draw. No result means the renderer did not answer.
template <typename Result>
struct Try {
    std::optional<Result> result;
    bool socket_in_step = false;
};

// Runs `attempt` on a lent socket. A renderer that stopped meanwhile (it ended, or another
// document brought it down) is replaced and the draw tried once more on the new one; when
// the renderer started for this very draw stops, the draw gives `stopped`.
template <typename Result, typename Attempt, typename Refused>
Result with_renderer(Attempt&& attempt, Refused&& refused, Result stopped) {
    RendererHost& renderers = host();
    for (int tries = 0; tries < 2; ++tries) {
        auto lease = renderers.acquire();
        if (!lease) return refused(std::move(lease.error()));
        Try<Result> tried = attempt(lease->socket.get());
        if (tried.result) {
            renderers.release(std::move(*lease), tried.socket_in_step);
            return std::move(*tried.result);
        }
        const bool fresh = lease->fresh;
        renderers.fail(std::move(*lease));
        if (fresh) break;
    }
    return stopped;
}

bool send_request(int fd, const RequestHead& head, std::string_view document) {
    return send_all(fd, &head, sizeof head, document.data(), document.size());
}

}  // namespace

std::optional<SvgBox> svg_document_box(std::string_view document) {
    if (document.empty()) return std::nullopt;
    RequestHead head;
    head.op = Op::Box;
    head.document_size = document.size();
    using Result = std::optional<SvgBox>;
    return with_renderer<Result>(
        [&](int fd) -> Try<Result> {
            ReplyHead reply;
            if (!send_request(fd, head, document) || !receive_all(fd, &reply, sizeof reply) || reply.size != 0)
                return {};
            if (reply.status != Status::Ok) return {Result{}, true};
            return {Result{SvgBox{reply.width, reply.height}}, true};
        },
        [](SvgError) { return Result{}; }, Result{});
}

std::expected<SvgRaster, SvgError> render_svg(const SvgRenderRequest& request) {
    if (request.document.empty()) return std::unexpected(invalid("the document is empty"));
    RequestHead head;
    head.op = Op::Render;
    head.format = request.format;
    head.has_tint = request.tint ? 1 : 0;
    head.tint = request.tint.value_or(0);
    head.width = request.width;
    head.height = request.height;
    head.document_size = request.document.size();
    const std::uint64_t pixel_bytes =
        static_cast<std::uint64_t>(request.width) * request.height * (request.format == SvgPixels::Rgba ? 4 : 1);
    using Result = std::expected<SvgRaster, SvgError>;
    return with_renderer<Result>(
        [&](int fd) -> Try<Result> {
            ReplyHead reply;
            if (!send_request(fd, head, request.document) || !receive_all(fd, &reply, sizeof reply)) return {};
            if (reply.status == Status::Ok) {
                if (reply.size != pixel_bytes) return {};
                SvgRaster raster;
                raster.width = request.width;
                raster.height = request.height;
                raster.format = request.format;
                try {
                    raster.pixels.resize(reply.size);
                } catch (const std::bad_alloc&) {
                    // The pixels stay unread in the socket, which is given up with them.
                    return {Result(std::unexpected(no_pixels())), false};
                }
                if (!receive_all(fd, raster.pixels.data(), raster.pixels.size())) return {};
                return {Result(std::move(raster)), true};
            }
            if (reply.size > kMaxMessage) return {};
            std::string message(reply.size, '\0');
            if (!receive_all(fd, message.data(), message.size())) return {};
            if (reply.status == Status::NoPixels) return {Result(std::unexpected(no_pixels())), true};
            if (reply.status == Status::Invalid) return {Result(std::unexpected(invalid(std::move(message)))), true};
            return {};
        },
        [](SvgError error) { return Result(std::unexpected(std::move(error))); },
        Result(std::unexpected(unavailable("the SVG renderer stopped while it drew"))));
}

void configure_svg_renderer(SvgRendererSettings settings) {
    host().configure(std::move(settings));
}

int svg_renderer_process() {
    return host().current_pid();
}

}  // namespace quillon

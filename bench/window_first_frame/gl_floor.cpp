// The outside baseline of window_first_frame_bench: the least any program can do on the same
// stack, with no text, layout or renderer of ours. SDL opens a 1100x720 window, EGL makes an
// OpenGL ES 3.1 context and a surface on it, and the window is cleared to white and shown;
// then the same clear and swap again and again. Run it as the benchmark is run:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x800x24" window_gl_floor [frames [interval]]
// `interval` is the swap interval (default 1, as the renderer sets for X11 windows).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int fail(const char* what) {
    std::fprintf(stderr, "%s (SDL: %s, EGL error %#06x)\n", what, SDL_GetError(), eglGetError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const int interval = argc > 2 ? std::atoi(argv[2]) : 1;
    const auto start = Clock::now();
    const double start_cpu = process_cpu_ms();

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    SDL_Window* window = SDL_CreateWindow("gl floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1100, 720, 0);
    if (!window) return fail("SDL_CreateWindow");
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return fail("not an X11 window");
    const auto window_done = Clock::now();

    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, info.info.x11.display, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return fail("eglInitialize");
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES3_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count == 0) return fail("eglChooseConfig");
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
    Window x11_window = info.info.x11.window;
    EGLSurface surface = eglCreatePlatformWindowSurface(display, config, &x11_window, nullptr);
    if (surface == EGL_NO_SURFACE || !eglMakeCurrent(display, surface, surface, context)) return fail("surface");
    eglSwapInterval(display, interval);
    const auto context_done = Clock::now();

    SDL_ShowWindow(window);
    glViewport(0, 0, 1100, 720);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    eglSwapBuffers(display, surface);
    const auto first_done = Clock::now();
    const double first_cpu = process_cpu_ms();
    std::printf(
        "GL floor, start to first presented frame: %.1f ms (SDL window %.1f, EGL context %.1f, first clear "
        "and swap %.1f); CPU time of all threads %.1f ms\n",
        Ms(first_done - start).count(), Ms(window_done - start).count(), Ms(context_done - window_done).count(),
        Ms(first_done - context_done).count(), first_cpu - start_cpu);

    const auto loop_start = Clock::now();
    const double loop_cpu = process_cpu_ms();
    for (int i = 0; i < frames; ++i) {
        glClearColor(1, 1, static_cast<float>(i % 2), 1);
        glClear(GL_COLOR_BUFFER_BIT);
        eglSwapBuffers(display, surface);
    }
    glFinish();
    std::printf(
        "GL floor, clear and swap of 1100x720: %.2f ms a frame (%.0f fps), CPU time of all threads %.2f ms a "
        "frame\n",
        Ms(Clock::now() - loop_start).count() / frames,
        frames / std::chrono::duration<double>(Clock::now() - loop_start).count(),
        (process_cpu_ms() - loop_cpu) / frames);

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, surface);
    eglDestroyContext(display, context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

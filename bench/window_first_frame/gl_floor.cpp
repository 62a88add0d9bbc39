// The outside baseline of window_first_frame_bench: the least any program can do on the same
// stack, with no text, layout or renderer of ours. SDL opens a 1100x720 window, EGL makes an
// OpenGL ES 3.1 context and a surface on it, and the window is cleared to white and shown;
// then the same clear and swap again and again. Run it as the benchmark is run:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x800x24" window_gl_floor [frames [interval [glyphs]]]
// `interval` is the swap interval (default 1, as the renderer sets for X11 windows). With
// `glyphs`, each frame also draws a page of that many glyphs the way a GPU text renderer
// does, without any text system: one quad of glyph size per glyph, in rows of terminal
// cells, their corners written to a buffer each frame and drawn in one indexed draw that
// blends coverage from an atlas texture in a text colour.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench/support/timing.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using quillon::bench::clock_ms;

int fail(const char* what) {
    std::fprintf(stderr, "%s (SDL: %s, EGL error %#06x)\n", what, SDL_GetError(), eglGetError());
    return 1;
}

// A page of glyphs: a program, a coverage atlas, the corners of every glyph's quad (written
// again each frame, as text that changes is) and the indices of their two triangles.
class GlyphPage {
public:
    explicit GlyphPage(int glyphs) : glyphs_(glyphs) {}

    bool make() {
        const char* vertex = R"(#version 310 es
layout(location = 0) in vec4 corner;  // position, atlas coordinate
out vec2 v_atlas;
void main() {
    v_atlas = corner.zw;
    gl_Position = vec4(corner.xy / vec2(1100.0, 720.0) * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
})";
        const char* fragment = R"(#version 310 es
precision mediump float;
uniform highp sampler2D atlas;
in vec2 v_atlas;
out vec4 color;
void main() {
    color = vec4(0.92, 0.90, 0.87, 1.0) * texture(atlas, v_atlas).r;
})";
        program_ = glCreateProgram();
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
        }
        glLinkProgram(program_);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        if (!linked) return false;

        // Coverage tiles of 8 by 13 texels, as glyph tiles of a 12.5 px monospace face.
        std::vector<std::uint8_t> coverage(kAtlas * kAtlas);
        for (std::size_t i = 0; i < coverage.size(); ++i) coverage[i] = static_cast<std::uint8_t>((i * 37) % 251);
        glGenTextures(1, &atlas_);
        glBindTexture(GL_TEXTURE_2D, atlas_);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, kAtlas, kAtlas);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlas, kAtlas, GL_RED, GL_UNSIGNED_BYTE, coverage.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        // Cells of 7.5 by 17 px from (12, 8), 142 to a row, as the terminal view's grid.
        constexpr float cell = 7.5f, row = 17, glyph_width = 7, glyph_height = 12;
        for (int g = 0; g < glyphs_; ++g) {
            const float x = 12 + cell * static_cast<float>(g % 142), y = 10 + row * static_cast<float>(g / 142 % 41);
            const float u = static_cast<float>(g % 32) * 8 / kAtlas, v = static_cast<float>(g / 32 % 19) * 13 / kAtlas;
            const float du = glyph_width / kAtlas, dv = glyph_height / kAtlas;
            for (int c = 0; c < 4; ++c) {
                const float cx = static_cast<float>(c & 1), cy = static_cast<float>(c >> 1);
                corners_.insert(corners_.end(),
                                {x + cx * glyph_width, y + cy * glyph_height, u + cx * du, v + cy * dv});
            }
            for (int i : {0, 1, 2, 2, 1, 3}) indices_.push_back(static_cast<std::uint32_t>(4 * g + i));
        }
        glGenBuffers(1, &corner_buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, corner_buffer_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners_.size() * sizeof(float)), nullptr,
                     GL_DYNAMIC_DRAW);
        glGenBuffers(1, &index_buffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                     indices_.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        return true;
    }

    void draw() {
        glUseProgram(program_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, corner_buffer_);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(corners_.size() * sizeof(float)), corners_.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, nullptr);
    }

private:
    static constexpr int kAtlas = 256;
    int glyphs_;
    GLuint program_ = 0, atlas_ = 0, corner_buffer_ = 0, index_buffer_ = 0;
    std::vector<float> corners_;
    std::vector<std::uint32_t> indices_;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const int interval = argc > 2 ? std::atoi(argv[2]) : 1;
    const int glyphs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
    const auto start = Clock::now();
    const double start_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);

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
    const double first_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    std::printf(
        "GL floor, start to first presented frame: %.1f ms (SDL window %.1f, EGL context %.1f, first clear "
        "and swap %.1f); CPU time of all threads %.1f ms\n",
        Ms(first_done - start).count(), Ms(window_done - start).count(), Ms(context_done - window_done).count(),
        Ms(first_done - context_done).count(), first_cpu - start_cpu);

    GlyphPage page(glyphs);
    if (glyphs > 0 && !page.make()) return fail("the glyph program did not link");
    const auto loop_start = Clock::now();
    const double loop_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    // Each swap waits for the frame to be rasterised, so the time between swaps is a frame's.
    std::vector<double> frame_ms;
    frame_ms.reserve(static_cast<std::size_t>(std::max(frames, 0)));
    auto last = loop_start;
    for (int i = 0; i < frames; ++i) {
        glClearColor(1, 1, static_cast<float>(i % 2), 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (glyphs > 0) page.draw();
        eglSwapBuffers(display, surface);
        const auto now = Clock::now();
        frame_ms.push_back(Ms(now - last).count());
        last = now;
    }
    glFinish();
    const double ms = Ms(Clock::now() - loop_start).count() / frames;
    const double fps = frames / std::chrono::duration<double>(Clock::now() - loop_start).count();
    const double cpu = (clock_ms(CLOCK_PROCESS_CPUTIME_ID) - loop_cpu) / frames;
    if (glyphs > 0)
        std::printf(
            "GL floor, clear, %d glyph quads and swap of 1100x720: %.2f ms a frame (%.0f fps), CPU time of all "
            "threads %.2f ms a frame\n",
            glyphs, ms, fps, cpu);
    else
        std::printf(
            "GL floor, clear and swap of 1100x720: %.2f ms a frame (%.0f fps), CPU time of all threads %.2f ms a "
            "frame\n",
            ms, fps, cpu);
    if (!frame_ms.empty()) {
        // The spread of single frames, for comparison only: a loaded machine stretches some.
        std::sort(frame_ms.begin(), frame_ms.end());
        const auto at = [&](double q) {
            return frame_ms[static_cast<std::size_t>(q * static_cast<double>(frame_ms.size() - 1))];
        };
        std::printf("GL floor frames: median %.2f ms, p95 %.2f ms, max %.2f ms\n", at(0.5), at(0.95), frame_ms.back());
    }

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, surface);
    eglDestroyContext(display, context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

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
//
// With `--first-frame-work FILE` (before the other arguments) the first frame does the GL
// work of the program's first frame of a folder listing instead of a bare clear: five
// programs of the kinds it draws with (blurred shadows, rounded bordered boxes, plain boxes,
// coverage glyphs and dual-source subpixel glyphs), linked from their binaries kept in FILE
// (compiled, and FILE written, when it holds none that load, as on a first start); a
// 512x512 coverage and a 512x512 colour atlas filled by as many glyph-sized uploads as that
// frame makes; 40 shadows, 53 boxes (19 plain) and 581 glyphs drawn in 24 batches into a
// 1100x720 texture, which is then copied to the window and swapped.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
// The extension header needs the core one first.
#include <GLES2/gl2ext.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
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

// The GL work of the program's first frame of a folder listing, drawn with programs,
// textures and a target of the same number, kinds and sizes (see the top of this file).
class FirstFrameWork {
public:
    explicit FirstFrameWork(std::string programs_file) : programs_file_(std::move(programs_file)) {}

    // Links or loads the programs and fills the atlases; false when a program fails.
    bool prepare() {
        if (!load_programs()) {
            if (!compile_programs()) return false;
            save_programs();
        }
        glGenTextures(3, textures_);
        const std::pair<GLenum, GLsizei> formats[3] = {{GL_R8, 512}, {GL_RGBA8, 512}, {GL_RGBA8, 0}};
        for (int i = 0; i < 2; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            glTexStorage2D(GL_TEXTURE_2D, 1, formats[i].first, formats[i].second, formats[i].second);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        // As many tiles as that frame uploads, of its glyphs' sizes: 10 coverage tiles of
        // about 180 bytes, 258 colour tiles of about 230 pixels.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<std::uint8_t> tile(13 * 18 * 4);
        for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<std::uint8_t>((i * 37) % 251);
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        for (int t = 0; t < 10; ++t)
            glTexSubImage2D(GL_TEXTURE_2D, 0, (t % 32) * 14, (t / 32) * 19, 13, 14, GL_RED, GL_UNSIGNED_BYTE,
                            tile.data());
        glBindTexture(GL_TEXTURE_2D, textures_[1]);
        for (int t = 0; t < 258; ++t)
            glTexSubImage2D(GL_TEXTURE_2D, 0, (t % 40) * 12, (t / 40) * 22, 11, 21, GL_RGBA, GL_UNSIGNED_BYTE,
                            tile.data());
        // The frame's target.
        glBindTexture(GL_TEXTURE_2D, textures_[2]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &target_);
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[2], 0);
        make_records();
        return true;
    }

    // Draws the frame into the target and copies it to the window's surface.
    void draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, record_buffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
        for (const Batch& batch : batches_) {
            glUseProgram(programs_[batch.kind]);
            if (batch.kind == kSubpixel)
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC1_COLOR_EXT);
            else
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            if (batch.kind >= kMono) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, textures_[batch.kind == kMono ? 0 : 1]);
            }
            glUniform1i(0, static_cast<GLint>(batch.start));
            glUniform1f(1, batch.kind == kShadows ? 3.0f : 0.0f);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * batch.count), GL_UNSIGNED_INT, nullptr);
        }
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    const char* programs_source() const { return programs_source_; }

private:
    static constexpr GLsizei kWidth = 1100, kHeight = 720;
    enum Kind { kShadows, kQuads, kPlain, kMono, kSubpixel, kKinds };
    struct Record {
        float bounds[4];  // x, y, width, height
        float color[4];   // premultiplied
        float extra[4];   // corner radius, border, blur; or the atlas rectangle
    };
    struct Batch {
        int kind;
        std::uint32_t start, count;
    };

    static std::string vertex_source() {
        return R"(#version 310 es
precision highp float;
struct Record { vec4 bounds; vec4 color; vec4 extra; };
layout(std430, binding = 0) readonly buffer Records { Record records[]; };
layout(location = 0) uniform int first_record;
layout(location = 1) uniform float spread;  // of a shadow's blur, in blur radii
out vec2 v_local;
out vec2 v_atlas;
flat out vec4 v_bounds;
flat out vec4 v_color;
flat out vec4 v_extra;
void main() {
    Record r = records[first_record + gl_VertexID / 4];
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    float outset = r.extra.z * spread;
    vec2 origin = r.bounds.xy - vec2(outset);
    vec2 size = r.bounds.zw + vec2(2.0 * outset);
    vec2 position = origin + corner * size;
    v_local = position - r.bounds.xy;
    v_atlas = mix(r.extra.xy, r.extra.zw, corner);
    v_bounds = r.bounds;
    v_color = r.color;
    v_extra = r.extra;
    gl_Position = vec4(position / vec2(1100.0, 720.0) * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
})";
    }

    static std::string fragment_source(int kind) {
        std::string head = "#version 310 es\n";
        if (kind == kSubpixel) head += "#extension GL_EXT_blend_func_extended : require\n";
        head += R"(precision highp float;
in vec2 v_local;
in vec2 v_atlas;
flat in vec4 v_bounds;
flat in vec4 v_color;
flat in vec4 v_extra;
uniform highp sampler2D atlas;
float rounded_box(vec2 p, vec2 half_size, float radius) {
    vec2 q = abs(p) - half_size + vec2(radius);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}
vec2 erf2(vec2 x) {
    vec2 s = sign(x), a = abs(x);
    x = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
    x *= x;
    return s - s / (x * x);
}
)";
        switch (kind) {
            case kShadows:
                return head + R"(out vec4 color;
void main() {
    vec2 half_size = v_bounds.zw * 0.5;
    vec2 p = v_local - half_size;
    float sigma = max(v_extra.z, 0.5);
    float alpha = 0.0;
    for (int i = 0; i < 4; ++i) {
        float y = p.y + sigma * (float(i) - 1.5);
        float curved = half_size.x - v_extra.x + sqrt(max(0.0, v_extra.x * v_extra.x - y * y));
        vec2 ends = erf2((vec2(-curved, curved) - p.x) * (0.7071 / sigma));
        alpha += 0.25 * (ends.y - ends.x) * 0.5 * exp(-0.5 * (float(i) - 1.5) * (float(i) - 1.5));
    }
    color = v_color * clamp(alpha, 0.0, 1.0);
})";
            case kQuads:
                return head + R"(out vec4 color;
void main() {
    vec2 half_size = v_bounds.zw * 0.5;
    float outer = rounded_box(v_local - half_size, half_size, v_extra.x);
    float inner = rounded_box(v_local - half_size, half_size - vec2(v_extra.y), max(v_extra.x - v_extra.y, 0.0));
    float coverage = clamp(0.5 - outer, 0.0, 1.0);
    float fill = clamp(0.5 - inner, 0.0, 1.0);
    vec4 border = vec4(0.2, 0.2, 0.25, 1.0);
    color = mix(border, v_color, fill) * coverage;
})";
            case kPlain:
                return head + R"(out vec4 color;
void main() { color = v_color; })";
            case kMono:
                return head + R"(out vec4 color;
void main() { color = v_color * texture(atlas, v_atlas / 512.0).r; })";
            default:
                return head + R"(layout(location = 0, index = 0) out vec4 color;
layout(location = 0, index = 1) out vec4 coverage;
void main() {
    vec3 rgb = texture(atlas, v_atlas / 512.0).rgb;
    color = vec4(v_color.rgb * rgb, v_color.a);
    coverage = vec4(rgb * v_color.a, 1.0);
})";
        }
    }

    bool compile_programs() {
        const std::string vertex = vertex_source();
        for (int kind = 0; kind < kKinds; ++kind) {
            const std::string fragment = fragment_source(kind);
            GLuint program = glCreateProgram();
            glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
            for (auto [type, source] :
                 {std::pair{GL_VERTEX_SHADER, vertex.c_str()}, {GL_FRAGMENT_SHADER, fragment.c_str()}}) {
                const GLuint shader = glCreateShader(type);
                glShaderSource(shader, 1, &source, nullptr);
                glCompileShader(shader);
                glAttachShader(program, shader);
                glDeleteShader(shader);
            }
            glLinkProgram(program);
            GLint linked = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (!linked) {
                char log[2048] = {};
                glGetProgramInfoLog(program, sizeof log, nullptr, log);
                std::fprintf(stderr, "first-frame program %d did not link: %s\n", kind, log);
                return false;
            }
            programs_[kind] = program;
        }
        programs_source_ = "compiled";
        return true;
    }

    // Each program as its binary format and length (32 bits each) and its bytes.
    bool load_programs() {
        std::ifstream in(programs_file_, std::ios::binary);
        if (!in) return false;
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = 0;
        for (int kind = 0; kind < kKinds; ++kind) {
            std::uint32_t head[2];
            if (bytes.size() - at < sizeof head) return false;
            std::memcpy(head, bytes.data() + at, sizeof head);
            at += sizeof head;
            if (bytes.size() - at < head[1]) return false;
            GLuint program = glCreateProgram();
            glProgramBinary(program, head[0], bytes.data() + at, static_cast<GLsizei>(head[1]));
            at += head[1];
            GLint linked = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (!linked) return false;
            programs_[kind] = program;
        }
        programs_source_ = "loaded";
        return true;
    }

    void save_programs() {
        std::ofstream out(programs_file_, std::ios::binary | std::ios::trunc);
        for (GLuint program : programs_) {
            GLint length = 0;
            glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
            std::vector<char> binary(static_cast<std::size_t>(std::max(length, 0)));
            GLenum format = 0;
            glGetProgramBinary(program, length, nullptr, &format, binary.data());
            const std::uint32_t head[2] = {format, static_cast<std::uint32_t>(binary.size())};
            out.write(reinterpret_cast<const char*>(head), sizeof head);
            out.write(binary.data(), static_cast<std::streamsize>(binary.size()));
        }
    }

    // The frame's records, kind by kind in 24 batches: shadows under cards, rows of boxes
    // and lines, and rows of glyphs, as a listing page lays them out.
    void make_records() {
        std::vector<Record> records;
        const int per_kind[kKinds] = {40, 34, 19, 38, 543};
        const int batches_of[kKinds] = {5, 5, 4, 5, 5};
        int made[kKinds] = {};
        for (int round = 0; round < 5; ++round) {
            for (int kind = 0; kind < kKinds; ++kind) {
                if (round >= batches_of[kind]) continue;
                const int count = per_kind[kind] / batches_of[kind] + (round < per_kind[kind] % batches_of[kind]);
                batches_.push_back(
                    {kind, static_cast<std::uint32_t>(records.size()), static_cast<std::uint32_t>(count)});
                for (int i = 0; i < count; ++i, ++made[kind]) {
                    const int n = made[kind];
                    Record r{};
                    const float row = static_cast<float>(n % 24) * 28 + 40;
                    switch (kind) {
                        case kShadows:
                            r = {
                                {40.0f + static_cast<float>(n % 5) * 200, row, 180, 24}, {0, 0, 0, 0.2f}, {6, 0, 8, 0}};
                            break;
                        case kQuads:
                            r = {{240.0f + static_cast<float>(n % 3) * 280, row, 260, 24},
                                 {0.95f, 0.95f, 0.97f, 1},
                                 {6, 1, 0, 0}};
                            break;
                        case kPlain:
                            r = {{0, row + 26, 1100, 1}, {0.85f, 0.85f, 0.85f, 1}, {0, 0, 0, 0}};
                            break;
                        default: {
                            const float x = 250.0f + static_cast<float>(n % 90) * 8,
                                        y = 44.0f + static_cast<float>(n / 90 % 24) * 28;
                            const float u = static_cast<float>(n % 40) * 12, v = static_cast<float>(n / 40 % 7) * 22;
                            r = {{x, y, 8, 14}, {0.1f, 0.1f, 0.12f, 1}, {u, v, u + 8, v + 14}};
                        }
                    }
                    records.push_back(r);
                }
            }
        }
        glGenBuffers(1, &record_buffer_);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, record_buffer_);
        glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(records.size() * sizeof(Record)), records.data(),
                     GL_STATIC_DRAW);
        std::vector<std::uint32_t> indices;
        for (std::uint32_t i = 0; i < records.size(); ++i)
            for (std::uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(4 * i + corner);
        glGenBuffers(1, &index_buffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }

    std::string programs_file_;
    const char* programs_source_ = "";
    GLuint programs_[kKinds] = {};
    GLuint textures_[3] = {};
    GLuint target_ = 0, record_buffer_ = 0, index_buffer_ = 0;
    std::vector<Batch> batches_;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const char* work_file = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--first-frame-work") == 0) {
        work_file = argv[2];
        argv += 2;
        argc -= 2;
    }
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
    FirstFrameWork work(work_file ? work_file : "");
    if (work_file && !work.prepare()) return fail("the first frame's programs did not link");
    glViewport(0, 0, 1100, 720);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (work_file) work.draw();
    eglSwapBuffers(display, surface);
    const auto first_done = Clock::now();
    const double first_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    if (work_file)
        std::printf(
            "GL floor with the first frame's work (programs %s), start to first presented frame: %.1f ms (SDL "
            "window %.1f, EGL context %.1f, first frame %.1f); CPU time of all threads %.1f ms\n",
            work.programs_source(), Ms(first_done - start).count(), Ms(window_done - start).count(),
            Ms(context_done - window_done).count(), Ms(first_done - context_done).count(), first_cpu - start_cpu);
    else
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

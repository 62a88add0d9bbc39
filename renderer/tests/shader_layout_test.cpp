/*
 * Checks that the GLSL record and uniform declarations place every field where the CPU side writes
 * it. Buffers are filled with words whose value encodes their index, then a generated compute
 * shader copies each named field into an output buffer that is read back. The value that arrives
 * tells which word the shader really read, and it is compared with the word at the expected byte
 * offset. Storage records are driven by a table of field paths and offsets, while the uniform
 * blocks use a handwritten probe. A current GL context from the fixture is needed throughout.
 */
#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include <string>
#include <vector>

#include <fmt/core.h>

#include "renderer/gpu/egl.h"
#include "renderer/gpu/pipelines.h"

// Reads a known word pattern through the shaders' own record declarations and checks that
// every field lands on the byte offset the encoder writes it to.
namespace {

using namespace quillon::renderer;

struct Field {
    std::string path;  // GLSL expression below the record
    std::uint32_t offset;
};

// The type name and the field paths are pasted into shader source, so they must match the GLSL
// spelling exactly. Each field stands for one 4-byte scalar, and fields has to list all of them,
// padding included, for the size check to hold.
struct RecordLayout {
    std::string type;
    std::uint32_t size;
    std::vector<Field> fields;
};

// Builds a field list by expanding nested groups into scalars. Each helper takes a path prefix and
// the group's absolute offset in the record, not one relative to the previous field.
struct Fields {
    std::vector<Field> list;
    void add(std::string path, std::uint32_t offset) { list.push_back({std::move(path), offset}); }
    void bounds(const std::string& p, std::uint32_t o) {
        add(p + ".origin.x", o), add(p + ".origin.y", o + 4), add(p + ".size.x", o + 8), add(p + ".size.y", o + 12);
    }
    void hsla(const std::string& p, std::uint32_t o) {
        add(p + ".h", o), add(p + ".s", o + 4), add(p + ".l", o + 8), add(p + ".a", o + 12);
    }
    void corners(const std::string& p, std::uint32_t o) {
        add(p + ".top_left", o), add(p + ".top_right", o + 4), add(p + ".bottom_right", o + 8);
        add(p + ".bottom_left", o + 12);
    }
    void edges(const std::string& p, std::uint32_t o) {
        add(p + ".top", o), add(p + ".right", o + 4), add(p + ".bottom", o + 8), add(p + ".left", o + 12);
    }
    // Spans 72 bytes: each colors entry is a 16-byte colour plus a 4-byte percentage, so the
    // second starts 20 bytes after the first, at 48. In Quad, with o = 40, the final pad sits at
    // 108 and the next field starts at 112.
    void background(const std::string& p, std::uint32_t o) {
        add(p + ".tag", o), add(p + ".color_space", o + 4);
        hsla(p + ".solid", o + 8);
        add(p + ".gradient_angle_or_pattern_height", o + 24);
        hsla(p + ".colors[0].color", o + 28), add(p + ".colors[0].percentage", o + 44);
        hsla(p + ".colors[1].color", o + 48), add(p + ".colors[1].percentage", o + 64);
        add(p + ".pad", o + 68);
    }
    // Spans 32 bytes; at offset 8 the last scalar lies at 36 and the following field at 40.
    void tile(const std::string& p, std::uint32_t o) {
        add(p + ".texture_id.index", o), add(p + ".texture_id.kind", o + 4), add(p + ".tile_id", o + 8);
        add(p + ".padding", o + 12);
        add(p + ".bounds.origin.x", o + 16), add(p + ".bounds.origin.y", o + 20);
        add(p + ".bounds.size.x", o + 24), add(p + ".bounds.size.y", o + 28);
    }
};

// Offsets are written out by hand instead of taken from C++ with offsetof, so the table is an
// independent statement of the layout. Changing a record in the shaders means updating its block
// here, its size included.
std::vector<RecordLayout> record_layouts() {
    std::vector<RecordLayout> layouts;
    {
        Fields f;
        f.add("order", 0), f.add("border_style", 4), f.bounds("bounds", 8), f.bounds("content_mask", 24);
        f.background("background", 40), f.hsla("border_color", 112), f.corners("corner_radii", 128);
        f.edges("border_widths", 144);
        layouts.push_back({"Quad", 160, f.list});
    }
    {
        Fields f;
        f.add("order", 0), f.add("blur_radius", 4), f.bounds("bounds", 8), f.corners("corner_radii", 24);
        f.bounds("content_mask", 40), f.hsla("color", 56), f.bounds("element_bounds", 72);
        f.corners("element_corner_radii", 88), f.add("inset", 104), f.add("pad", 108);
        layouts.push_back({"Shadow", 112, f.list});
    }
    {
        Fields f;
        f.add("xy_position.x", 0), f.add("xy_position.y", 4), f.add("st_position.x", 8), f.add("st_position.y", 12);
        // The 72-byte background moves bounds to 16 + 72 = 88, and its 16 bytes end the record at
        // 104.
        f.background("color", 16), f.bounds("bounds", 88);
        layouts.push_back({"PathRasterizationVertex", 104, f.list});
    }
    {
        Fields f;
        f.bounds("bounds", 0), f.add("source_offset.x", 16), f.add("source_offset.y", 20), f.add("pad.x", 24);
        f.add("pad.y", 28);
        layouts.push_back({"PathSprite", 32, f.list});
    }
    {
        Fields f;
        f.add("order", 0), f.add("pad", 4), f.bounds("bounds", 8), f.bounds("content_mask", 24), f.hsla("color", 40);
        f.add("thickness", 56), f.add("wavy", 60);
        layouts.push_back({"Underline", 64, f.list});
    }
    {
        Fields f;
        f.add("order", 0), f.add("pad", 4), f.tile("tile", 8), f.bounds("bounds", 40), f.bounds("content_mask", 56);
        f.hsla("color", 72);
        // Four consecutive floats at 88, 92, 96 and 100, so translation begins at 104.
        for (int i = 0; i < 4; ++i) f.add(fmt::format("transformation.rotation_scale[{}]", i), 88 + 4 * i);
        f.add("transformation.translation.x", 104), f.add("transformation.translation.y", 108);
        layouts.push_back({"MonochromeSprite", 112, f.list});
    }
    {
        Fields f;
        f.add("order", 0), f.add("pad", 4), f.tile("tile", 8), f.add("grayscale", 40), f.add("opacity", 44);
        f.bounds("bounds", 48), f.bounds("content_mask", 64), f.corners("corner_radii", 80);
        layouts.push_back({"PolychromeSprite", 96, f.list});
    }
    return layouts;
}

// Word i of the pattern; a normal float, so no driver flushes it.
std::uint32_t pattern_word(std::uint32_t i) {
    // 0x3F800000 is the bit pattern of 1.0f. Adding i makes every word distinct and lets a failure
    // be decoded: 0x3F80002A means word 42 was read. No word is 0.
    return 0x3F800000u + i;
}

// Failures are recorded without stopping the test, and the program name is returned either way.
// The caller owns it and must delete it.
GLuint compile_compute(const std::string& source) {
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The shader is still attached, so GL only marks it for deletion and frees it together with
    // the program.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) ADD_FAILURE() << "probe did not link";
    return program;
}

// bytes must be a multiple of 4, because the vector holds bytes / 4 words while glBufferData reads
// the full byte count. The new buffer stays bound to target and belongs to the caller.
GLuint pattern_buffer(GLenum target, std::uint32_t bytes) {
    std::vector<std::uint32_t> words(bytes / 4);
    for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = pattern_word(i);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, bytes, words.data(), GL_STATIC_DRAW);
    return buffer;
}

// Runs `body` (which writes words[k]) and returns the first `count` words it wrote.
std::vector<std::uint32_t> run_probe(const std::string& declarations, const std::string& body, std::size_t count) {
    // The shared source comes first because the record types and uniform blocks named by the
    // probes are declared there.
    std::string source = shader_source_with_common(ShaderStage::Compute, "");
    source += "layout(local_size_x = 1) in;\n";
    source += "layout(std430, binding = 1) writeonly buffer Probe { uint words[]; };\n";
    // The overloads let one generated line handle float, uint and int fields alike, each passing
    // its raw 32 bits through without numeric conversion.
    source += "uint bits(float v) { return floatBitsToUint(v); }\n";
    source += "uint bits(uint v) { return v; }\n";
    source += "uint bits(int v) { return uint(v); }\n";
    source += declarations;
    source += "void main() {\n" + body + "}\n";
    GLuint program = compile_compute(source);
    GLuint out = 0;
    glGenBuffers(1, &out);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(count * 4), nullptr, GL_DYNAMIC_READ);
    // Binding 1 matches the Probe block above; binding 0 is left for the records the caller has
    // bound. This call also keeps the buffer on the general binding point, which the map and unmap
    // calls below use.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, out);
    glUseProgram(program);
    // One group of local size 1 runs main exactly once.
    glDispatchCompute(1, 1, 1);
    // Shader writes to a storage buffer are not automatically visible to a later map. Without this
    // barrier the read could return stale contents.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<std::uint32_t> words(count);
    auto* mapped = static_cast<const std::uint32_t*>(
        glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(count * 4), GL_MAP_READ_BIT));
    // If mapping fails the result stays all zero, which matches no pattern word, so the caller's
    // comparisons fail instead of passing by accident.
    if (mapped) std::copy(mapped, mapped + count, words.begin());
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    glDeleteBuffers(1, &out);
    glDeleteProgram(program);
    return words;
}

struct ShaderLayout : ::testing::Test {
    void SetUp() override {
        auto instance = EglInstance::surfaceless();
        ASSERT_TRUE(instance) << instance.error();
        FboSurface surface;
        auto made = new_gpu_context(*instance, surface, {}, false);
        ASSERT_TRUE(made) << made.error().full_text();
        context = std::move(*made);
    }
    // Held for the whole test, since the GL calls in the bodies and helpers need the context
    // alive.
    GpuContext context;
};

TEST_F(ShaderLayout, EveryInstanceRecordFieldSitsAtItsByteOffset) {
    for (const RecordLayout& layout : record_layouts()) {
        // Record 1, so that the array stride is checked as well as the offsets.
        GLuint input = pattern_buffer(GL_SHADER_STORAGE_BUFFER, layout.size * 2);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, input);
        std::string declarations =
            fmt::format("layout(std430, binding = 0) readonly buffer Records {{ {} records[]; }};\n", layout.type);
        std::string body;
        // Slot k of the output corresponds to fields[k], and the comparison loop depends on that
        // pairing. Indexing records[1] adds one whole record: for border_color.h in Quad the
        // expected word is (160 + 112) / 4 = 68.
        for (std::size_t k = 0; k < layout.fields.size(); ++k)
            body += fmt::format("    words[{}] = bits(records[1].{});\n", k, layout.fields[k].path);
        auto words = run_probe(declarations, body, layout.fields.size());
        for (std::size_t k = 0; k < layout.fields.size(); ++k)
            EXPECT_EQ(words[k], pattern_word((layout.size + layout.fields[k].offset) / 4))
                << layout.type << "." << layout.fields[k].path << " expected at offset " << layout.fields[k].offset;
        // Fields tile the record: together they cover every word exactly once.
        EXPECT_EQ(layout.fields.size() * 4, layout.size) << layout.type;
        glDeleteBuffers(1, &input);
    }
}

TEST_F(ShaderLayout, UniformRecordsMatchTheirByteImages) {
    // Sizes equal the regions used by the globals layout, 16 bytes for globals and 32 for gamma.
    // Each buffer restarts the pattern at word 0.
    GLuint globals = pattern_buffer(GL_UNIFORM_BUFFER, 16);
    GLuint gamma = pattern_buffer(GL_UNIFORM_BUFFER, 32);
    GLuint surface = pattern_buffer(GL_UNIFORM_BUFFER, 32);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding::globals_uniform, globals);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding::gamma_uniform, gamma);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding::surface_uniform, surface);
    // The 20 output slots are split 4, 8 and 8 between the three blocks. In a std140 block a float
    // array would space its elements 16 bytes apart, so finding gamma_ratios in consecutive words
    // also confirms that it is packed like a vec4.
    std::string body =
        "    words[0] = bits(globals.viewport_size.x); words[1] = bits(globals.viewport_size.y);\n"
        "    words[2] = bits(globals.premultiplied_alpha); words[3] = bits(globals.pad);\n"
        "    for (int i = 0; i < 4; i++) words[4 + i] = bits(gamma_params.gamma_ratios[i]);\n"
        "    words[8] = bits(gamma_params.grayscale_enhanced_contrast);\n"
        "    words[9] = bits(gamma_params.subpixel_enhanced_contrast);\n"
        "    words[10] = bits(gamma_params.is_bgr); words[11] = bits(gamma_params.pad);\n"
        "    for (int i = 0; i < 4; i++) words[12 + i] = bits(surface_locals.bounds[i]);\n"
        "    for (int i = 0; i < 4; i++) words[16 + i] = bits(surface_locals.content_mask[i]);\n";
    // No extra declarations are needed, because the shared source already declares these blocks at
    // the bindings used above.
    auto words = run_probe("", body, 20);
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(words[k], pattern_word(k)) << "GlobalParams word " << k;
    // The expected index restarts for each block: words[4] must hold pattern word 0 of the gamma
    // buffer, and words[12] word 0 of the surface buffer.
    for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(words[4 + k], pattern_word(k)) << "GammaParams word " << k;
    for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(words[12 + k], pattern_word(k)) << "SurfaceParams word " << k;
    glDeleteBuffers(1, &surface);
    glDeleteBuffers(1, &globals);
    glDeleteBuffers(1, &gamma);
}

}  // namespace

#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "fs/tests/support/fs_test_support.h"
#include "renderer/gpu/egl.h"
#include "renderer/gpu/pipelines.h"
#include "renderer/gpu/program_cache.h"

namespace {

using namespace quillon::renderer;
using quillon::fs::testing::TempDir;

// A context on Mesa's software rasteriser, and the pipelines a renderer builds on it,
// made through a program cache in a temporary folder.
struct ProgramCacheTest : ::testing::Test {
    void SetUp() override {
        auto instance = EglInstance::surfaceless();
        ASSERT_TRUE(instance) << instance.error();
        FboSurface surface;
        auto made = new_gpu_context(*instance, surface, {}, false);
        ASSERT_TRUE(made) << made.error().full_text();
        context = std::move(*made);
        GLint formats = 0;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        if (formats == 0) GTEST_SKIP() << "the driver keeps no program binaries";
        driver = {reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                  reinterpret_cast<const char*>(glGetString(GL_VERSION))};
    }

    // Builds every pipeline through a fresh cache object (a fresh start of the program);
    // answers how the programs were made.
    ProgramCache::Counts start(std::optional<ProgramCache::Driver> as = std::nullopt) {
        ProgramCache cache(dir.path(), std::move(as));
        RenderPipelines p = create_render_pipelines(*context.device, create_bind_group_layouts(),
                                                    TextureFormat::Rgba8Unorm, AlphaMode::Opaque, 1, true, &cache);
        cache.wait();
        for (const RenderPipeline* pipeline : {&p.quads, &p.shadows, &p.path_rasterization, &p.paths, &p.underlines,
                                               &p.mono_sprites, &p.poly_sprites, &p.surfaces})
            EXPECT_NE(pipeline->program(), 0u) << pipeline->label();
        return cache.counts();
    }

    std::filesystem::path file() const { return dir / ProgramCache::file_name(driver.renderer); }

    std::uint64_t errors() const { return context.error_state->error_count(); }

    GpuContext context;
    ProgramCache::Driver driver;
    TempDir dir;
};

TEST_F(ProgramCacheTest, AFilledCacheStandsInForCompiling) {
    const ProgramCache::Counts first = start();
    EXPECT_GT(first.built, 0);
    EXPECT_EQ(first.loaded, 0);
    ASSERT_TRUE(std::filesystem::exists(file()));

    const ProgramCache::Counts second = start();
    EXPECT_EQ(second.loaded, first.built);
    EXPECT_EQ(second.built, 0);
    EXPECT_EQ(second.refused, 0);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(ProgramCacheTest, ProgramsOfAnotherDriverAreIgnoredAndReplaced) {
    // The same GPU under another driver version writes the same file.
    const ProgramCache::Counts other = start(ProgramCache::Driver{driver.renderer, "OpenGL ES 3.2 Mesa 1.0"});
    EXPECT_GT(other.built, 0);
    ASSERT_TRUE(std::filesystem::exists(file()));

    const ProgramCache::Counts ours = start();
    EXPECT_EQ(ours.loaded, 0);
    EXPECT_EQ(ours.refused, 0);
    EXPECT_EQ(ours.built, other.built);
    EXPECT_EQ(start().loaded, other.built);
    EXPECT_EQ(errors(), 0u);
}

TEST_F(ProgramCacheTest, ABinaryTheDriverRefusesIsRebuiltSilently) {
    const int programs = start().built;
    // The last bytes of the file are the end of the last program's binary.
    std::string bytes;
    {
        std::ifstream in(file(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 16u);
    for (std::size_t i = bytes.size() - 8; i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;

    const ProgramCache::Counts after = start();
    EXPECT_EQ(after.refused, 1);
    EXPECT_EQ(after.built, 1);
    EXPECT_EQ(after.loaded, programs - 1);
    EXPECT_EQ(errors(), 0u);
    EXPECT_EQ(start().loaded, programs);
}

TEST_F(ProgramCacheTest, AFileThatIsNotOursOrCutShortIsRebuilt) {
    const int programs = start().built;
    std::string bytes;
    {
        std::ifstream in(file(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const std::string& broken : {std::string("not a program cache"), bytes.substr(0, bytes.size() / 2)}) {
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << broken;
        const ProgramCache::Counts after = start();
        EXPECT_EQ(after.loaded, 0);
        EXPECT_EQ(after.built, programs);
        EXPECT_EQ(start().loaded, programs);
    }
    EXPECT_EQ(errors(), 0u);
}

// Told without a context: a folder holds programs once a start kept some in it, of this
// driver or another; a file of another name, one that is not ours or an empty one does not
// count, nor does a folder that is not there.
TEST_F(ProgramCacheTest, AFolderHoldsProgramsOnceAStartKeptSome) {
    EXPECT_FALSE(ProgramCache::holds_programs(dir.path()));
    EXPECT_FALSE(ProgramCache::holds_programs(dir / "missing"));
    std::ofstream(dir / "gl-programs.txt") << "QLGLPRG1 and more";
    std::ofstream(dir / ProgramCache::file_name("another GPU")) << "not a program cache at all";
    std::ofstream(dir / ProgramCache::file_name("an empty one"));
    EXPECT_FALSE(ProgramCache::holds_programs(dir.path()));

    (void)start(ProgramCache::Driver{driver.renderer, "OpenGL ES 3.2 Mesa 1.0"});
    EXPECT_TRUE(ProgramCache::holds_programs(dir.path())) << "another version's programs count";
    (void)start();
    EXPECT_TRUE(ProgramCache::holds_programs(dir.path()));
}

TEST_F(ProgramCacheTest, AnUnwritableFolderOnlyCostsTheCompile) {
    // A file where the folder should be: nothing can be kept, and every start compiles.
    TempDir other;
    const std::filesystem::path blocked = other / "blocked";
    std::ofstream(blocked) << "x";
    ProgramCache cache(blocked);
    RenderPipelines p = create_render_pipelines(*context.device, create_bind_group_layouts(), TextureFormat::Rgba8Unorm,
                                                AlphaMode::Opaque, 1, false, &cache);
    cache.wait();
    EXPECT_NE(p.quads.program(), 0u);
    EXPECT_GT(cache.counts().built, 0);
    EXPECT_EQ(errors(), 0u);
}

// What another thread built on a context of its own, handed over while a window waits for
// its first program: taken without compiling, and written for the next start; a hand-over
// of nothing (another driver's programs, or none built) leaves the window compiling as before.
TEST_F(ProgramCacheTest, ProgramsHandedOverByAnotherContextAreTakenWithoutCompiling) {
    struct Case {
        const char* what;
        std::optional<ProgramCache::Driver> built_as;
        bool build;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"built for this driver", std::nullopt, true, true},
        {"built for another driver", ProgramCache::Driver{driver.renderer, "OpenGL ES 3.2 Mesa 1.0"}, true, false},
        {"nothing built", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file());
        ProgramCache built(dir.path(), c.built_as);
        if (c.build) {
            ASSERT_TRUE(built.keeps_nothing());
            build_render_programs(*context.device, built, 1, true);
        }

        ProgramCache cache(dir.path());
        cache.expect_programs();
        // Handed over late: asking for the first program waits for it.
        std::thread handing([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cache.hand_over(built);
        });
        RenderPipelines p = create_render_pipelines(*context.device, create_bind_group_layouts(),
                                                    TextureFormat::Rgba8Unorm, AlphaMode::Opaque, 1, true, &cache);
        EXPECT_NE(p.quads.program(), 0u);
        handing.join();
        for (const RenderPipeline* pipeline : {&p.shadows, &p.path_rasterization, &p.paths, &p.underlines,
                                               &p.mono_sprites, &p.poly_sprites, &p.surfaces})
            EXPECT_NE(pipeline->program(), 0u) << pipeline->label();
        if (c.taken) {
            EXPECT_EQ(cache.counts().built, 0);
            EXPECT_EQ(cache.counts().loaded, 8);
        } else {
            EXPECT_EQ(cache.counts().built, 8);
        }
        cache.save();
        cache.wait();
        // The next start finds what this one was handed (or built) in the file.
        EXPECT_EQ(start().loaded, 8);
    }
    EXPECT_EQ(errors(), 0u);
}

}  // namespace

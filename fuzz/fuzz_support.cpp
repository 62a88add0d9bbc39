#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/tests/support/end_of_run.h"
#include "fuzz/fuzz_input.h"

namespace quillon::fuzz {

const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "quillon-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) property_broken("a scratch folder can be made");
        // Whatever the run leaves there goes when it ends: at exit under the fuzzer, after
        // the last test when the corpus is replayed as a test program.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_folder(), ignored);
        });
        quillon::testing::remove_when_the_run_ends(name);
        return std::filesystem::path(name);
    }();
    return folder;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) property_broken("the scratch file can be written");
}

void property_broken(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

}  // namespace quillon::fuzz

// ai.toml: any file gives settings (the defaults for a file of the wrong shape, which is
// set aside), and the settings it gives are written back and read again unchanged.
#include <cstdint>
#include <string_view>

#include "ai/config.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = quillon::fuzz::scratch_folder() / "ai";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "ai.toml";
    quillon::fuzz::write_file(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const auto settings = quillon::ai::read_ai_settings(file);
    if (quillon::ai::write_ai_settings(file, settings))
        QUILLON_FUZZ_CHECK(quillon::ai::read_ai_settings(file) == settings);
    return 0;
}

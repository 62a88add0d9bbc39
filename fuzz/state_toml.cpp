// state.toml: the check of the start-up (a file that is not UTF-8 TOML is set aside) and
// the reads of single keys that windows make.
#include <cstdint>
#include <string_view>

#include "app/settings/state_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = quillon::fuzz::scratch_folder() / "state";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "state.toml";
    quillon::fuzz::write_file(file, std::string_view(reinterpret_cast<const char*>(data), size));
    quillon::app::settings::clear_state_cache();
    for (const char* key : {"window", "sidebar_width", "recent", "pins"})
        (void)quillon::app::settings::state_value(file, key);
    (void)quillon::app::settings::read_state_file(file);
    quillon::app::settings::clear_state_cache();
    return 0;
}

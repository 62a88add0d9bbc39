// settings.toml through the careful reader of the start-up: whatever the file holds, the
// reader gives settings (a file it cannot parse is set aside), and the settings it gives
// are written back and read again unchanged.
#include <cstdint>
#include <string_view>

#include "app/settings/settings.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = quillon::fuzz::scratch_folder() / "settings";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "settings.toml";
    quillon::fuzz::write_file(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const auto document = quillon::app::settings::read_settings_document(file);
    QUILLON_FUZZ_CHECK(quillon::app::settings::write_settings(document.settings, file).has_value());
    QUILLON_FUZZ_CHECK(quillon::app::settings::read_settings_document(file).settings == document.settings);
    return 0;
}

// The shared MIME-info database's globs2 file of the data home, read as the program reads
// it at the first type lookup.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "linux/environment.h"
#include "linux/mime_glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path home = quillon::fuzz::scratch_folder() / "data";
    static const std::string home_entry = "XDG_DATA_HOME=" + home.string();
    static const std::string dirs_entry = "XDG_DATA_DIRS=" + (quillon::fuzz::scratch_folder() / "none").string();
    static const char* const block[] = {home_entry.c_str(), dirs_entry.c_str(), nullptr};
    std::filesystem::create_directories(home / "mime");
    quillon::fuzz::write_file(home / "mime" / "globs2", std::string_view(reinterpret_cast<const char*>(data), size));
    const auto table = quillon_linux::load_mime_globs(quillon_linux::EnvironmentView(block));
    // A key is lower-cased and plain; the pattern "*." gives the empty key.
    for (const auto& [extension, type] : table) {
        QUILLON_FUZZ_CHECK(extension.find_first_of("*?[ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
        QUILLON_FUZZ_CHECK(extension.find('\n') == std::string::npos);
    }
    return 0;
}

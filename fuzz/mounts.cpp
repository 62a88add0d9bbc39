// The kernel's mount table as /proc/mounts gives it (and as any mounted name can shape it):
// any text gives a map, every device unescaped.
#include <cstdint>
#include <string_view>

#include "fs/mounts.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [point, entry] : quillon::fs::parse_mounts(text))
        (void)quillon::fs::is_network_fs_type(entry.fs_type);
    QUILLON_FUZZ_CHECK(quillon::fs::unescape_octal(text).size() <= text.size());
    return 0;
}

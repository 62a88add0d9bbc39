// Desktop entries from any application folder: the groups, the accepted entry, its lists
// and its Exec line expanded for a file, as the launcher does.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "linux/desktop_entry.h"
#include "linux/desktop_launch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)quillon_linux::parse_desktop_file_groups(text);
    const auto entry = quillon_linux::parse_desktop_entry(text);
    if (!entry) return 0;
    const std::vector<std::filesystem::path> files{"/home/user/a b.txt", "/tmp/%f"};
    for (const auto& command : quillon_linux::expand_exec_line(entry->exec, files)) (void)command;
    (void)quillon_linux::expand_exec_line(entry->exec, {});
    return 0;
}

// fstab lines: each line is an entry or nothing, and a network entry's path splits.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "linux/fstab.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    while (!input.empty()) {
        const auto entry = quillon_linux::parse_fstab_line(input.text('\n'));
        if (!entry) continue;
        quillon_linux::DriveListEntry drive{.path = entry->mount_point, .name = entry->device, .detail = entry->device};
        (void)quillon_linux::split_network_path(drive);
    }
    return 0;
}

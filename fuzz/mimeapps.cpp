// mimeapps.list files: several texts in lookup order (cut at form feeds) give the
// defaults per MIME type.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "linux/default_apps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    std::vector<std::string> texts;
    while (!input.empty() && texts.size() < 4) texts.emplace_back(input.text('\f'));
    (void)quillon_linux::mimeapps_defaults(texts);
    return 0;
}

// The program's one TOML module: any text either fails with an error or gives a tree
// that writes back to a text reading as the same tree.
#include <cstdint>
#include <string_view>

#include "fs/toml.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = quillon::fs::parse_toml(text);
    if (!table) return 0;
    const auto written = quillon::fs::write_toml(*table);
    if (!written) return 0;
    const auto again = quillon::fs::parse_toml(*written);
    QUILLON_FUZZ_CHECK(again.has_value());
    // The same tree: written again, it gives the same text (a NaN compares unequal to
    // itself, so the texts are compared rather than the trees).
    const auto rewritten = quillon::fs::write_toml(*again);
    QUILLON_FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
    return 0;
}

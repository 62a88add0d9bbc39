// The knowledge chunker over the plain text of any indexed document: passages are never
// blank, and the fingerprint is always 32 hexadecimal digits.
#include <cstdint>
#include <string_view>

#include "core/unicode.h"
#include "fuzz/fuzz_input.h"
#include "lumenforge-core/lf-kb/chunk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto chunks = lumenforge::kb::chunk_text(text);
    for (const auto& chunk : chunks) QUILLON_FUZZ_CHECK(!quillon::unicode::trim_white_space(chunk.text).empty());
    QUILLON_FUZZ_CHECK(lumenforge::kb::chunk_fingerprint(chunks).size() == 32);
    return 0;
}

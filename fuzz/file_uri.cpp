// File URIs and percent decoding, as drops, bus requests and saved sessions bring them:
// decoding never fails, and a path made into a URI comes back byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/path.h"
#include "core/percent.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)quillon::percent_decode_bytes(text);
    (void)quillon::path_from_file_uri(text);
    if (text.starts_with('/') && text.find('\0') == std::string_view::npos) {
        const std::string uri = quillon::file_uri_from_path(text);
        const auto back = quillon::path_from_file_uri(uri);
        QUILLON_FUZZ_CHECK(back.has_value());
        QUILLON_FUZZ_CHECK(quillon::same_path(*back, text));
    }
    return 0;
}

// The picture readers written here, over any bytes: the BMP, QOI and icon decoders, the
// header sizes of picture_size and the EXIF orientation the metadata cleaner carries
// across. A header and its decode must agree, and no decode may exceed the allowance.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "tools/clean_pieces.h"
#include "tools/picture.h"
#include "tools/picture_codecs.h"

namespace {

namespace codecs = quillon::tools::codecs;

template <typename Header, typename Decoded>
void check_decode(const Header& header, const Decoded& decoded) {
    if (!decoded) return;
    QUILLON_FUZZ_CHECK(decoded->pixels.size() == std::size_t{decoded->width} * decoded->height * 4);
    QUILLON_FUZZ_CHECK(decoded->pixels.size() <= quillon::tools::kDecodeAllowance);
    QUILLON_FUZZ_CHECK(header.has_value());
    QUILLON_FUZZ_CHECK(header->width == decoded->width && header->height == decoded->height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    const std::size_t reader = input.below(5);
    const std::string_view bytes = input.rest();
    switch (reader) {
        case 0:
            check_decode(codecs::bmp_header(bytes), codecs::bmp_decode(bytes));
            break;
        case 1:
            check_decode(codecs::qoi_header(bytes), codecs::qoi_decode(bytes));
            break;
        case 2:
            if (const auto icon = codecs::ico_largest(bytes)) {
                QUILLON_FUZZ_CHECK(icon->data.data() >= bytes.data() &&
                                   icon->data.data() + icon->data.size() <= bytes.data() + bytes.size());
                const auto header = codecs::ico_image_header(*icon);
                if (!icon->png) check_decode(header, codecs::ico_bitmap_decode(icon->data));
            }
            break;
        case 3:
            if (const auto size = quillon::tools::picture_size(bytes); !size)
                QUILLON_FUZZ_CHECK(size.error() == quillon::tools::layout_error());
            break;
        default:
            if (const auto value = quillon::tools::exif_orientation(bytes))
                QUILLON_FUZZ_CHECK(*value >= 2 && *value <= 8);
            break;
    }
    return 0;
}

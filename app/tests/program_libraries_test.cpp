// The program's own link: the libraries that load on their first call
// (cmake/LazyLibrary.cmake) are not among those the loader maps at every start. Linking one
// of them directly somewhere would bring it, and the scores of libraries behind it, back
// into every start without any test seeing it run differently.
#include <elf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/support/test_paths.h"

namespace {

template <typename T>
bool read_at(const std::string& bytes, std::size_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// The DT_NEEDED names of a 64-bit ELF file, through its dynamic section and the string
// table that section links to; empty when the file is not one.
std::vector<std::string> needed_libraries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    if (!read_at(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    const auto section = [&](std::size_t index, Elf64_Shdr& out) {
        return read_at(bytes, header.e_shoff + index * header.e_shentsize, out);
    };
    std::vector<std::string> needed;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic{};
        Elf64_Shdr strings{};
        if (!section(i, dynamic) || dynamic.sh_type != SHT_DYNAMIC || !section(dynamic.sh_link, strings)) continue;
        for (std::size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            if (!read_at(bytes, at, entry) || entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.sh_size) continue;
            const std::size_t name = strings.sh_offset + entry.d_un.d_val;
            if (name < bytes.size()) needed.emplace_back(bytes.c_str() + name);
        }
    }
    return needed;
}

TEST(ProgramLibraries, TheLibrariesLoadedOnTheirFirstCallAreNotMappedAtStart) {
    const std::vector<std::string> needed = needed_libraries(QUILLON_PROGRAM);
    ASSERT_NE(std::ranges::find(needed, "libc.so.6"), needed.end()) << "the program's dynamic section was read";
    // The libraries of the top-level quillon_lazy_library() calls, and those behind them;
    // and the SVG decoders, which only the SVG renderer's own process loads.
    for (const std::string_view lazy :
         {"libvips.", "libwebp.", "libexiv2.", "libtag.", "libsecret-", "libpoppler", "libqpdf.", "libcurl",
          "libcrypto.", "libssl.", "libarchive.", "librsvg-", "libcairo", "libpixman-", "libpango", "libgdk_pixbuf"})
        for (const std::string& name : needed) EXPECT_FALSE(name.starts_with(lazy)) << name << " is linked at start";
}

}  // namespace

// Run as the program is built: writes the plain font file (TrueType or OpenType) of a font,
// unpacking a WOFF or WOFF2 one, so that the program carries its faces ready to read.
//   quillon_unpack_font <font file> <output file>
// FreeType reads the font; the whole file it answers for table tag 0 is the font as one
// sfnt, with WOFF2's transformed glyph tables put back. A plain font comes out unchanged.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int fail(const char* what, const char* path) {
    std::fprintf(stderr, "quillon_unpack_font: %s: %s\n", what, path);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillon_unpack_font <font file> <output file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail("cannot read the font", argv[1]);
    const std::vector<unsigned char> packed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || packed.empty()) return fail("cannot read the font", argv[1]);

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return fail("cannot start FreeType for", argv[1]);
    FT_Face face = nullptr;
    std::vector<unsigned char> plain;
    FT_ULong length = 0;
    bool read = FT_New_Memory_Face(library, packed.data(), static_cast<FT_Long>(packed.size()), 0, &face) == 0 &&
                FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) == 0 && length > 0;
    if (read) {
        plain.resize(length);
        read = FT_Load_Sfnt_Table(face, 0, 0, plain.data(), &length) == 0;
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!read) return fail("not a font FreeType can read", argv[1]);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
    out.close();
    if (!out) {
        std::remove(argv[2]);
        return fail("cannot write", argv[2]);
    }
    return 0;
}

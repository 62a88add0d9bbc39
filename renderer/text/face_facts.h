#pragma once

// Private to the text system: what the font database knows of a face before it opens it,
// as FreeType and fontconfig describe it. The program's own faces are described once, as
// the program is built (cmake/describe_fonts.cpp), so that registering them reads none
// of their bytes: a face's pages are read when it is first drawn with.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace quillon::renderer {

enum class FaceSlant : std::uint8_t { Upright, Italic, Oblique };

struct FaceFacts {
    std::vector<std::string> families;  // every language's names, the first one first
    std::string post_script_name;
    std::uint16_t weight = 400;
    std::uint16_t width_class = 5;  // 1 (ultra-condensed) to 9 (ultra-expanded)
    FaceSlant slant = FaceSlant::Upright;
    bool monospaced = false;
    // The face maps the letter m (in a symbol map, at U+F06D too): a text face.
    bool has_letter_m = false;

    bool operator==(const FaceFacts&) const = default;
};

// Fills what a fontconfig pattern (a query of a face, or an entry of the installed-font
// list) carries: families, PostScript name, weight, width, slant and spacing.
void read_pattern(const FcPattern* pattern, FaceFacts& facts);

// The facts of the open face `index` of its file.
FaceFacts describe_face(FT_Face face, unsigned index);

// One face of a font file the program carries, described as the program was built.
struct BuiltFaceFacts {
    std::string_view file;  // the name of the embedded file
    std::size_t size = 0;   // of the file the facts were made from
    std::uint32_t index = 0;
    FaceFacts facts;
};

// Every face of the program's own font files (made as the program is built).
std::span<const BuiltFaceFacts> built_face_facts();

}  // namespace quillon::renderer

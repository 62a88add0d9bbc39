/*
 * Turns what fontconfig and FreeType report about a font face into a FaceFacts. An open face is
 * first queried for a fontconfig pattern, which goes through the same reader as entries of the
 * installed-font list. FreeType then fills in missing names and tells whether the face maps the
 * letter m, which the pattern reader leaves untouched.
 */
#include "renderer/text/face_facts.h"

// After fontconfig.h, which it needs.
#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillon::renderer {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};

// Picks the nearest width and returns its place counted from 1: 80 is 5 from 75 and 7.5 from 87.5,
// so it gives class 3. A tie keeps the narrower class.
std::uint16_t width_class_of_fc_width(double width) {
    static constexpr double kWidths[] = {50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};
    int best = 0;
    for (int i = 1; i < 9; ++i)
        if (std::abs(kWidths[i] - width) < std::abs(kWidths[best] - width)) best = i;
    return static_cast<std::uint16_t>(best + 1);
}

}  // namespace

// A property the pattern lacks leaves its field as it was, so the defaults of a fresh FaceFacts
// survive.
void read_pattern(const FcPattern* pattern, FaceFacts& facts) {
    FcChar8* text = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &text) == FcResultMatch; ++i) {
        std::string name(reinterpret_cast<const char*>(text));
        // Repeated names are dropped while the order is kept, so the first family stays first.
        if (std::find(facts.families.begin(), facts.families.end(), name) == facts.families.end())
            facts.families.push_back(std::move(name));
    }
    if (FcPatternGetString(pattern, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch)
        facts.post_script_name = reinterpret_cast<const char*>(text);
    double number = 0;
    // The scales differ: fontconfig's bold, 200, becomes 700. The clamp also keeps the -1 returned
    // for a negative weight from wrapping in the unsigned field.
    if (FcPatternGetDouble(pattern, FC_WEIGHT, 0, &number) == FcResultMatch)
        facts.weight = static_cast<std::uint16_t>(std::clamp(FcWeightToOpenTypeDouble(number), 1.0, 1000.0));
    if (FcPatternGetDouble(pattern, FC_WIDTH, 0, &number) == FcResultMatch)
        facts.width_class = width_class_of_fc_width(number);
    int integer = 0;
    // Oblique (110) is tested before italic (100), since it would pass the italic test too.
    if (FcPatternGetInteger(pattern, FC_SLANT, 0, &integer) == FcResultMatch)
        facts.slant = integer >= FC_SLANT_OBLIQUE  ? FaceSlant::Oblique
                      : integer >= FC_SLANT_ITALIC ? FaceSlant::Italic
                                                   : FaceSlant::Upright;
    if (FcPatternGetInteger(pattern, FC_SPACING, 0, &integer) == FcResultMatch)
        facts.monospaced = integer == FC_MONO || integer == FC_CHARCELL;
}

FaceFacts describe_face(FT_Face face, unsigned index) {
    FaceFacts facts;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(
        FcFreeTypeQueryFace(face, reinterpret_cast<const FcChar8*>(""), index, nullptr));
    if (pattern) read_pattern(pattern.get(), facts);
    if (facts.families.empty() && face->family_name) facts.families.push_back(face->family_name);
    if (facts.post_script_name.empty())
        if (const char* ps = FT_Get_Postscript_Name(face)) facts.post_script_name = ps;
    // As the face's handle looks letters up: the map FreeType picked, else a symbol map,
    // where the letter also stands at U+F000 + its code.
    FT_CharMap picked = face->charmap;
    if (!picked)
        for (int i = 0; i < face->num_charmaps; ++i)
            if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
                picked = face->charmaps[i];
                break;
            }
    if (picked) {
        FT_CharMap before = face->charmap;
        // FT_Get_Char_Index reads the face's current map, so the picked one has to be selected
        // before the lookup.
        FT_Set_Charmap(face, picked);
        facts.has_letter_m = FT_Get_Char_Index(face, U'm') != 0 ||
                             (picked->encoding == FT_ENCODING_MS_SYMBOL && FT_Get_Char_Index(face, 0xF000 | U'm') != 0);
        // A face that had no map keeps the symbol map selected.
        if (before) FT_Set_Charmap(face, before);
    }
    return facts;
}

}  // namespace quillon::renderer

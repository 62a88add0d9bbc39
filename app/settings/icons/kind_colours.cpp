/*
 * Keeps a fixed table of tile and ink colours per kind slot and maps a few icons to slots of their
 * own. The hex rows are turned into colour objects once, on the first lookup, and later lookups
 * return references into that one table. The slot numbers given out for icons are indexes into the
 * rows, so the two lists have to change together.
 */
#include "app/settings/icons/kind_colours.h"

#include <array>

#include "core/sys/panic.h"

namespace quillon::app::settings::icons {

using fs::Icon;
using uikit::rgb8;

namespace {

// Field order matters twice: the rows below are filled by position, and the dark half comes before
// the light half, each as ink, bottom, top.
struct KindRow {
    std::uint32_t dark_ink, dark_bottom, dark_top, light_ink, light_bottom, light_top;
};

// clang-format off
constexpr std::array<KindRow, kKindSlotCount> kKindRows = {{
    {0x8FC5A3, 0x243029, 0x2C3A31, 0x3E7556, 0xD3E2D8, 0xE3EDE6},  // 0 folder
    {0x9AB3DA, 0x252B35, 0x2C333F, 0x4A6690, 0xD2DCEA, 0xE3E9F2},  // 1 document
    {0x86C7CD, 0x213032, 0x28393B, 0x2F7A82, 0xCBE3E6, 0xDDEEF0},  // 2 image
    {0xC8A2D4, 0x2F2632, 0x382E3B, 0x7A4E86, 0xDED0E2, 0xECE2EE},  // 3 video, notebooks
    {0xE0A0AA, 0x332628, 0x3C2E31, 0x9A4A57, 0xE8D0D4, 0xF2E2E4},  // 4 audio
    {0xE0BF7A, 0x332C20, 0x3D3527, 0x8A6420, 0xE9DBC0, 0xF3EAD8},  // 5 code
    {0xB8AE9C, 0x2C2924, 0x35312B, 0x6E6556, 0xE4DED4, 0xEFEAE2},  // 6 applications and the rest
    {0xE8907F, 0x352623, 0x3F2D2A, 0xB0422F, 0xEDD2CC, 0xF6E4E0},  // 7 PDF
    {0x8FB0E6, 0x242B3A, 0x2B3446, 0x2F5FA3, 0xCFDCEF, 0xE1E9F5},  // 8 word processing, Windows
    {0x9FD08A, 0x273122, 0x2F3C29, 0x3C7D2E, 0xD3E4C7, 0xE4EFDC},  // 9 spreadsheets, Android
    {0xEDA46B, 0x352A22, 0x40322A, 0xB8571C, 0xF0D6C2, 0xF7E7DA},  // 10 presentations
    {0x7CC4E6, 0x1E2F38, 0x253842, 0x1F78A8, 0xC6E1EE, 0xDAEDF5},  // 11 mail
    {0xE6C84E, 0x34301B, 0x3F3A22, 0x8F6D00, 0xEEE0A6, 0xF6EDC8},  // 12 Linux packages
    {0xB6BDC9, 0x26282D, 0x2E3036, 0x4F5560, 0xDBDEE3, 0xE9EBEE},  // 13 Apple packages
    {0xD9A27E, 0x322822, 0x3C3029, 0x8F5A36, 0xE8D3C3, 0xF2E5DB},  // 14 archives, discs
}};
// clang-format on

std::array<std::array<KindColours, kKindSlotCount>, 2> build_kind_colours() {
    // The first index is the look, 1 for dark and 0 for light, the reverse of the order within a
    // row. Slot 7, for example, puts ink 0xE8907F in out[1][7] and 0xB0422F in out[0][7].
    std::array<std::array<KindColours, kKindSlotCount>, 2> out{};
    for (std::size_t i = 0; i < kKindSlotCount; ++i) {
        const KindRow& row = kKindRows[i];
        out[1][i] = {rgb8(row.dark_ink), rgb8(row.dark_bottom), rgb8(row.dark_top)};
        out[0][i] = {rgb8(row.light_ink), rgb8(row.light_bottom), rgb8(row.light_top)};
    }
    return out;
}

// The icons that choose their own slot, whatever their category.
std::optional<std::uint8_t> slot_of_icon(Icon icon) {
    // Each number is a row index of kKindRows, so inserting or moving a row means renumbering
    // here. Icons without a case give nothing, which leaves the choice of slot to the caller.
    switch (icon) {
        case Icon::FilePdf:
            return 7;
        case Icon::FileDoc:
        case Icon::TerminalWindow:
        case Icon::MicrosoftWordLogo:
        case Icon::TreeStructure:
        case Icon::FileWindows:
            return 8;
        case Icon::FileXls:
        case Icon::MicrosoftExcelLogo:
        case Icon::FileAndroid:
            return 9;
        case Icon::FilePpt:
        case Icon::MicrosoftPowerpointLogo:
            return 10;
        case Icon::MicrosoftOutlookLogo:
        case Icon::EnvelopeSimple:
            return 11;
        case Icon::FileLinux:
            return 12;
        case Icon::FileApple:
            return 13;
        case Icon::FileZip:
        case Icon::Disc:
        case Icon::Coffee:
            return 14;
        case Icon::Notebook:
            return 3;
        default:
            return std::nullopt;
    }
}

}  // namespace

const KindColours& kind_colours(std::size_t slot, bool dark) {
    static const auto table = build_kind_colours();
    // The check comes before the indexing because std::array's operator[] has no bounds check of
    // its own. The returned reference stays valid until the program ends, as the table is a
    // function-local static.
    if (slot >= kKindSlotCount) panic("kind slot out of range");
    return table[dark ? 1 : 0][slot];
}

std::optional<std::uint8_t> icon_kind_slot(Icon icon) {
    return slot_of_icon(icon);
}

}  // namespace quillon::app::settings::icons

/*
 * Answers questions about characters, and trims, cuts, maps and folds UTF-8 text, using ICU for
 * the Unicode data. Functions that walk the text themselves go through decode_utf8, whose length
 * moves them on even over ill-formed bytes. The case mapper and the break iterators are kept per
 * thread, while the accent table is built once and shared by all threads. ICU objects that cannot
 * be opened here cause a panic in the case, boundary and normalisation code; failures on a
 * particular text mostly fall back to a plainer result.
 */
#include "core/unicode.h"

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <array>
#include <memory>

#include "core/sys/panic.h"
#include "core/utf8.h"

namespace quillon::unicode {
namespace {

constexpr const char* kRootLocale = "";

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // for ASCII.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::u16string to_utf16(std::string_view text) {
    // UTF-16 never needs more units than UTF-8 has bytes (one to three bytes give one unit, four
    // give two), so the size plus a terminator is enough.
    std::u16string out(text.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string to_utf8(std::u16string_view text) {
    // One UTF-16 unit becomes at most three bytes, and a surrogate pair takes four bytes for its
    // two units, so this buffer cannot be too small.
    std::string out(text.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &err);
    if (U_FAILURE(err)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

using CaseMapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Runs `fn`, ICU's lower or upper mapping, over a repaired copy of the text. If the mapping fails,
// the result is that copy with its case unchanged.
std::string map_case(std::string_view text, CaseMapFn fn) {
    // One mapper per thread: UCaseMap is not safe to share while mapping.
    struct Closer {
        void operator()(UCaseMap* m) const { ucasemap_close(m); }
    };
    thread_local std::unique_ptr<UCaseMap, Closer> mapper = [] {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, Closer> m(ucasemap_open(kRootLocale, 0, &err));
        if (U_FAILURE(err)) panic("cannot open the Unicode case mapper");
        return m;
    }();
    const std::string clean = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
    // Mapping can lengthen text, and the 16 spare bytes cover small growth without a second
    // attempt.
    std::string out(clean.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ICU functions do nothing when handed an error code that already holds a failure, so each
        // attempt needs a new one.
        UErrorCode err = U_ZERO_ERROR;
        const int32_t length = fn(mapper.get(), out.data(), static_cast<int32_t>(out.size()), clean.data(),
                                  static_cast<int32_t>(clean.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU reports the full length needed, so the second attempt fits. Twenty
            // "ΐ" take 40 bytes and get a 56-byte buffer; their upper case needs 120, so the retry
            // has 121.
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(err)) return clean;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return clean;
}

struct TextCloser {
    void operator()(UText* t) const { utext_close(t); }
};
struct BreakCloser {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

// Visits the segments of `text` between the boundaries of the given kind, with each
// segment's rule status. UText reads ill-formed bytes as U+FFFD while its offsets stay
// those of the original bytes, so segments always cover the input exactly.
template <typename Visit>
void for_each_segment(std::string_view text, UBreakIteratorType kind, Visit visit) {
    // With no visit for empty text, graphemes, word_segments and line_breaks all return an empty
    // vector.
    if (text.empty()) return;
    // Opening an iterator loads its rules; each thread keeps one per kind and rebinds it.
    thread_local std::unique_ptr<UBreakIterator, BreakCloser> iterators[3];
    // The iterator is shared by all calls of one kind on this thread, so `visit` must not start
    // another walk of the same kind: that would rebind the iterator in mid-loop.
    auto& bi = iterators[kind == UBRK_CHARACTER ? 0 : kind == UBRK_WORD ? 1 : 2];
    UErrorCode err = U_ZERO_ERROR;
    if (!bi) {
        bi.reset(ubrk_open(kind, kRootLocale, nullptr, 0, &err));
        if (U_FAILURE(err)) panic("cannot open a Unicode break iterator");
    }
    // The UText reads the caller's bytes in place, so `text` must stay alive during the walk. The
    // iterator outlives it, but is bound to new text before it is next used.
    std::unique_ptr<UText, TextCloser> ut(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err));
    ubrk_setUText(bi.get(), ut.get(), &err);
    // One check covers both calls above, because an error from opening the text makes
    // ubrk_setUText do nothing and leaves the error set.
    if (U_FAILURE(err)) panic("cannot set the text of a Unicode break iterator");
    int32_t start = ubrk_first(bi.get());
    // Each boundary ends one segment and starts the next: word boundaries 0, 2, 3, 4 in "ab c"
    // give [0,2), [2,3) and [3,4). The rule status belongs to the boundary last returned, which is
    // the segment's end.
    for (int32_t end = ubrk_next(bi.get()); end != UBRK_DONE; start = end, end = ubrk_next(bi.get()))
        visit(static_cast<std::size_t>(start), static_cast<std::size_t>(end), ubrk_getRuleStatus(bi.get()));
}

}  // namespace

bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedChar c = decode_utf8(text, begin);
        if (!c.valid || !is_white_space(c.code_point)) break;
        begin += c.length;
    }
    return text.substr(begin);
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last character: at most three continuation bytes.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // U+3000 is E3 80 80: the steps back pass both 80 bytes and stop at E3, and decoding there
        // gives length 3, exactly up to `end`.
        const DecodedChar c = decode_utf8(text, start);
        // The length test catches stray continuation bytes. In 20 80 the step back reaches the
        // space, which decodes to one byte and stops short of `end`, so nothing is trimmed.
        if (!c.valid || start + c.length != end || !is_white_space(c.code_point)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_white_space_end(trim_white_space_start(text));
}

// `start` is npos while no field is open. White space closes an open field and any other
// character, ill-formed bytes included, opens one, so runs of blanks and blanks at the ends never
// yield empty fields. For " a  b" the fields are [1,2) and [4,5).
std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = std::string_view::npos;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const DecodedChar c = decode_utf8(text, pos);
        const bool white = c.valid && is_white_space(c.code_point);
        if (white && start != std::string_view::npos) {
            fields.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (!white && start == std::string_view::npos) {
            start = pos;
        }
        pos += c.length;
    }
    // A field that runs to the end of the text has no white space after it to close it.
    if (start != std::string_view::npos) fields.push_back(text.substr(start));
    return fields;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    // Adds up decoded lengths: two characters of "é€x" take 2 + 3 = 5 bytes. A `count` beyond the
    // text's characters returns all of it.
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) end += decode_utf8(text, end).length;
    return text.substr(0, end);
}

std::string to_lower_full(std::string_view text) {
    return map_case(text, ucasemap_utf8ToLower);
}

std::string to_upper_full(std::string_view text) {
    return map_case(text, ucasemap_utf8ToUpper);
}

namespace {

// Below this every folded character comes from a table: Latin, Greek, Cyrillic and the
// other alphabets whose names are common, and Latin Extended Additional (Vietnamese).
constexpr char32_t kFoldTableEnd = 0x2000;

// Decomposes `c` fully and returns its base if that is Latin and everything after it is a
// non-spacing mark; otherwise `c` comes back unchanged. "ǖ" decomposes to u, U+0308, U+0304 and
// gives "u"; "й" has a Cyrillic base and stays.
char32_t strip_accent_slow(char32_t c) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    if (U_FAILURE(err)) panic("cannot open the Unicode NFD normaliser");
    UChar buffer[16];
    const int32_t length = unorm2_getDecomposition(nfd, static_cast<UChar32>(c), buffer, 16, &err);
    // A character without a decomposition, such as "ø", gives a negative length. One too long for
    // the buffer sets an error and also stays as it is.
    if (U_FAILURE(err) || length <= 0) return c;
    UChar32 base = 0;
    int32_t at = 0;
    U16_NEXT(buffer, at, length, base);
    if (uscript_getScript(base, &err) != USCRIPT_LATIN || U_FAILURE(err)) return c;
    while (at < length) {
        UChar32 mark = 0;
        U16_NEXT(buffer, at, length, mark);
        if (u_charType(mark) != U_NON_SPACING_MARK) return c;
    }
    return static_cast<char32_t>(base);
}

// Both arrays are indexed by code point, so a lookup must first check that the character is below
// kFoldTableEnd.
struct FoldTable {
    std::array<char32_t, kFoldTableEnd> cased{};
    std::array<char32_t, kFoldTableEnd> lower{};
};

const FoldTable& fold_table() {
    // Built on first use; C++ makes other threads wait until a function-level static is complete,
    // and afterwards the table is only read.
    static const FoldTable table = [] {
        FoldTable t;
        for (char32_t c = 0; c < kFoldTableEnd; ++c) {
            t.cased[c] = c < 0x80 ? c : strip_accent_slow(c);
            // Lower-casing starts from the stripped character, so "É" is stored as "E" and "e",
            // not "é".
            t.lower[c] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(t.cased[c])));
        }
        return t;
    }();
    return table;
}

bool is_combining_diacritic(char32_t c) {
    return c >= 0x300 && c < 0x370;
}

}  // namespace

char32_t simple_lower(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// Pushes at most one entry per character. Dropped marks leave gaps in the offsets: in "Cafés"
// written with a separate U+0301, "e" has offset 3 and "s" offset 6.
void fold_for_matching(std::string_view text, std::vector<MatchChar>& out) {
    out.clear();
    out.reserve(text.size());
    // Fetched only when a non-ASCII character needs it, so plain ASCII text never triggers
    // building the table.
    const FoldTable* table = nullptr;
    bool after_latin_letter = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            const char32_t lower = byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
            // Offsets are held in 32 bits, which limits exact offsets to texts under 4 GiB.
            out.push_back({byte, lower, static_cast<std::uint32_t>(pos)});
            after_latin_letter = lower >= 'a' && lower <= 'z';
            ++pos;
            continue;
        }
        const DecodedChar d = decode_utf8(text, pos);
        const char32_t c = d.code_point;
        // Skipping a mark leaves after_latin_letter set, so several marks stacked on one letter
        // are all dropped.
        if (after_latin_letter && is_combining_diacritic(c)) {
            pos += d.length;
            continue;
        }
        MatchChar m{c, c, static_cast<std::uint32_t>(pos)};
        if (c < kFoldTableEnd) {
            if (!table) table = &fold_table();
            m.cased = table->cased[c];
            m.lower = table->lower[c];
        } else {
            m.cased = strip_accent_slow(c);
            m.lower = simple_lower(m.cased);
        }
        // A changed character had a Latin base. The second test adds letters below U+0250 with
        // nothing to strip, such as plain "ø". After other characters marks are kept, so Cyrillic
        // "и" followed by U+0306 stays two entries.
        after_latin_letter = m.cased != c || (c < 0x250 && is_alphabetic(c));
        out.push_back(m);
        pos += d.length;
    }
}

std::string nfc(std::string_view text) {
    // ASCII is already in NFC, so it skips both conversions.
    if (is_ascii(text)) return std::string(text);
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err)) panic("cannot open the Unicode NFC normaliser");
    const std::u16string source = to_utf16(text);
    // Composition can still lengthen text: U+FB2C becomes three units in NFC. Three times the
    // source is the worst case in UTF-16.
    std::u16string out(source.size() * 3 + 1, u'\0');
    const int32_t length =
        unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()),
                         reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &err);
    if (U_FAILURE(err)) return lossy_utf8(text);
    out.resize(static_cast<std::size_t>(length));
    return to_utf8(out);
}

bool is_alphabetic(char32_t c) {
    return u_isUAlphabetic(static_cast<UChar32>(c));
}

int char_width(char32_t c) {
    // No wide characters or marks come before U+0300; the soft hyphen is the one format character.
    if (c < 0x300) return c == 0xAD ? 0 : 1;
    if ((c >= 0x200B && c <= 0x200D) || (c >= 0xFE00 && c <= 0xFE0F)) return 0;
    const auto u = static_cast<UChar32>(c);
    // The category must be tested before the East Asian width, because some marks, such as U+3099,
    // are also classed as Wide and would otherwise take two columns.
    switch (u_charType(u)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR:
            return 0;
        default:
            break;
    }
    switch (u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_WIDE:
        case U_EA_FULLWIDTH:
            return 2;
        default:
            return 1;
    }
}

bool has_arabic_script(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar d = decode_utf8(text, i);
        const char32_t c = d.code_point;
        if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
            (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return true;
        i += d.length;
    }
    return false;
}

bool is_numeric(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    for_each_segment(text, UBRK_CHARACTER, [&](std::size_t start, std::size_t end, int32_t) {
        out.push_back(text.substr(start, end - start));
    });
    return out;
}

std::vector<WordSegment> word_segments(std::string_view text) {
    std::vector<WordSegment> out;
    for_each_segment(text, UBRK_WORD, [&](std::size_t start, std::size_t end, int32_t status) {
        // ICU gives spaces and punctuation a status below this limit, and numbers, letters and
        // ideographs one at or above it. "Hi, 7" gives "Hi" and "7" as words, "," and " " as not.
        out.push_back({text.substr(start, end - start), status >= UBRK_WORD_NONE_LIMIT});
    });
    return out;
}

std::vector<LineBreak> line_breaks(std::string_view text) {
    std::vector<LineBreak> out;
    // Only a segment's end matters, since that is where the next line would start: "a b\nc" gives
    // offsets 2, 4 and 5, with 4 mandatory.
    for_each_segment(text, UBRK_LINE, [&](std::size_t, std::size_t end, int32_t status) {
        out.push_back({end, status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
    });
    return out;
}

}  // namespace quillon::unicode

// Bidirectional text and paragraph separators.
#include <unicode/ubidi.h>

namespace quillon::unicode {

bool is_paragraph_separator(char32_t c) {
    return u_charDirection(static_cast<UChar32>(c)) == U_BLOCK_SEPARATOR;
}

std::vector<BidiRun> bidi_visual_runs(std::string_view text) {
    if (text.empty()) return {};
    // ICU works on UTF-16; keep the byte offset of every code unit to map runs back.
    std::u16string units;
    // Holds one entry per UTF-16 unit plus a final one for the end of the text; both halves of a
    // surrogate pair map to the first byte of their character.
    std::vector<std::size_t> byte_of_unit;
    units.reserve(text.size());
    byte_of_unit.reserve(text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
        DecodedChar d = decode_utf8(text, pos);
        char32_t c = d.valid ? d.code_point : kReplacementChar;
        if (c >= 0x10000) {
            // For U+1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its low ten
            // bits 0x200 give 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            byte_of_unit.push_back(pos);
            byte_of_unit.push_back(pos);
        } else {
            units.push_back(static_cast<char16_t>(c));
            byte_of_unit.push_back(pos);
        }
        pos += d.length;
    }
    // A run that reaches the end of the text looks up the index one past the last unit.
    byte_of_unit.push_back(text.size());

    std::vector<BidiRun> runs;
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    // ICU keeps a pointer to these units instead of copying them, so `units` must outlive `bidi`
    // and stay unchanged while runs are read.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &err);
    int32_t count = U_SUCCESS(err) ? ubidi_countRuns(bidi.get(), &err) : 0;
    // If the analysis fails, the whole text is returned as one left-to-right run, so no text is
    // lost.
    if (U_FAILURE(err)) return {{0, text.size(), false}};
    runs.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0;
        int32_t length = 0;
        UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), i, &start, &length);
        // `start` counts in logical order although the runs come in visual order. For "ab" and two
        // Hebrew letters the byte table is 0, 1, 2, 4, 6, giving {0,2} left to right and {2,6}
        // right to left.
        runs.push_back({byte_of_unit[static_cast<std::size_t>(start)],
                        byte_of_unit[static_cast<std::size_t>(start + length)], dir == UBIDI_RTL});
    }
    return runs;
}

}  // namespace quillon::unicode

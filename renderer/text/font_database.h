#pragma once

// Private to the text system: our font database over FreeType and fontconfig. Faces
// come from memory blobs and, once asked for, from fontconfig's list of installed fonts.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "renderer/text/face_facts.h"
#include "renderer/text/text_system.h"

namespace quillon::renderer {

using FaceId = std::uint32_t;

// The bytes of one font file: held in memory (fonts given in memory, unpacked WOFF
// files), or an installed file mapped read-only. A mapped file's pages stay the page
// cache's: a fallback face of a script shown once costs the few pages read, not the
// whole file on the heap (a CJK face is tens of megabytes).
class FontBytes {
public:
    explicit FontBytes(std::vector<std::uint8_t> bytes);
    // The file mapped, or null when it cannot be opened or mapped.
    static std::shared_ptr<const FontBytes> map_file(const std::string& path);
    // Bytes in static memory (fonts carried in the program), read where they are.
    static std::shared_ptr<const FontBytes> borrow(std::span<const std::uint8_t> bytes);
    ~FontBytes();
    FontBytes(const FontBytes&) = delete;
    FontBytes& operator=(const FontBytes&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    FontBytes(const std::uint8_t* data, std::size_t size, bool mapped);

    std::vector<std::uint8_t> held_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};
using FontFile = std::shared_ptr<const FontBytes>;

// Whether the file is a WOFF or WOFF2 one, which FreeType unpacks as it opens it.
bool is_packed_font(const FontBytes& file);
// The sfnt file FreeType makes of the WOFF face `index` of `packed` (its table 0); null
// when the face does not open. `faces`, when given, gets the file's number of faces.
FontFile unpack_font(FT_Library library, const FontBytes& packed, std::uint32_t index, FT_Long* faces = nullptr);

// The bytes of one font file; installed files are mapped on the first handle request.
struct FontSource {
    FontFile bytes;
    std::string path;  // empty for fonts given in memory
};

// One face as the database describes it.
struct FaceInfo {
    FaceId id = 0;
    std::shared_ptr<FontSource> source;
    std::uint32_t index = 0;            // face index within its source
    std::vector<std::string> families;  // every language's names, the first one first
    std::string post_script_name;
    std::uint16_t weight = 400;
    std::uint16_t width_class = 5;  // 1 (ultra-condensed) to 9 (ultra-expanded)
    FontStyle style = FontStyle::Normal;
    bool monospaced = false;
    // Whether the face maps the letter m, when known without opening it (faces given in
    // memory); installed ones are looked at when first asked for.
    std::optional<bool> has_letter_m;
    bool removed = false;

    void describe(const FaceFacts& facts);
    float stretch() const;
};

// A loaded face: FreeType for tables and rasterising, HarfBuzz for shaping (it reads the
// tables where FreeType holds the font's bytes, a WOFF2 font's once FreeType unpacked
// them, and else through FreeType). FreeType faces are not thread-safe, so every
// FreeType call on one goes through `mutex`, HarfBuzz's loads of tables through it too.
// The HarfBuzz font is immutable and takes no lock: call it without holding `mutex`.
// A handle may open its face at its first use, on whichever thread uses it first.
class FontHandle {
public:
    // An open face.
    FontHandle(FT_Face face, FaceId id);
    // Face `index` of `file`, opened with `library` (under `library_mutex`) at the first
    // use: until then none of the file's bytes is read. For files that are known to open.
    FontHandle(FT_Library library, std::mutex& library_mutex, FontFile file, std::uint32_t index, FaceId id);
    ~FontHandle();
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;

    // Opens the face if it is not open yet; false when it cannot be opened.
    bool open();
    // Whether the face has been opened (it is not opened here).
    bool is_open() const { return open_.load(std::memory_order_acquire); }

    FaceId face_id() const { return face_id_; }
    FT_Face ft() { return opened().face_; }
    hb_font_t* hb() { return opened().hb_font_; }
    std::uint32_t units_per_em() { return opened().units_per_em_; }
    bool symbol_cmap() { return opened().symbol_cmap_; }

    // The glyph of `c`, 0 when absent; symbol maps are retried at U+F000 + c.
    std::uint32_t glyph_of(char32_t c);

    std::mutex mutex;
    // The character height (26.6) the face was last set to by FT_Set_Char_Size, or -1 when
    // unknown (a strike was selected since); under `mutex`.
    long char_size = -1;

private:
    void set_up(FT_Face face);
    static hb_blob_t* load_table(hb_face_t* face, hb_tag_t tag, void* user);
    // The open handle; stops the program when the face cannot be opened.
    FontHandle& opened();

    struct Deferred {
        FT_Library library = nullptr;
        std::mutex* library_mutex = nullptr;
        FontFile file;
        std::uint32_t index = 0;
    };
    Deferred deferred_;
    std::once_flag open_once_;
    std::atomic<bool> open_{false};
    FT_Face face_ = nullptr;
    hb_font_t* hb_font_ = nullptr;
    FaceId face_id_;
    std::uint32_t units_per_em_ = 1000;
    bool symbol_cmap_ = false;
};

class FontDatabase {
public:
    FontDatabase();
    ~FontDatabase();
    FontDatabase(const FontDatabase&) = delete;
    FontDatabase& operator=(const FontDatabase&) = delete;

    bool ready() const { return library_ != nullptr; }

    // Registers every face of a font file held in memory; a blob without a valid face adds nothing.
    void add_memory_font(std::vector<std::uint8_t> bytes);
    void add_memory_font(FontFile bytes);
    // Registers the faces of a font file held in memory from facts made beforehand (one
    // for each face, in order), reading none of its bytes: each opens at its first use.
    void add_described_font(FontFile bytes, std::span<const FaceFacts> faces);
    // Registers the installed fonts that fontconfig lists (FONTCONFIG_FILE is honoured).
    void load_system_fonts();

    // Takes a face out of the database: its record is gone, its id is never reused.
    void remove(FaceId id);

    const FaceInfo* face(FaceId id) const;
    const std::vector<FaceInfo>& faces() const { return faces_; }

    // The loaded face, created at most once; null when it cannot be loaded.
    std::shared_ptr<FontHandle> handle(FaceId id);
    // The same handle without opening its face when it opens at its first use; other
    // faces are loaded as by `handle`.
    std::shared_ptr<FontHandle> unopened_handle(FaceId id);

    // The face of `family` (matched exactly, any language) that best fits the
    // attributes by the CSS font-matching rules; cached until the database changes.
    std::optional<FaceId> match(std::string_view family, float weight, FontStyle style, float stretch);

private:
    FT_Library library_ = nullptr;
    // Faces opened at their first use open under shared locks of the text system, on
    // several threads at once; FreeType's library takes one new face at a time.
    std::mutex library_mutex_;
    std::vector<FaceInfo> faces_;
    std::map<FaceId, std::shared_ptr<FontHandle>> handles_;
    struct MatchKey {
        std::string family;
        float weight;
        FontStyle style;
        float stretch;
        auto operator<=>(const MatchKey&) const = default;
    };
    std::map<MatchKey, std::optional<FaceId>> match_cache_;

    void add_face(FaceInfo info);
};

}  // namespace quillon::renderer

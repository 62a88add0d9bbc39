#include "renderer/text/font_database.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include <fmt/format.h>

#include "core/log.h"
#include "core/sys/panic.h"
#include "renderer/text/font_match.h"

namespace quillon::renderer {
namespace {

constexpr std::string_view kLog = "uikit::text";

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

FontBytes::FontBytes(std::vector<std::uint8_t> bytes)
    : held_(std::move(bytes)), data_(held_.data()), size_(held_.size()) {}

FontBytes::FontBytes(const std::uint8_t* data, std::size_t size, bool mapped)
    : data_(data), size_(size), mapped_(mapped) {}

std::shared_ptr<const FontBytes> FontBytes::borrow(std::span<const std::uint8_t> bytes) {
    return std::shared_ptr<const FontBytes>(new FontBytes(bytes.data(), bytes.size(), false));
}

bool is_packed_font(const FontBytes& file) {
    return file.size() >= 4 && (std::memcmp(file.data(), "wOFF", 4) == 0 || std::memcmp(file.data(), "wOF2", 4) == 0);
}

FontFile unpack_font(FT_Library library, const FontBytes& packed, std::uint32_t index, FT_Long* faces) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, packed.data(), static_cast<FT_Long>(packed.size()), static_cast<FT_Long>(index),
                           &face) != 0)
        return nullptr;
    if (faces) *faces = face->num_faces;
    FontFile file;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) == 0 && length > 0) {
        std::vector<std::uint8_t> bytes(length);
        if (FT_Load_Sfnt_Table(face, 0, 0, bytes.data(), &length) == 0)
            file = std::make_shared<const FontBytes>(std::move(bytes));
    }
    FT_Done_Face(face);
    return file;
}

FontBytes::~FontBytes() {
    if (mapped_) munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::shared_ptr<const FontBytes> FontBytes::map_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    void* mapped = MAP_FAILED;
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        mapped = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    return std::shared_ptr<const FontBytes>(
        new FontBytes(static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(info.st_size), true));
}

void FaceInfo::describe(const FaceFacts& facts) {
    families = facts.families;
    post_script_name = facts.post_script_name;
    weight = facts.weight;
    width_class = facts.width_class;
    style = facts.slant == FaceSlant::Oblique  ? FontStyle::Oblique
            : facts.slant == FaceSlant::Italic ? FontStyle::Italic
                                               : FontStyle::Normal;
    monospaced = facts.monospaced;
    has_letter_m = facts.has_letter_m;
}

float FaceInfo::stretch() const {
    return stretch_of_width_class(width_class);
}

// HarfBuzz's reader of a face's tables: FreeType loads each one (WOFF files too) under
// the face's mutex. Shaping itself then takes no lock, and one face can shape lines on
// several threads at once. It reads the face as it is being set up too, so it takes no
// detour through `opened`.
hb_blob_t* FontHandle::load_table(hb_face_t*, hb_tag_t tag, void* user) {
    auto& handle = *static_cast<FontHandle*>(user);
    std::lock_guard guard(handle.mutex);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(handle.face_, tag, 0, nullptr, &length) != 0) return nullptr;
    auto* bytes = static_cast<FT_Byte*>(std::malloc(length ? length : 1));
    if (!bytes) return nullptr;
    if (FT_Load_Sfnt_Table(handle.face_, tag, 0, bytes, &length) != 0) {
        std::free(bytes);
        return nullptr;
    }
    return hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(length), HB_MEMORY_MODE_WRITABLE,
                          bytes, std::free);
}

FontHandle::FontHandle(FT_Face face, FaceId id) : face_id_(id) {
    set_up(face);
}

FontHandle::FontHandle(FT_Library library, std::mutex& library_mutex, FontFile file, std::uint32_t index, FaceId id)
    : deferred_{library, &library_mutex, std::move(file), index}, face_id_(id) {}

bool FontHandle::open() {
    if (!deferred_.library) return face_ != nullptr;
    std::call_once(open_once_, [this] {
        FT_Face face = nullptr;
        {
            std::lock_guard guard(*deferred_.library_mutex);
            if (FT_New_Memory_Face(deferred_.library, deferred_.file->data(),
                                   static_cast<FT_Long>(deferred_.file->size()), static_cast<FT_Long>(deferred_.index),
                                   &face) != 0)
                return;
        }
        set_up(face);
    });
    return face_ != nullptr;
}

FontHandle& FontHandle::opened() {
    // Such faces were opened once already, as the program was built or when they were
    // added: failing now means the process is out of memory.
    if (!open()) panic(fmt::format("the font face {} could not be opened", face_id_));
    return *this;
}

void FontHandle::set_up(FT_Face face) {
    face_ = face;
    units_per_em_ = face->units_per_EM ? face->units_per_EM : 1000;
    if (face->charmap == nullptr) {
        // Symbol fonts carry only a (3, 0) map, which FreeType does not pick by itself.
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
                FT_Set_Charmap(face, face->charmaps[i]);
                break;
            }
        }
    }
    symbol_cmap_ = face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
    hb_face_t* hb_face = nullptr;
    if (face->stream && face->stream->base && face->stream->size > 0) {
        // A face whose bytes FreeType holds in memory (a font given in memory or a mapped
        // file, a WOFF one once FreeType unpacked it): HarfBuzz reads its tables where they
        // are, with no copy and no lock. They live as long as the FreeType face, which
        // outlives the HarfBuzz font.
        hb_blob_t* blob =
            hb_blob_create(reinterpret_cast<const char*>(face->stream->base), static_cast<unsigned>(face->stream->size),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face = hb_face_create(blob, static_cast<unsigned>(face->face_index & 0xFFFF));
        hb_blob_destroy(blob);
        // Bytes in which HarfBuzz finds no face at that index (FreeType may read a font
        // laid out in a way HarfBuzz does not): its tables come through FreeType instead.
        if (hb_face_get_glyph_count(hb_face) == 0) {
            hb_face_destroy(hb_face);
            hb_face = nullptr;
        }
    }
    if (!hb_face) {
        hb_face = hb_face_create_for_tables(load_table, this, nullptr);
        hb_face_set_index(hb_face, static_cast<unsigned>(face->face_index));
    }
    hb_face_set_upem(hb_face, face->units_per_EM);
    hb_font_ = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    // Positions in design units; shaping scales them to the requested size.
    hb_font_set_scale(hb_font_, static_cast<int>(units_per_em_), static_cast<int>(units_per_em_));
    hb_font_make_immutable(hb_font_);
    open_.store(true, std::memory_order_release);
}

FontHandle::~FontHandle() {
    if (!face_) return;
    hb_font_destroy(hb_font_);
    if (deferred_.library) {
        std::lock_guard guard(*deferred_.library_mutex);
        FT_Done_Face(face_);
    } else {
        FT_Done_Face(face_);
    }
}

std::uint32_t FontHandle::glyph_of(char32_t c) {
    opened();
    std::lock_guard guard(mutex);
    FT_UInt g = FT_Get_Char_Index(face_, c);
    if (g == 0 && c <= 0xFF && symbol_cmap_) g = FT_Get_Char_Index(face_, c | 0xF000);
    return g;
}

FontDatabase::FontDatabase() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

FontDatabase::~FontDatabase() {
    handles_.clear();
    if (library_) FT_Done_FreeType(library_);
}

void FontDatabase::add_face(FaceInfo info) {
    info.id = static_cast<FaceId>(faces_.size());
    faces_.push_back(std::move(info));
    match_cache_.clear();
}

void FontDatabase::add_memory_font(std::vector<std::uint8_t> held) {
    if (held.empty()) return;
    add_memory_font(std::make_shared<const FontBytes>(std::move(held)));
}

void FontDatabase::add_memory_font(FontFile bytes) {
    if (!library_ || !bytes || bytes->empty()) return;
    std::lock_guard guard(library_mutex_);
    // A face opened on a WOFF file holds the font FreeType unpacked from it, and each glyph
    // helper would unpack another copy. A file of one face is unpacked once here instead:
    // the faces of the database and of the helpers all read that copy. (Opening a WOFF2
    // file unpacks all of it, so its first face is opened once and tells how many there are.)
    if (is_packed_font(*bytes)) {
        FT_Long faces = 0;
        if (FontFile plain = unpack_font(library_, *bytes, 0, &faces); plain && faces == 1) bytes = std::move(plain);
    }
    auto source = std::make_shared<FontSource>(FontSource{bytes, {}});
    FT_Long count = 1;
    for (FT_Long index = 0; index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library_, bytes->data(), static_cast<FT_Long>(bytes->size()), index, &face) != 0) return;
        count = face->num_faces;
        FaceInfo info;
        info.source = source;
        info.index = static_cast<std::uint32_t>(index);
        info.describe(describe_face(face, static_cast<unsigned>(index)));
        FaceId id = static_cast<FaceId>(faces_.size());
        add_face(std::move(info));
        // The face is open already: keep it as the face's handle.
        handles_[id] = std::make_shared<FontHandle>(face, id);
    }
}

void FontDatabase::add_described_font(FontFile bytes, std::span<const FaceFacts> faces) {
    if (!library_ || !bytes || bytes->empty()) return;
    auto source = std::make_shared<FontSource>(FontSource{bytes, {}});
    for (std::size_t index = 0; index < faces.size(); ++index) {
        FaceInfo info;
        info.source = source;
        info.index = static_cast<std::uint32_t>(index);
        info.describe(faces[index]);
        FaceId id = static_cast<FaceId>(faces_.size());
        add_face(std::move(info));
        handles_[id] =
            std::make_shared<FontHandle>(library_, library_mutex_, bytes, static_cast<std::uint32_t>(index), id);
    }
}

void FontDatabase::load_system_fonts() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        QLOG_WARN(kLog, "fontconfig could not load its configuration; no installed fonts");
        return;
    }
    PatternPtr query(FcPatternCreate());
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_WIDTH,
                                            FC_SLANT, FC_SPACING, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(config, query.get(), objects);
    FcObjectSetDestroy(objects);

    std::vector<std::tuple<std::string, int, FaceInfo>> found;
    for (int i = 0; set && i < set->nfont; ++i) {
        const FcPattern* pattern = set->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
        // Named instances of variable fonts share the default instance's outlines.
        if (index < 0 || (index >> 16) != 0) continue;
        FcChar8* format = nullptr;
        if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(format)) != "TrueType" &&
            std::string_view(reinterpret_cast<const char*>(format)) != "CFF")
            continue;  // bitmap-only formats (PCF, BDF) have no OpenType tables to shape with
        FaceInfo info;
        FaceFacts facts;
        read_pattern(pattern, facts);
        info.describe(facts);
        info.has_letter_m.reset();  // the list does not tell
        info.index = static_cast<std::uint32_t>(index);
        found.emplace_back(reinterpret_cast<const char*>(file), index, std::move(info));
    }
    if (set) FcFontSetDestroy(set);
    FcConfigDestroy(config);

    // fontconfig's order depends on its caches; sort so that face order is reproducible.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::shared_ptr<FontSource> source;
    for (auto& [path, index, info] : found) {
        if (!source || source->path != path) source = std::make_shared<FontSource>(FontSource{nullptr, path});
        info.source = source;
        add_face(std::move(info));
    }
}

void FontDatabase::remove(FaceId id) {
    if (id >= faces_.size()) return;
    faces_[id].removed = true;
    faces_[id].families.clear();  // scans by family pass it by from now on
    match_cache_.clear();
}

const FaceInfo* FontDatabase::face(FaceId id) const {
    return id < faces_.size() && !faces_[id].removed ? &faces_[id] : nullptr;
}

std::shared_ptr<FontHandle> FontDatabase::unopened_handle(FaceId id) {
    if (auto it = handles_.find(id); it != handles_.end()) return it->second;
    return handle(id);
}

std::shared_ptr<FontHandle> FontDatabase::handle(FaceId id) {
    if (auto it = handles_.find(id); it != handles_.end()) return it->second->open() ? it->second : nullptr;
    if (!library_ || id >= faces_.size()) return nullptr;
    FaceInfo& info = faces_[id];
    if (!info.source->bytes) {
        info.source->bytes = FontBytes::map_file(info.source->path);
        if (!info.source->bytes) {
            QLOG_WARN(kLog, "cannot map font file {}", info.source->path);
            return nullptr;
        }
    }
    const auto& bytes = *info.source->bytes;
    FT_Face face = nullptr;
    {
        std::lock_guard guard(library_mutex_);
        if (FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()),
                               static_cast<FT_Long>(info.index), &face) != 0)
            return nullptr;
    }
    auto handle = std::make_shared<FontHandle>(face, id);
    handles_[id] = handle;
    return handle;
}

std::optional<FaceId> FontDatabase::match(std::string_view family, float weight, FontStyle style, float stretch) {
    MatchKey key{std::string(family), weight, style, stretch};
    if (auto it = match_cache_.find(key); it != match_cache_.end()) return it->second;
    std::vector<FaceId> ids;
    std::vector<FontMatchProperties> props;
    for (const FaceInfo& f : faces_) {
        if (std::find(f.families.begin(), f.families.end(), family) == f.families.end()) continue;
        ids.push_back(f.id);
        // Relative to the wanted width, so that matching's "normal" is the request's.
        props.push_back({static_cast<float>(f.weight), f.stretch() / (stretch > 0 ? stretch : 1.0f), f.style});
    }
    std::optional<FaceId> result;
    if (!ids.empty()) result = ids[choose_font_match(props, weight, style)];
    match_cache_.emplace(std::move(key), result);
    return result;
}

}  // namespace quillon::renderer

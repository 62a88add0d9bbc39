#include "tools/audio_tags.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <typeinfo>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "core/sys/system_error.h"
#include "core/sys/unique_fd.h"

namespace quillon::tools {

namespace {

struct AudioKey {
    InfoField field;
    const char* key;  // the tag library's name of the item
};

// The text fields, in the order in which edits are made.
constexpr std::array<AudioKey, 6> kTextKeys{{
    {InfoField::title, "TITLE"},
    {InfoField::artist, "ARTIST"},
    {InfoField::album, "ALBUM"},
    {InfoField::genre, "GENRE"},
    {InfoField::album_artist, "ALBUMARTIST"},
    {InfoField::year, "DATE"},
}};
constexpr const char* kTrackKey = "TRACKNUMBER";

std::string text_of(const TagLib::String& value) {
    return value.to8Bit(true);
}

// The system's reason when the file cannot be opened with `flags`.
std::optional<std::string> open_failure(const std::filesystem::path& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY));
    if (!fd) return SystemError::last_os_error().text;
    return std::nullopt;
}

// The object as the tag library's class T when it is exactly of that class, else null.
// TagLib loads on its first call (cmake/LazyLibrary.cmake), so its classes' typeinfo is
// not there when the program is linked, as dynamic_cast would need: the object's own type
// name, read through its vtable, is compared instead. The files FileRef makes and the tags
// they hold are each of one concrete class, none derived from another of these.
template <typename T, typename Base>
T* exactly(Base* object, const char* type_name) {
    if (object == nullptr || std::strcmp(typeid(*object).name(), type_name) != 0) return nullptr;
    return static_cast<T*>(object);
}

// The tag of the file's primary kind, made when the file has none.
TagLib::Tag* primary_tag(TagLib::FileRef& ref) {
    TagLib::File* file = ref.file();
    if (auto* mpeg = exactly<TagLib::MPEG::File>(file, "N6TagLib4MPEG4FileE")) return mpeg->ID3v2Tag(true);
    if (auto* wav = exactly<TagLib::RIFF::WAV::File>(file, "N6TagLib4RIFF3WAV4FileE")) return wav->ID3v2Tag();
    if (auto* aiff = exactly<TagLib::RIFF::AIFF::File>(file, "N6TagLib4RIFF4AIFF4FileE")) return aiff->tag();
    if (auto* mp4 = exactly<TagLib::MP4::File>(file, "N6TagLib3MP44FileE")) return mp4->tag();
    if (auto* flac = exactly<TagLib::FLAC::File>(file, "N6TagLib4FLAC4FileE")) return flac->xiphComment(true);
    if (auto* ape = exactly<TagLib::APE::File>(file, "N6TagLib3APE4FileE")) return ape->APETag(true);
    if (auto* mpc = exactly<TagLib::MPC::File>(file, "N6TagLib3MPC4FileE")) return mpc->APETag(true);
    if (auto* wavpack = exactly<TagLib::WavPack::File>(file, "N6TagLib7WavPack4FileE")) return wavpack->APETag(true);
    // Ogg files (Vorbis comments) and ASF files have one tag of their own.
    return file->tag();
}

// The items of `tag` and their replacement, through the tag's own type: the general tag
// knows only a few keys.
template <typename Body>
auto with_tag_type(TagLib::Tag* tag, Body body) {
    if (auto* id3v2 = exactly<TagLib::ID3v2::Tag>(tag, "N6TagLib5ID3v23TagE")) return body(*id3v2);
    if (auto* xiph = exactly<TagLib::Ogg::XiphComment>(tag, "N6TagLib3Ogg11XiphCommentE")) return body(*xiph);
    if (auto* ape = exactly<TagLib::APE::Tag>(tag, "N6TagLib3APE3TagE")) return body(*ape);
    if (auto* mp4 = exactly<TagLib::MP4::Tag>(tag, "N6TagLib3MP43TagE")) return body(*mp4);
    if (auto* asf = exactly<TagLib::ASF::Tag>(tag, "N6TagLib3ASF3TagE")) return body(*asf);
    return body(*tag);
}

bool save(TagLib::FileRef& ref, bool id3v23) {
    TagLib::File* file = ref.file();
    const auto version = id3v23 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    if (auto* mpeg = exactly<TagLib::MPEG::File>(file, "N6TagLib4MPEG4FileE"))
        return mpeg->save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
    if (auto* wav = exactly<TagLib::RIFF::WAV::File>(file, "N6TagLib4RIFF3WAV4FileE"))
        return wav->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, version);
    if (auto* aiff = exactly<TagLib::RIFF::AIFF::File>(file, "N6TagLib4RIFF4AIFF4FileE")) return aiff->save(version);
    return file->save();
}

}  // namespace

std::optional<std::uint32_t> parse_track_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::expected<FileInfo, ToolError> read_audio_tags(const std::filesystem::path& path) {
    if (auto failure = open_failure(path, O_RDONLY)) return std::unexpected(ToolError::failed(std::move(*failure)));
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull() || !ref.file()->isValid())
        return std::unexpected(ToolError::failed(std::string(kTagsUnreadableText)));
    // The file's first tag, which is its primary one whenever it has that.
    const TagLib::PropertyMap items = ref.file()->properties();
    FileInfo info;
    const auto first = [&](const char* key) -> std::optional<std::string> {
        const auto it = items.find(key);
        if (it == items.end() || it->second.isEmpty()) return std::nullopt;
        return text_of(it->second.front());
    };
    for (const auto& key : kTextKeys) {
        if (key.field == InfoField::year) continue;
        if (auto text = first(key.key)) info.fields.emplace(key.field, std::move(*text));
    }
    if (auto text = first(kTrackKey))
        if (const auto number = parse_track_number(*text))
            info.fields.emplace(InfoField::track, std::to_string(*number));
    if (auto date = first("DATE"))
        info.fields.emplace(InfoField::year, std::move(*date));
    else if (const TagLib::Tag* tag = ref.tag(); tag != nullptr && tag->year() != 0)
        info.fields.emplace(InfoField::year, std::to_string(tag->year()));
    return info;
}

std::expected<void, std::string> write_audio_tags(const std::filesystem::path& path,
                                                  const std::map<InfoField, std::string>& edits) {
    if (auto failure = open_failure(path, O_RDWR)) return std::unexpected(std::move(*failure));
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull() || !ref.file()->isValid()) return std::unexpected(std::string(kTagsUnreadableText));
    if (ref.file()->readOnly()) return std::unexpected(std::string(kTagsUnsavedText));
    TagLib::Tag* tag = primary_tag(ref);
    if (tag == nullptr) return std::unexpected(std::string(kTagsUnreadableText));

    TagLib::PropertyMap items = with_tag_type(tag, [](auto& typed) { return typed.properties(); });
    for (const auto& key : kTextKeys) {
        const auto it = edits.find(key.field);
        if (it == edits.end()) continue;
        items.erase(key.key);
        if (!it->second.empty())
            items.insert(key.key, TagLib::StringList(TagLib::String(it->second, TagLib::String::UTF8)));
    }
    if (const auto it = edits.find(InfoField::track); it != edits.end()) {
        items.erase(kTrackKey);
        if (!it->second.empty()) {
            const auto number = parse_track_number(it->second);
            if (!number) return std::unexpected(std::string(kTrackNotNumberText));
            items.insert(kTrackKey, TagLib::StringList(TagLib::String(std::to_string(*number))));
        }
    }
    with_tag_type(tag, [&](auto& typed) { return typed.setProperties(items); });

    // A file whose ID3v2 tag is version 2.3 keeps that version.
    std::array<char, 4> head{};
    bool id3v23 = false;
    {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd) return std::unexpected(std::string(kAudioWriteFailedText));
        ssize_t got;
        do got = ::pread(fd.get(), head.data(), head.size(), 0);
        while (got < 0 && errno == EINTR);
        if (got < 0) return std::unexpected(std::string(kAudioWriteFailedText));
        id3v23 = got == 4 && head[0] == 'I' && head[1] == 'D' && head[2] == '3' && head[3] == 3;
    }
    if (!save(ref, id3v23)) return std::unexpected(std::string(kTagsUnsavedText));
    return {};
}

}  // namespace quillon::tools

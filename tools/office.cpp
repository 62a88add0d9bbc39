/*
 * Reads and edits the core properties inside an office document, which is a zip package. Reading
 * walks the part's XML events and collects the text of four known elements. Writing passes the
 * same kind of events through to a new string, swapping the edited contents, and then builds a
 * whole new package in memory from the old one's members. A package without the part gets one from
 * the template, together with the relationship and the content type that announce it. The file is
 * truncated only after the old archive has been read for the last time.
 */
#include "tools/office.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "archive/zip.h"
#include "archive/zip_write.h"
#include "core/sys/unique_fd.h"
#include "core/utf8.h"
#include "tools/xml_events.h"

namespace quillon::tools {

namespace {

constexpr std::string_view kCoreRoot = "cp:coreProperties";

// The elements that carry office fields, in the order of an edit list.
struct CoreElement {
    std::string_view name;
    InfoField field;
};
// Names are matched with their prefix, exactly as written in the part. The order here is also the
// order in which rewrite_core_xml adds elements that the part lacks.
constexpr std::array<CoreElement, 4> kCoreElements{{
    {"dc:title", InfoField::title},
    {"dc:creator", InfoField::creator},
    {"dc:subject", InfoField::subject},
    {"cp:keywords", InfoField::keywords},
}};

std::optional<InfoField> field_of_element(std::string_view name) {
    for (const auto& element : kCoreElements)
        if (element.name == name) return element.field;
    return std::nullopt;
}

// Gives the first member whose name matches exactly, case included.
std::optional<std::size_t> find_member(const archive::ZipArchive& zip, std::string_view name) {
    for (std::size_t i = 0; i < zip.size(); ++i)
        if (zip.member(i).name == name) return i;
    return std::nullopt;
}

// The member's decoded bytes, or the archive library's text.
std::expected<std::string, std::string> read_member(archive::ZipArchive& zip, std::size_t index) {
    auto reader = zip.open_member(index, std::nullopt);
    if (!reader) return std::unexpected(reader.error().text());
    std::string out;
    std::vector<char> buffer(64 * 1024);
    while (true) {
        auto got = (*reader)->read(buffer.data(), buffer.size());
        if (!got) return std::unexpected(got.error().text);
        if (*got == 0) return out;
        out.append(buffer.data(), *got);
    }
}

// The descriptor's ownership passes to the archive, which reads members through it later; the file
// must therefore keep its content while the archive is in use.
std::expected<archive::ZipArchive, ToolError> open_package(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(ToolError::from_io(SystemError::last_os_error()));
    auto zip = archive::ZipArchive::open(std::move(fd));
    if (!zip) return std::unexpected(ToolError::failed(zip.error().text()));
    return std::move(*zip);
}

// O_TRUNC empties the file at the open, so the caller must hold the complete new content
// beforehand. A short write is continued from the first byte not yet written.
std::expected<void, SystemError> replace_content(const std::filesystem::path& path, std::string_view bytes) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd.get(), bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    // release() takes the descriptor out of the guard so that it is closed once, and the result is
    // checked because some file systems report a failed write only at close. EINTR is passed over:
    // on Linux the descriptor is already gone by then, and a second close could hit another
    // file's.
    if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(SystemError::last_os_error());
    return {};
}

}  // namespace

// Missing, unreadable and non-UTF-8 members look the same to the caller. write_core_xml uses
// read_member for the core part instead, since there a damaged part must stop the work and a
// missing one must not.
std::optional<std::string> read_zip_text(archive::ZipArchive& archive, std::string_view name) {
    const auto index = find_member(archive, name);
    if (!index) return std::nullopt;
    auto text = read_member(archive, *index);
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

std::expected<std::map<InfoField, std::string>, ToolError> read_core_properties(const std::filesystem::path& path) {
    auto zip = open_package(path);
    if (!zip) return std::unexpected(std::move(zip.error()));
    std::map<InfoField, std::string> fields;
    const auto core = read_zip_text(*zip, kCorePropertiesPart);
    if (!core) return fields;

    XmlReader reader(*core);
    // The field whose element is open, if any. A start tag of another name clears it, as does any
    // end tag, so text between elements is not collected.
    std::optional<InfoField> current;
    XmlEvent event;
    while (true) {
        auto more = reader.next(event);
        if (!more) return std::unexpected(ToolError::failed(std::move(more.error())));
        if (!*more) return fields;
        switch (event.kind) {
            case XmlEventKind::StartTag:
                current = field_of_element(event.name);
                break;
            case XmlEventKind::EndTag:
                current.reset();
                break;
            case XmlEventKind::Text:
                // Appended, not assigned, because a reference splits the text into several events:
                // "R&amp;D" arrives as "R", the reference and "D", and becomes "R&D". An element
                // without text leaves no entry in the map.
                if (current) fields[*current] += event.raw;
                break;
            case XmlEventKind::Reference:
                if (current) fields[*current] += resolve_xml_reference(event.name);
                break;
            default:
                break;
        }
    }
}

// Copies the part event by event in raw form, so that declarations, unknown elements and spacing
// come out as they were, and departs from that only at edited elements. Those found are noted in
// `written`; those not found are added just before the root closes. An edit with empty text leaves
// an empty element rather than removing it.
std::expected<std::string, std::string> rewrite_core_xml(std::string_view core,
                                                         const std::map<InfoField, std::string>& edits) {
    struct Edit {
        std::string_view element;
        InfoField field;
        std::string text;
    };
    std::vector<Edit> list;
    // Walking the table instead of the map leaves out fields that are not office fields and fixes
    // the order. The text is escaped here once, for both places that write it.
    for (const auto& element : kCoreElements)
        if (const auto it = edits.find(element.field); it != edits.end())
            list.push_back({element.name, element.field, escape_xml(it->second)});
    const auto edit_of = [&](std::string_view name) -> const Edit* {
        for (const auto& edit : list)
            if (edit.element == name) return &edit;
        return nullptr;
    };

    std::string out;
    out.reserve(core.size() + 256);
    std::vector<InfoField> written;
    // Name of the edited element whose old content is being dropped; none while content is copied.
    std::optional<std::string_view> skipped;
    const auto write_element = [&](const Edit& edit) {
        out += '<';
        out += edit.element;
        out += '>';
        out += edit.text;
        out += "</";
        out += edit.element;
        out += '>';
    };
    XmlReader reader(core);
    XmlEvent event;
    while (true) {
        auto more = reader.next(event);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return out;
        switch (event.kind) {
            case XmlEventKind::StartTag:
                if (const Edit* edit = edit_of(event.name)) {
                    written.push_back(edit->field);
                    // The start tag is kept raw, attributes included, and the new text follows at
                    // once. For the title "A & B", "<dc:title>Old</dc:title>" becomes "<dc:title>A
                    // &amp;amp; B</dc:title>": "Old" is dropped below and the end tag is copied as
                    // usual.
                    out += event.raw;
                    out += edit->text;
                    skipped = event.name;
                } else {
                    out += event.raw;
                }
                break;
            case XmlEventKind::EmptyElement:
                if (const Edit* edit = edit_of(event.name)) {
                    written.push_back(edit->field);
                    // An empty element has no room for text, so "<dc:title/>" is replaced by a
                    // start tag, the text and an end tag.
                    write_element(*edit);
                } else {
                    out += event.raw;
                }
                break;
            case XmlEventKind::EndTag:
                if (skipped && *skipped == event.name) skipped.reset();
                // The missing elements must go out before the root's own end tag, or they would
                // stand outside it. With the template, which has an empty root, every office edit
                // is written here.
                if (event.name == kCoreRoot)
                    for (const auto& edit : list)
                        if (std::find(written.begin(), written.end(), edit.field) == written.end()) write_element(edit);
                out += event.raw;
                break;
            case XmlEventKind::Text:
            case XmlEventKind::CData:
            case XmlEventKind::Reference:
                if (!skipped) out += event.raw;
                break;
            default:
                out += event.raw;
                break;
        }
    }
}

std::string add_core_relationship(std::string_view rels) {
    std::string text(rels);
    if (text.find(kCoreRelationshipType) != std::string::npos) return text;
    const std::size_t close = text.find("</Relationships>");
    if (close == std::string::npos) return text;
    // Takes the first number not in use, as relationship ids must be unique within the part. The
    // closing quote belongs to the search, so "rIdQuillon10" does not count as 1; with 1 taken,
    // the new id is "rIdQuillon2".
    unsigned n = 1;
    while (text.find("Id=\"rIdQuillon" + std::to_string(n) + "\"") != std::string::npos) ++n;
    const std::string element = "<Relationship Id=\"rIdQuillon" + std::to_string(n) + "\" Type=\"" +
                                std::string(kCoreRelationshipType) + "\" Target=\"" + std::string(kCorePropertiesPart) +
                                "\"/>";
    text.insert(close, element);
    return text;
}

std::string add_core_content_type(std::string_view types) {
    std::string text(types);
    if (text.find("/docProps/core.xml") != std::string::npos) return text;
    const std::size_t close = text.find("</Types>");
    if (close == std::string::npos) return text;
    // Part names in the content types start with a slash, unlike the member name in the zip and
    // the relationship's target.
    text.insert(close,
                "<Override PartName=\"/docProps/core.xml\" "
                "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>");
    return text;
}

std::expected<void, ToolError> write_core_xml(const std::filesystem::path& path,
                                              const std::map<InfoField, std::string>& edits) {
    auto zip = open_package(path);
    if (!zip) return std::unexpected(std::move(zip.error()));

    const auto core_index = find_member(*zip, kCorePropertiesPart);
    std::string core;
    if (core_index) {
        auto text = read_member(*zip, *core_index);
        if (!text) return std::unexpected(ToolError::failed(std::move(text.error())));
        // A part that is no text cannot be rewritten, and a second one by its name
        // cannot be added beside it.
        if (!is_valid_utf8(*text)) return std::unexpected(ToolError::failed("docProps/core.xml is not UTF-8 text"));
        core = std::move(*text);
    } else {
        core = kCorePropertiesTemplate;
    }
    // The XML is rewritten before the new package is begun, so a malformed part fails here with
    // the file untouched.
    auto rewritten = rewrite_core_xml(core, edits);
    if (!rewritten) return std::unexpected(ToolError::failed(std::move(rewritten.error())));

    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    archive::ZipBuilder package;
    const auto add = [&](std::string_view name, std::string_view text) -> std::expected<void, ToolError> {
        if (auto added = package.add_deflated(name, text, now); !added)
            return std::unexpected(ToolError::failed(added.error().subject));
        return {};
    };
    // Members keep their order, and those without a patch go through copy_stored. The
    // relationships and content types are touched only when the core part is new; an existing part
    // is replaced at its own place.
    for (std::size_t i = 0; i < zip->size(); ++i) {
        const std::string& name = zip->member(i).name;
        std::optional<std::string> patched;
        if (!core_index && name == kPackageRelationshipsPart) {
            // When the text cannot be read, `patched` stays empty and the member is copied as it
            // is.
            if (auto text = read_zip_text(*zip, name)) patched = add_core_relationship(*text);
        } else if (!core_index && name == kContentTypesPart) {
            if (auto text = read_zip_text(*zip, name)) patched = add_core_content_type(*text);
        } else if (core_index && name == kCorePropertiesPart) {
            patched = *rewritten;
        }
        if (patched) {
            if (auto added = add(name, *patched); !added) return added;
        } else if (auto copied = package.copy_stored(*zip, i, now); !copied) {
            return std::unexpected(ToolError::failed(copied.error().text()));
        }
    }
    if (!core_index)
        if (auto added = add(kCorePropertiesPart, *rewritten); !added) return added;

    // The loop above still read members from the file at `path`, so the package has to be finished
    // before replace_content truncates that file.
    const std::string bytes = package.finish();
    if (auto replaced = replace_content(path, bytes); !replaced)
        return std::unexpected(ToolError::from_io(std::move(replaced.error())));
    return {};
}

}  // namespace quillon::tools

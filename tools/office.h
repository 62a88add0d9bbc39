#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/info.h"
#include "tools/tool_error.h"

namespace quillon::archive {
class ZipArchive;
}

// The core properties of office documents (docx, xlsx, pptx): the package's part
// "docProps/core.xml", read for its title, author, subject and keywords, and rewritten
// with only the edited elements changed and every other byte of the package kept.
namespace quillon::tools {

inline constexpr std::string_view kCorePropertiesPart = "docProps/core.xml";
inline constexpr std::string_view kPackageRelationshipsPart = "_rels/.rels";
inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

// The relationship type that points a package at its core properties.
inline constexpr std::string_view kCoreRelationshipType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// The part a package without one gets: the declaration, a line feed and an empty root.
inline constexpr std::string_view kCorePropertiesTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties"
    " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:dcterms=\"http://purl.org/dc/terms/\""
    " xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "</cp:coreProperties>";

// The title, creator, subject and keywords of the document at `path`; an empty map when
// the package has no readable core properties part.
std::expected<std::map<InfoField, std::string>, ToolError> read_core_properties(const std::filesystem::path& path);

// Rewrites the file at `path` so that its core properties carry the office fields of
// `edits` (title, creator, subject, keywords; others are ignored). Nothing is written to
// the file unless the whole new package was built.
std::expected<void, ToolError> write_core_xml(const std::filesystem::path& path,
                                              const std::map<InfoField, std::string>& edits);

// The decompressed content of the member `name` as UTF-8 text; none when it is missing,
// cannot be read or is not UTF-8.
std::optional<std::string> read_zip_text(archive::ZipArchive& archive, std::string_view name);

// The package relationships with the core properties relationship added, or unchanged
// when they already hold one or have no closing "</Relationships>".
std::string add_core_relationship(std::string_view rels);

// The content types with the core properties override added, or unchanged when they
// already mention the part or have no closing "</Types>".
std::string add_core_content_type(std::string_view types);

// The core properties part `core` with the office fields of `edits` written into it, or
// the XML reader's error text.
std::expected<std::string, std::string> rewrite_core_xml(std::string_view core,
                                                         const std::map<InfoField, std::string>& edits);

}  // namespace quillon::tools

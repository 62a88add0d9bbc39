#pragma once

// Files for the info tests: office packages written by the test, and the texts and stored
// bytes of their members read back with the archive reader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/tests/zip_test_support.h"
#include "archive/zip.h"
#include "fs/tests/support/fs_test_support.h"
#include "tools/info.h"
#include "tools/office.h"

namespace quillon::tools {
inline void PrintTo(const ToolError& error, std::ostream* out) { *out << '"' << error.text() << '"'; }
}  // namespace quillon::tools

namespace quillon::tools::testing {

inline constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
inline constexpr std::string_view kRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

// A core properties part whose root holds `body`.
inline std::string core_part(std::string_view body) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
               "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
               "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "xmlns:dcterms=\"http://purl.org/dc/terms/\">") +
           std::string(body) + "</cp:coreProperties>";
}

// A package with content types, relationships, a document and, when given, `core`.
inline std::string office_package(std::optional<std::string_view> core, std::string_view rels = kRelationships,
                                  std::string_view types = kContentTypes) {
    using archive::testing::zip_file;
    std::vector<archive::testing::ZipSpec> members{
        zip_file("[Content_Types].xml", types),
        zip_file("_rels/.rels", rels),
        zip_file("word/document.xml", "<w:document>some words</w:document>"),
    };
    if (core) members.push_back(zip_file("docProps/core.xml", *core));
    members.push_back(zip_file("word/media/stored.bin", "raw bytes", archive::zip::kMethodStored));
    return archive::testing::build_zip(members);
}

struct StoredMember {
    std::string name;
    std::string stored;  // the data as it lies in the archive
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::string text;  // decoded
    bool operator==(const StoredMember&) const = default;
};

// Every member of the package at `path`, in order.
inline std::vector<StoredMember> members_of(const std::filesystem::path& path) {
    auto zip = archive::ZipArchive::open(path);
    EXPECT_TRUE(zip.has_value()) << path;
    std::vector<StoredMember> out;
    if (!zip) return out;
    for (std::size_t i = 0; i < zip->size(); ++i) {
        const auto& m = zip->member(i);
        auto stored = zip->read_stored(i);
        EXPECT_TRUE(stored.has_value()) << m.name;
        out.push_back({m.name, stored.value_or(""), m.method, m.crc32, m.dos_time, m.dos_date,
                       read_zip_text(*zip, m.name).value_or("<unreadable>")});
    }
    return out;
}

inline std::string member_text(const std::filesystem::path& path, std::string_view name) {
    for (auto& member : members_of(path))
        if (member.name == name) return member.text;
    return "<missing>";
}

// Runs a shell command line made of the test's own fixed words and quoted temporary
// paths; its status.
inline int run(const std::string& command) { return std::system(command.c_str()); }

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace quillon::tools::testing

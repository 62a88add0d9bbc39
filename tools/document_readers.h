#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/document.h"
#include "tools/tool_error.h"

// What the document loader reads itself before the converter runs: the checks that keep
// pathological Markdown and HTML from it, the kind of a file without a known extension,
// and spreadsheets and presentations, which the converter cannot read, as HTML.
namespace quillon::tools {

inline constexpr std::size_t kMaxHtmlDepth = 200;
inline constexpr std::size_t kMaxContainerDepth = 200;

// Why the converter is not given `text`: HTML elements nested deeper than kMaxHtmlDepth
// ("html nests deeper than 200 levels"), Markdown block quotes and list items nested
// kMaxContainerDepth deep or more ("document nests containers 200 or more levels deep"),
// or a line of a leading Markdown metadata block outside the subset read here ("metadata
// block: {line} is outside the YAML subset this reads (`key: value`, `key:` with `- item`
// lines, `#` comments)"). Nothing when it may go.
std::optional<std::string> markup_problem(std::string_view text, MarkupKind kind);

// The kinds of input the loader knows.
enum class InputKind : std::uint8_t { Markdown, Html, Docx, Odt, Rtf, Csv, Epub, Xlsx, Ods, Pptx, Odp };

// The kind an extension names ("xhtml" reads as HTML).
std::optional<InputKind> input_kind_of_extension(std::string_view extension);

// The kind the content of the file at `path` shows: a ZIP package by its "mimetype"
// entry or its "[Content_Types].xml", "{\rtf", an HTML start, else valid UTF-8 text as
// Markdown. `head` is the file's content, or at least its start (which may end inside a
// character).
std::optional<InputKind> input_kind_of_content(const std::filesystem::path& path, std::string_view head);

// A member of an opened package by its name: its bytes, nothing when it is missing, or
// the reason it could not be read.
using PackageMember = std::function<std::expected<std::optional<std::string>, std::string>(std::string_view name)>;

// The HTML made of a package of kind Xlsx, Ods, Pptx or Odp: per sheet a heading and a
// table, per slide a heading and its paragraphs. The XML is read without network, DTD
// or entity expansion. Fails with a short reason.
std::expected<std::string, std::string> package_html(InputKind kind, const PackageMember& member);

// The same for the package file at `path`, whose members are read through the archive
// reader, none unpacking past the whole-file read limit.
std::expected<std::string, std::string> package_file_html(InputKind kind, const std::filesystem::path& path);

}  // namespace quillon::tools

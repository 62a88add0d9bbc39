#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool_error.h"

// Loading documents and converting them, through the document converter (the pandoc
// program), which runs sandboxed: a document can make it neither read other files nor
// fetch anything.
namespace quillon::tools {

// The document conversion targets, in the order the window offers them.
enum class DocumentTarget : std::uint8_t { Markdown, Json, Docx, Epub, Html };

// "md", "json", "docx", "epub", "html".
std::string_view document_target_extension(DocumentTarget target);
// The key of the target's label in the catalogue section "convert".
std::string_view document_target_label_key(DocumentTarget target);

// The picture conversion targets.
enum class PictureFormat : std::uint8_t { Png, Jpeg, Webp, Avif, Tiff, Bmp, Ico };

// "png", "jpg", "webp", "avif", "tiff", "bmp", "ico".
std::string_view picture_format_extension(PictureFormat format);

// The extension of the path's file name, its ASCII letters in lower case; empty for a
// name without a dot, one whose only dot leads, one that ends in a dot, and "..".
std::string text_of_extension(const std::filesystem::path& path);

// The document targets offered for the file at `path`, by its extension; none for most.
std::vector<DocumentTarget> document_targets_for(const std::filesystem::path& path);

// The picture targets offered: every format but AVIF, which has no encoder here.
std::vector<PictureFormat> picture_targets();

// How the converter is run. Tests shorten the limit and name another program.
struct Converter {
    std::string program = "pandoc";
    // The converter's data files (templates and the parts of a DOCX), which it may read.
    std::filesystem::path data_folder = "/usr/share/pandoc/data";
    // Killed and reaped past this.
    std::chrono::milliseconds limit = std::chrono::seconds(120);
};

// A loaded document: the converter's document model, as its JSON text.
struct Document {
    std::string json;
};

// Reads the file at `path` into the document model, its kind told by the extension or,
// when that is missing or unknown, by the content: a ZIP package by its "mimetype" entry
// or its "[Content_Types].xml", "{\rtf", an HTML start, else UTF-8 text as Markdown.
// Spreadsheets and presentations are read here into a small HTML document first. Every
// failure is Failed with one short line.
std::expected<Document, ToolError> load_document(const std::filesystem::path& path, const Converter& converter = {});

// The document at `path` as Markdown. Loads it even when `cancel` is raised, then answers
// Stopped; any failure of load_document unchanged.
std::expected<std::string, ToolError> document_text(const std::filesystem::path& path, const std::atomic<bool>& cancel,
                                                    const Converter& converter = {});

// The document at `path` as plain text (the converter's plain export, lines unwrapped).
// Loads it even when `cancel` is raised, then answers Stopped; any failure of
// load_document unchanged.
std::expected<std::string, ToolError> document_plain_text(const std::filesystem::path& path,
                                                          const std::atomic<bool>& cancel,
                                                          const Converter& converter = {});

// The sources that the DOCX, EPUB and HTML targets are made from.
enum class MarkupKind : std::uint8_t { Markdown, Html };

// Markdown for "md" and "markdown", HTML for "htm" and "html"; nothing otherwise.
std::optional<MarkupKind> markup_kind_of(const std::filesystem::path& path);

inline constexpr std::string_view kCantConvertThatWay = "This file can't be converted that way";

// Reads Markdown or HTML text into the document model, after refusing input nested too
// deeply or a metadata block outside the YAML subset read here (the texts of
// markup_problem).
std::expected<Document, ToolError> read_markup(std::string_view text, MarkupKind kind, const Converter& converter = {});

// The bytes of `document` in the target's format: Markdown (GitHub-flavoured), the JSON
// as it is, a DOCX or EPUB file, or a standalone HTML page. Failures are Failed with the
// converter's short reason.
std::expected<std::string, ToolError> export_document(const Document& document, DocumentTarget target,
                                                      const Converter& converter = {});

}  // namespace quillon::tools

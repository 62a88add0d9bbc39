// The PDF step of the assistant's file reading: the text layer of the first pages, or
// the picture of the first page when the file has no real text.
#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "ai/tasks/ocr.h"
#include "app/ai/hub/extract.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "tools/pdf.h"

namespace quillon::app::ai::hub {
namespace {

// Pages whose text layer is read.
constexpr int kPdfTextPages = 40;

// Outside ASCII, the characters a real text often has beside letters and digits.
constexpr std::u32string_view kGoodSigns = U"\u201C\u201D\u2018\u2019\u2013\u2014\u2026\u20AC\u00A3\u2022";

bool is_letter_or_digit(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return (c >= 0xAA && unicode::is_alphabetic(c)) || (c >= 0xB2 && unicode::is_numeric(c));
}

bool is_good_character(char32_t c) {
    if (is_letter_or_digit(c)) return true;
    if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') return true;
    if (c > 0x20 && c < 0x7F) return true;  // ASCII punctuation
    return unicode::is_white_space(c) || kGoodSigns.find(c) != std::u32string_view::npos;
}

// The poppler reader prints every complaint about a damaged file; the caller sees the
// outcome only.
void quiet_poppler(const std::string&, void*) {}

std::once_flag poppler_quieted;

// The text of the first pages, cleaned and tested; empty when there is none worth sending.
std::string text_layer(const tools::PdfDocument& pdf) {
    std::call_once(poppler_quieted, [] { poppler::set_debug_error_function(quiet_poppler, nullptr); });
    const std::string_view bytes = pdf.bytes();
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document || document->is_locked()) return {};
    const int pages = std::min(document->pages(), kPdfTextPages);
    std::string joined;
    for (int index = 0; index < pages; ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        joined.append(utf8.begin(), utf8.end());
    }
    std::string cleaned = clean_pdf_text(joined);
    if (!passes_text_test(cleaned)) return {};
    return cleaned;
}

ExtractedFile left_out(const std::filesystem::path& path) {
    return ExtractedFile{ExtractedFile::LeftOut{.path = path, .reason = LeftOutReason::Unreadable}};
}

ExtractedFile picture_route(const std::filesystem::path& path, tools::PdfDocument& pdf, std::size_t char_limit,
                            PictureMode mode) {
    auto picture = tools::pdf_first_page_picture(pdf);
    if (!picture) return left_out(path);
    if (mode == PictureMode::Attach) {
        if (auto prepared = quillon::ai::picture_from_bytes(picture->bytes))
            return ExtractedFile{ExtractedFile::Picture{.path = path, .picture = std::move(*prepared)}};
    }
    // A scanned PDF is read on this computer in every other mode: mode none refuses
    // picture files, not documents of pictures.
    quillon::ai::OcrOutcome read = quillon::ai::ocr_picture_bytes(picture->bytes, picture->extension);
    const auto* text = std::get_if<quillon::ai::ocr_outcome::Text>(&read);
    if (text == nullptr) return left_out(path);
    CutText cut = truncate_chars(text->text, char_limit);
    std::string labelled(kScannedPdfLabel);
    labelled += '\n';
    labelled += cut.text;
    return ExtractedFile{ExtractedFile::Text{.path = path, .text = std::move(labelled), .cut = cut.cut}};
}

}  // namespace

std::string clean_pdf_text(std::string_view text) {
    std::string out;
    bool dropped = false;  // a line was dropped since the last kept one
    std::string line;
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        if (end != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);
        line.clear();
        for (std::size_t at = 0; at < raw.size();) {
            const DecodedChar c = decode_utf8(raw, at);
            at += c.length;
            if ((c.code_point < 0x20 && c.code_point != '\t') || (c.code_point >= 0x7F && c.code_point <= 0x9F))
                continue;
            append_utf8(line, c.code_point);
        }
        const std::vector<std::string_view> words = unicode::split_at_white_space(line);
        if (words.empty()) {
            dropped = true;
        } else {
            if (!out.empty()) out += dropped ? "\n\n" : "\n";
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (i > 0) out += ' ';
                out += words[i];
            }
            dropped = false;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

bool passes_text_test(std::string_view text) {
    std::size_t all = 0;
    std::size_t good = 0;
    bool letter_or_digit = false;
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar c = decode_utf8(text, at);
        at += c.length;
        ++all;
        if (is_good_character(c.code_point)) ++good;
        if (is_letter_or_digit(c.code_point)) letter_or_digit = true;
    }
    if (all < 8) return letter_or_digit;
    return good * 100 >= all * 85;
}

ExtractedFile read_pdf_for_ai(const std::filesystem::path& path, std::size_t char_limit, PictureMode mode) {
    // Both routes read the one parse of the file: a file that fails to open on the way to
    // its text would fail again on the way to its picture.
    auto pdf = tools::open_pdf(path);
    if (!pdf) return left_out(path);
    std::string text;
    try {
        text = text_layer(*pdf);
    } catch (const std::exception&) {
        text.clear();
    }
    if (!unicode::trim_white_space(text).empty()) {
        CutText cut = truncate_chars(text, char_limit);
        return ExtractedFile{ExtractedFile::Text{.path = path, .text = std::move(cut.text), .cut = cut.cut}};
    }
    try {
        return picture_route(path, *pdf, char_limit, mode);
    } catch (const std::exception&) {
        return left_out(path);
    }
}

}  // namespace quillon::app::ai::hub

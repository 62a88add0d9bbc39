// Documents from anywhere, read before the converter sees them: PDFs opened with the
// object-stream limit, the nesting and metadata checks of Markdown and HTML, the kind told
// by content, and spreadsheets and presentations read into HTML, from their members or
// from a whole ZIP file. Every failure is one short line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.h"
#include "fuzz/fuzz_input.h"
#include "tools/document_readers.h"
#include "tools/pdf.h"

namespace {

using quillon::tools::InputKind;

// Checks that a message is one line and within the length limit: if cutting it to kShortErrorChars
// characters leaves its size unchanged, nothing was cut.
void check_short(std::string_view text) {
    QUILLON_FUZZ_CHECK(text.find('\n') == std::string_view::npos);
    QUILLON_FUZZ_CHECK(quillon::unicode::first_scalars(text, quillon::tools::kShortErrorChars).size() == text.size());
}

// The members each package kind reads, filled from the input's pieces in this order.
std::vector<std::string_view> member_names(InputKind kind) {
    switch (kind) {
        case InputKind::Xlsx:
            return {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                    "xl/worksheets/sheet1.xml"};
        case InputKind::Pptx:
            return {"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels", "ppt/slides/slide1.xml"};
        // Ods and Odp come here: both OpenDocument kinds keep their body in content.xml.
        default:
            return {"content.xml"};
    }
}

}  // namespace

// The input first picks one of six readers, and what remains of it is that reader's document. The
// readers may refuse any document; the checks cover the wording of failures and the frame of the
// HTML produced.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    // The position decides which package a stored input stands for, so reordering this list
    // changes what existing inputs exercise.
    static constexpr InputKind kPackages[] = {InputKind::Xlsx, InputKind::Ods, InputKind::Pptx, InputKind::Odp};
    const auto file = quillon::fuzz::scratch_folder() / "document";
    switch (input.below(6)) {
        case 0: {
            quillon::fuzz::write_file(file, input.rest());
            const auto opened = quillon::tools::open_pdf(file);
            // Only the Failed kind has its message checked; other kinds of error pass as they are.
            if (!opened && opened.error().kind == quillon::tools::ToolError::Kind::Failed) {
                check_short(opened.error().message);
            }
            break;
        }
        case 1: {
            const auto problem = quillon::tools::markup_problem(input.rest(), quillon::tools::MarkupKind::Html);
            // The text is compared whole, so a change to the limit or the wording in
            // markup_problem has to be made here too.
            QUILLON_FUZZ_CHECK(!problem || *problem == "html nests deeper than 200 levels");
            break;
        }
        case 2: {
            const auto problem = quillon::tools::markup_problem(input.rest(), quillon::tools::MarkupKind::Markdown);
            // Metadata problems carry varying detail after the prefix, so only the prefix is
            // compared; the nesting message is fixed.
            QUILLON_FUZZ_CHECK(!problem || problem->starts_with("metadata block: ") ||
                               *problem == "document nests containers 200 or more levels deep");
            break;
        }
        case 3: {
            const InputKind kind = kPackages[input.below(4)];
            std::vector<std::pair<std::string_view, std::string_view>> members;
            // Pieces are split at zero bytes and handed out in the order of member_names: for Pptx
            // the first is the presentation, the second its relationships, the third the slide.
            for (const std::string_view name : member_names(kind)) members.emplace_back(name, input.text('\0'));
            const auto html = quillon::tools::package_html(
                kind, [&](std::string_view name) -> std::expected<std::optional<std::string>, std::string> {
                    for (const auto& [member, bytes] : members) {
                        if (member == name) return std::string(bytes);
                    }
                    // A name outside the list is answered as an absent member, not as an error, so
                    // the reader's handling of missing parts runs too.
                    return std::nullopt;
                });
            // A refusal is accepted; only HTML that was produced must have the complete frame.
            if (html) QUILLON_FUZZ_CHECK(html->starts_with("<html><body>") && html->ends_with("</body></html>\n"));
            break;
        }
        case 4: {
            const InputKind kind = kPackages[input.below(4)];
            quillon::fuzz::write_file(file, input.rest());
            (void)quillon::tools::package_file_html(kind, file);
            break;
        }
        // Reached for 5. The same bytes go to the file and to the call, so the two agree; the kind
        // found is not checked.
        default: {
            const std::string_view bytes = input.rest();
            quillon::fuzz::write_file(file, bytes);
            (void)quillon::tools::input_kind_of_content(file, bytes);
            break;
        }
    }
    return 0;
}

#include "ai/tasks/style.h"

#include <array>

#include "core/embedded.h"
#include "core/sys/panic.h"
#include "core/unicode.h"
#include "embed/quillon_ai_style.h"

namespace quillon::ai {

namespace {

constexpr std::string_view kHeader = "Follow this style guide in your reply.\n\n";

// Sections written for people who maintain the guide, not for the model.
constexpr std::array<std::string_view, 3> kDroppedHeadings{"## Source", "## How to work", "### What to return"};

}  // namespace

std::string build_style_guide_prompt(std::string_view source) {
    std::string out(kHeader);
    std::size_t fences = 0;
    bool dropping = false;
    std::size_t pos = 0;
    while (pos <= source.size()) {
        std::size_t end = source.find('\n', pos);
        const bool last = end == std::string_view::npos;
        if (last) end = source.size();
        std::string_view line = source.substr(pos, end - pos);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        pos = end + 1;
        if (last && line.empty()) break;  // the text after the final line feed is no line

        const std::string_view trimmed = unicode::trim_white_space(line);
        if (fences < 2) {
            if (trimmed == "---") ++fences;
            continue;
        }
        if (trimmed.starts_with("## ") || trimmed.starts_with("### ")) {
            dropping = false;
            for (std::string_view heading : kDroppedHeadings) {
                if (trimmed == heading) dropping = true;
            }
            if (dropping) continue;
        } else if (dropping) {
            continue;
        }
        if (trimmed.starts_with("**Before") || trimmed.starts_with("**After") || trimmed.starts_with(">")) continue;
        out.append(line);
        out.push_back('\n');
    }
    return out;
}

const std::string& style_guide_prompt() {
    // A function-local static: concurrent first callers wait for the one build.
    static const std::string prompt = [] {
        const EmbeddedFile* file = embedded_style::embedded().find("style_guide.md");
        // The build embeds it; without it the program is broken.
        if (file == nullptr) quillon::panic("the embedded style_guide.md is missing");
        return build_style_guide_prompt(file->text());
    }();
    return prompt;
}

}  // namespace quillon::ai

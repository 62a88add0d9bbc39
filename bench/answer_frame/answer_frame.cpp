// One assistant answer of about 30,000 characters holding every kind of block (headings,
// paragraphs with bold, italic, code, links and citations, nested lists, quotes, long code,
// a 40-row table, rules), drawn by render_markdown as the root of a real 1100x720 window,
// its blocks built anew on every frame as while the answer streams in, with a selection over
// 20 blocks, the list scrolled 37 px a frame. Reports the frame time (median, 95th
// percentile), the UI thread's CPU time per frame and the glyphs a frame drew, beside
// window_gl_floor's clear and swap before and after, and its page of as many glyph quads as
// the answer's median frame drew, in the same session. Goal: the answer's 95th percentile at
// most 1.25 times the glyph floor's.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x800x24" answer_frame [frames]
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/settings/theme.h"
#include "app/ui/ai_panel/markdown.h"
#include "app/ui/ai_panel/selectable.h"
#include "app/ui/components/scroll_box.h"
#include "bench/support/gl_floor.h"
#include "bench/support/timing.h"
#include "bench/support/window_frames.h"
#include "uikit/app.h"
#include "uikit/element/list.h"
#include "uikit/frame/window.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon;
using namespace quillon::app::ai;
using namespace quillon::app::ui::ai_panel;
using quillon::bench::floor_frame_ms;
using quillon::bench::FloorTimes;
using quillon::bench::percentile;

// A lower bound, not a length: answer_blocks() tests it only between sections, so the answer ends
// with a whole section and runs past it. The count is in bytes, as text_chars() sums string sizes.
constexpr std::size_t kAnswerChars = 30'000;
constexpr float kScrollPerFrame = 37;

// Ends the process with status 1 and never returns, which is why callers may dereference a result
// right after testing it.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "answer_frame: %s\n", what.c_str());
    std::exit(1);
}

// A paragraph's worth of text with every inline kind in it.
InlineText styled_sentence(std::size_t n) {
    // Spans and links are half-open byte ranges into `text`. Each piece is appended between
    // reading its start and its end, so the ranges follow from the order of the add() calls: "The
    // folder " fills bytes 0 to 11, and "Projects" gets the span {11, 19}.
    InlineText t;
    auto add = [&](std::string_view piece, std::optional<SpanKind> kind, std::string url = {}) {
        const std::size_t start = t.text.size();
        t.text += piece;
        if (kind) t.spans.push_back({start, t.text.size(), *kind});
        // A piece with a URL is recorded twice over the same range, as a span for its kind and as
        // a link for its target.
        if (!url.empty()) t.links.push_back({start, t.text.size(), std::move(url)});
    };
    add("The folder ", std::nullopt);
    add("Projects", SpanKind::Strong);
    add(" holds ", std::nullopt);
    add(std::to_string(40 + n) + " files", SpanKind::Emphasis);
    add(", of which ", std::nullopt);
    add(fmt::format("report-{}.pdf", n), SpanKind::Code);
    add(" is the newest; the older drafts were ", std::nullopt);
    add("moved away", SpanKind::Strikethrough);
    add(" last week, as the ", std::nullopt);
    add("notes", SpanKind::Link, "https://example.org/notes");
    add(" say ", std::nullopt);
    // The label counts from one and the target from zero: n = 7 gives "[3]" with "cite:2".
    add(fmt::format("[{}]", n % 5 + 1), SpanKind::Citation, fmt::format("cite:{}", n % 5));
    add(". Everything else is sorted by month and kept in place until you ask for a change.", std::nullopt);
    return t;
}

InlineText plain(std::string text) {
    return InlineText{std::move(text), {}, {}};
}

// Sums the bytes of text a block holds, without markup or URLs. The visitor has one overload for
// each block kind, so a kind added to the variant needs one here too.
std::size_t text_chars(const MarkdownBlock& block) {
    struct Count {
        std::size_t operator()(const Paragraph& b) const { return b.text.text.size(); }
        std::size_t operator()(const Heading& b) const { return b.text.text.size(); }
        std::size_t operator()(const ListItem& b) const { return b.text.text.size(); }
        std::size_t operator()(const Quote& b) const { return b.text.text.size(); }
        std::size_t operator()(const CodeBlock& b) const { return b.code.size(); }
        std::size_t operator()(const Table& b) const {
            std::size_t n = 0;
            for (const InlineText& c : b.header) n += c.text.size();
            for (const auto& row : b.rows)
                for (const InlineText& c : row) n += c.text.size();
            return n;
        }
        // A rule has no text, so it adds to the number of blocks but not to the length that ends
        // the answer.
        std::size_t operator()(const Rule&) const { return 0; }
    };
    return std::visit(Count{}, block);
}

// The answer as the message list would hand it over after parsing.
std::vector<MarkdownBlock> answer_blocks() {
    std::vector<MarkdownBlock> blocks;
    std::size_t chars = 0;
    // Keeps `chars` in step with `blocks`, since the section loop stops on it. The block is
    // counted before it is moved away.
    auto push = [&](MarkdownBlock block) {
        chars += text_chars(block);
        blocks.push_back(std::move(block));
    };
    push(Heading{plain("What is in your Projects folder"), 1});
    // The order of the blocks in the first two sections matters to measure(), whose selection
    // names blocks by index.
    for (std::size_t section = 0; chars < kAnswerChars; ++section) {
        push(Heading{plain("Section " + std::to_string(section + 1) + " of the survey"), 2});
        for (std::size_t p = 0; p < 3; ++p) push(Paragraph{styled_sentence(section * 3 + p)});
        for (std::size_t i = 0; i < 6; ++i) {
            // Depths run 0, 1, 2, 0, 1, 2. Only the outermost items are numbered: i = 0 gives 1
            // and i = 3 gives 2, while the nested ones carry no number.
            const std::size_t depth = i % 3;
            const std::optional<std::uint64_t> number =
                depth == 0 ? std::optional<std::uint64_t>(i / 3 + 1) : std::nullopt;
            push(ListItem{number, styled_sentence(i), depth});
        }
        push(Quote{styled_sentence(section)});
        if (section % 3 == 0) {
            std::string code;
            for (int line = 0; line < 30; ++line)
                code += "for (const auto& entry : folder.entries()) { total += entry.size(); log(entry.name(), " +
                        std::to_string(line) + "); }\n";
            push(CodeBlock{"cpp", std::move(code)});
        }
        // One table in the whole answer, placed early enough that the length limit cannot end the
        // loop before it.
        if (section == 1) {
            Table table{{plain("Name"), plain("Size"), plain("Modified"), plain("Kind of document")}, {}};
            for (int row = 0; row < 40; ++row)
                table.rows.push_back({plain("draft-" + std::to_string(row) + ".md"),
                                      plain(std::to_string(row * 13 + 4) + " KB"),
                                      plain("2026-11-" + std::to_string(row % 28 + 1)),
                                      plain(row % 2 ? "Markdown notes kept for the report" : "Plain text")});
            push(std::move(table));
        }
        push(Heading{plain("Details"), 3});
        push(Rule{});
    }
    return blocks;
}

// The window's root: the answer in a list that scrolls, as the chat view's message list
// draws one message.
struct AnswerWindow {
    // These handles live in the window's state because render() builds everything else anew;
    // selection and scroll positions have to outlast a frame.
    MessageSelectionHandle selection;
    MarkdownScrolls scrolls;
    // Initialised from the handle on which measure() sets a new offset before each frame.
    uikit::ScrollHandle list;
    app::settings::ExtendedPalette palette = app::settings::extended_palette(true);

    uikit::Element render(uikit::Window&, uikit::Ctx<AnswerWindow>& cx) {
        // Built inside render() on purpose, so that the cost of making the blocks falls within the
        // measured frame.
        const std::vector<MarkdownBlock> blocks = answer_blocks();
        // Comes before render_markdown(), so that entries of the previous frame do not linger;
        // measure() checks the size of this map at the end.
        clear_block_map(cx.app(), selection);
        SelectionContext context{selection, 0, uikit::to_hsla(palette.slot(9)), 0};
        // Does nothing, as the benchmark only scrolls and never activates a citation.
        const CitationCallback cite = [](std::uint64_t, uikit::App&) {};
        uikit::Box content;
        content.flex_col()
            .padding_x(uikit::px(24))
            .padding_y(uikit::px(16))
            .child(render_markdown(blocks, 0, palette, cite, context, scrolls));
        app::ui::components::ScrollBox box("ai-messages", list, std::move(content));
        box.size_full();
        return uikit::Box()
            .size_full()
            .bg(palette.slot(0))
            .text_color(palette.slot(4))
            .font_family("Inter")
            .child(std::move(box));
    }
};

struct Measured : bench::FrameSamples {
    std::size_t blocks = 0;
    std::size_t chars = 0;
};

// Draws warmup + frames frames in one window and returns samples for the last `frames` of them.
// Any failure on the way ends the process through fail(), so a returned result is complete.
Measured measure(int warmup, int frames) {
    auto platform = uikit::SdlPlatform::create();
    if (!platform) fail(platform.error());
    // Taken before the platform is moved into the app on the next line; draw_frame() needs the SDL
    // type later.
    uikit::SdlPlatform* sdl = platform->get();
    uikit::App app(std::move(*platform));
    auto installed = renderer::install(app, bench::interface_faces());
    if (!installed) fail(installed.error());
    bench::Drawing drawing;
    bench::measure_drawing(app, *installed, drawing);

    const MessageSelectionHandle selection =
        app.create<MessageSelection>([](uikit::Ctx<MessageSelection>&) { return MessageSelection{}; });
    // From the middle of the third block to the middle of the twenty-second.
    app.update(selection, [](MessageSelection& s, uikit::Ctx<MessageSelection>&) {
        // Block 0 is the title and block 1 the first section's heading, so index 2 is that
        // section's first paragraph. The second section starts at index 15, which makes index 21
        // its third list item. Changing what answer_blocks() emits before that shifts both ends.
        s.anchor = TextPoint{2, 20};
        s.focus = TextPoint{21, 30};
    });
    uikit::ScrollHandle list;
    uikit::WindowOptions window_options;
    window_options.title = "answer frame";
    window_options.size = {1100, 720};
    window_options.app_id = "quillon-answer-frame";
    auto opened = app.open_window<AnswerWindow>(window_options, [&](uikit::Window&, uikit::App& a) {
        return a.create<AnswerWindow>([&](uikit::Ctx<AnswerWindow>&) { return AnswerWindow{selection, {}, list}; });
    });
    if (!opened) fail(opened.error());
    uikit::Window* window = app.window(opened->id());

    Measured m;
    for (int i = 0; i < warmup + frames; ++i) {
        // Reset before the frame, so that the counts added below belong to this frame alone.
        drawing = {};
        float next = list.offset() + kScrollPerFrame;
        // Past the end the list jumps back to the top instead of stopping there, which keeps the
        // content moving. With a maximum of 1000, offset 999 is followed by 0, as 1036 would be
        // too far.
        if (next > list.max_offset()) next = 0;
        list.set_offset(next);
        const bench::FrameCost cost = bench::draw_frame(app, *sdl, *window);
        // Warm-up frames scroll and draw like the others; only their samples are dropped.
        if (i < warmup) continue;
        m.add(cost, drawing);
    }
    // Built once more outside the timed frames, just for the report. answer_blocks() takes no
    // input, so this equals what was drawn.
    const std::vector<MarkdownBlock> blocks = answer_blocks();
    m.blocks = blocks.size();
    for (const MarkdownBlock& b : blocks) m.chars += text_chars(b);
    const MessageSelection& s = app.read(selection);
    // The selection ends in block 21, so at least 22 blocks must be in the map. Otherwise the
    // times would describe frames without the intended selection, and the run is rejected.
    if (!s.has_selection() || s.blocks.size() < 22) fail("the selection did not reach the painted blocks");
    return m;
}

}  // namespace

// The environment variable is set first, before anything draws, and without overwriting, so a
// value from the caller wins.
int main(int argc, char** argv) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // An argument that is not a number reads as 0 and is raised to 1 frame.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;

    const std::optional<FloorTimes> floor_before = floor_frame_ms(frames, 0);
    const Measured m = measure(30, frames);
    // Adding 0.5 before the cast rounds to the nearest count: 1234.5 becomes 1235. The glyph floor
    // needs this number, so it can only run after measure().
    const int glyphs = static_cast<int>(percentile(m.glyphs, 0.5) + 0.5);
    const std::optional<FloorTimes> glyph_floor = floor_frame_ms(frames, glyphs);
    // The same empty floor as before the measurement; a gap between the two shows that the
    // machine's speed drifted during the session.
    const std::optional<FloorTimes> floor_after = floor_frame_ms(frames, 0);

    std::printf("answer_frame: %d frames of one answer (%zu blocks, %zu characters) at 1100x720, %.0f px a frame\n",
                frames, m.blocks, m.chars, kScrollPerFrame);
    std::printf("  frame time: median %.2f ms, p95 %.2f ms\n", percentile(m.frame_ms, 0.5),
                percentile(m.frame_ms, 0.95));
    std::printf("  UI thread CPU per frame: median %.2f ms, p95 %.2f ms\n", percentile(m.thread_cpu_ms, 0.5),
                percentile(m.thread_cpu_ms, 0.95));
    std::printf("  glyphs per frame: median %d\n", glyphs);
    // Tested only now, so the answer's own figures are printed even when a floor is missing. The
    // lines below dereference all three results.
    if (!floor_before || !floor_after || !glyph_floor) return bench::floor_did_not_run();
    std::printf("  floor (window_gl_floor) clear and swap: %.2f ms before, %.2f ms after (p95 %.2f and %.2f ms)\n",
                floor_before->ms, floor_after->ms, floor_before->p95_ms, floor_after->p95_ms);
    std::printf("  window_gl_floor FRAMES 1 %d: %.2f ms a frame, p95 %.2f ms\n", glyphs, glyph_floor->ms,
                glyph_floor->p95_ms);
    // Both sides are 95th percentiles: 10 ms against a floor of 8 ms gives 1.25, which still meets
    // the goal.
    const double ratio = percentile(m.frame_ms, 0.95) / glyph_floor->p95_ms;
    // A missed goal shows only in this text; the exit status stays 0.
    std::printf("  answer p95 / glyph floor p95: %.2f (goal: at most 1.25) %s\n", ratio,
                ratio <= 1.25 ? "met" : "MISSED");
    return 0;
}

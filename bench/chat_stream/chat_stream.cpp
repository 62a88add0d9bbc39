// An answer streaming into the chat view, in two measures.
//
// Parse: a generated answer of 256 KiB (headings, styled paragraphs with links and
// citations, nested lists, quotes, tables, code) turned into blocks by markdown_blocks,
// beside md4c's own HTML renderer over the same text with the same extensions, in the
// same run (median of the rounds). Goal: at most 1.5 times md_html's time.
//
// Streaming frame: the chat view (as in the AI window) as the root of a real 1100x720
// window, over a chat of 200 finished answers with sources, the last answer growing by 40
// bytes a frame up to 64 KiB, the list kept at its bottom; then the same answer streaming
// into a chat of 2 messages. Frame time (median, 95th percentile) and the UI thread's CPU
// time per frame, beside window_gl_floor's page of as many glyph quads as the chat's
// frames drew, run before and after in the same session. Goals: the 200-answer chat's
// p95 at most 2 times the glyph floor's p95, and its UI thread CPU per frame at most 1.25
// times the 2-message chat's.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x800x24" chat_stream [bytes | parse]
#include <md4c-html.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/answer_blocks.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/settings/copy.h"
#include "app/startup/program_assets/program_assets.h"
#include "bench/support/gl_floor.h"
#include "bench/support/timing.h"
#include "bench/support/window_frames.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon;
using namespace quillon::app::ai;
namespace store = quillon::ai;
using Clock = std::chrono::steady_clock;
using quillon::bench::floor_frame_ms;
using quillon::bench::FloorTimes;
using quillon::bench::mean;
using quillon::bench::percentile;

constexpr std::size_t kParseBytes = 256 * 1024;
constexpr std::size_t kStreamBytes = 64 * 1024;
constexpr std::size_t kChunk = 40;
constexpr std::size_t kFinishedAnswers = 200;
constexpr int kParseRounds = 15;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "chat_stream: %s\n", what.c_str());
    std::exit(1);
}

// One section of an answer: a heading, styled paragraphs with links and citations, a
// nested list, a quote, and every third section a table or code.
std::string answer_section(std::size_t n) {
    std::string s;
    s += "## Section " + std::to_string(n + 1) + " of the survey\n\n";
    for (int p = 0; p < 2; ++p)
        s += "The folder **Projects** holds *" + std::to_string(40 + n) + " files*, of which `report-" +
             std::to_string(n) +
             ".pdf` is the newest; the older drafts were ~~moved away~~ last week, as the "
             "[notes](https://example.org/notes) say [" +
             std::to_string(n % 3 + 1) + "]. Everything else is sorted by month &amp; kept in place.\n\n";
    s += "1. First, the *pictures*\n   - from the phone\n   - from the camera [2]\n2. Then the **documents**\n"
         "3. Last, the `archives`\n\n";
    s += "> Keep the originals until the copies are checked.\n\n";
    if (n % 3 == 0) {
        s += "| Name | Size | Modified |\n|---|---:|---|\n";
        for (int row = 0; row < 6; ++row)
            s += "| **draft-" + std::to_string(row) + ".md** | " + std::to_string(row * 13 + 4) +
                 " KB | [open](https://example.org/" + std::to_string(row) + ") |\n";
        s += "\n";
    } else if (n % 3 == 1) {
        s += "```cpp\n";
        for (int line = 0; line < 6; ++line)
            s += "for (const auto& entry : folder.entries()) total += entry.size(); // " + std::to_string(line) + "\n";
        s += "```\n\n";
    } else {
        s += "---\n\n";
    }
    return s;
}

std::string answer_of(std::size_t bytes) {
    std::string text = "# What is in your Projects folder\n\n";
    for (std::size_t n = 0; text.size() < bytes; ++n) text += answer_section(n);
    text.resize(bytes);
    return text;
}

struct ParseTimes {
    double blocks_ms = 0;
    double html_ms = 0;
    std::size_t blocks = 0;
};

ParseTimes measure_parse(const std::string& text) {
    std::vector<double> ours, html;
    std::size_t count = 0;
    std::string out;
    out.reserve(text.size() * 2);
    for (int round = 0; round < kParseRounds + 2; ++round) {
        auto start = Clock::now();
        const std::vector<MarkdownBlock> blocks = markdown_blocks(text);
        const double a = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        count = blocks.size();
        out.clear();
        start = Clock::now();
        md_html(
            text.data(), static_cast<MD_SIZE>(text.size()),
            [](const MD_CHAR* piece, MD_SIZE size, void* into) {
                static_cast<std::string*>(into)->append(piece, size);
            },
            &out, MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH, 0);
        const double b = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (round < 2) continue;
        ours.push_back(a);
        html.push_back(b);
    }
    return {percentile(ours, 0.5), percentile(html, 0.5), count};
}

store::ChatMessage message(store::ChatAuthor who, std::string text) {
    store::ChatMessage m;
    m.who = who;
    m.text = std::move(text);
    return m;
}

// `finished` answers with three sources each, each after its question, then the question
// whose answer streams and that answer, still empty.
store::Chat chat_of(std::size_t finished) {
    store::Chat chat;
    chat.id = "bench-" + std::to_string(finished);
    chat.title = "Bench";
    for (std::size_t i = 0; i < finished; ++i) {
        chat.messages.push_back(message(store::ChatAuthor::User, "What is in section " + std::to_string(i) + "?"));
        store::ChatMessage answer = message(store::ChatAuthor::Assistant, answer_section(i));
        for (std::uint32_t k = 1; k <= 3; ++k)
            answer.sources.push_back(store::Source{
                "/home/user/notes/part-" + std::to_string(i) + "-" + std::to_string(k) + ".md", std::nullopt, {k}});
        chat.messages.push_back(std::move(answer));
    }
    chat.messages.push_back(message(store::ChatAuthor::User, "And the whole folder?"));
    store::ChatMessage streaming = message(store::ChatAuthor::Assistant, "");
    streaming.streaming = true;
    chat.messages.push_back(std::move(streaming));
    return chat;
}

struct Measured : bench::FrameSamples {
    std::uint64_t parses = 0;
    std::size_t messages = 0;
};

Measured measure_stream(std::size_t finished, const std::string& answer, const std::filesystem::path& folder) {
    auto platform = uikit::SdlPlatform::create();
    if (!platform) fail(platform.error());
    uikit::SdlPlatform* sdl = platform->get();
    uikit::App app(std::move(*platform));
    app::startup::program_assets::install_program_assets(app);
    auto installed = renderer::install(app, bench::interface_faces());
    if (!installed) fail(installed.error());
    bench::Drawing drawing;
    bench::measure_drawing(app, *installed, drawing);

    const hub::HubHandle hub = app.create<hub::AiHub>([&](hub::HubCx&) {
        return hub::make_ai_hub(hub::AiHubStart{
            .settings_path = folder / "settings.toml",
            .copy = app::settings::load_copy_catalog(),
            .ai_settings = nullptr,
            .knowledge = nullptr,
            .ai_enabled = true,
            .dark = true,
        });
    });
    app.update(hub, [&](hub::AiHub& h, hub::HubCx&) { h.chat = chat_of(finished); });

    uikit::WindowOptions window_options;
    window_options.title = "chat stream";
    window_options.size = {1100, 720};
    window_options.app_id = "quillon-chat-stream";
    std::optional<ChatViewHandle> view;
    auto opened = app.open_window<ChatView>(window_options, [&](uikit::Window& window, uikit::App& a) {
        view = a.create<ChatView>([&](ChatViewCx& cx) { return new_chat_view(hub, true, true, window, cx); });
        return *view;
    });
    if (!opened) fail(opened.error());
    uikit::Window* window = app.window(opened->id());
    app.run_until_parked();

    Measured m;
    const std::uint64_t parses_before = markdown_parse_count();
    const std::size_t warmup = 20;
    std::size_t shown = 0;
    for (std::size_t frame = 0; shown < answer.size(); ++frame) {
        drawing = {};
        const std::size_t next = std::min(answer.size(), shown + kChunk);
        const bench::FrameCost cost = bench::draw_frame(app, *sdl, *window, [&] {
            app.update(hub, [&](hub::AiHub& h, hub::HubCx& cx) {
                h.chat.messages.back().text.append(answer, shown, next - shown);
                cx.notify();
            });
            app.update(*view, [](ChatView& v, ChatViewCx&) { v.scroll.set_offset(v.scroll.content_height() + 1); });
        });
        shown = next;
        if (frame < warmup) continue;
        m.add(cost, drawing);
    }
    m.parses = markdown_parse_count() - parses_before;
    m.messages = app.read(hub).chat.messages.size();
    return m;
}

void print_stream(const char* name, const Measured& m) {
    std::printf("  %s (%zu messages): %zu frames, %llu parses\n", name, m.messages, m.frame_ms.size(),
                static_cast<unsigned long long>(m.parses));
    std::printf("    frame time: median %.2f ms, p95 %.2f ms\n", percentile(m.frame_ms, 0.5),
                percentile(m.frame_ms, 0.95));
    std::printf("    UI thread CPU per frame: median %.2f ms, mean %.2f ms, p95 %.2f ms\n",
                percentile(m.thread_cpu_ms, 0.5), mean(m.thread_cpu_ms), percentile(m.thread_cpu_ms, 0.95));
    std::printf("    glyphs per frame: median %.0f\n", percentile(m.glyphs, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const bool parse_only = argc > 1 && std::string_view(argv[1]) == "parse";
    const std::size_t stream_bytes = argc > 1 && !parse_only
                                         ? std::max<std::size_t>(kChunk * 40, std::strtoull(argv[1], nullptr, 10))
                                         : kStreamBytes;

    const std::string parse_text = answer_of(kParseBytes);
    const ParseTimes parse = measure_parse(parse_text);
    std::printf("chat_stream parse: %zu bytes into %zu blocks\n", parse_text.size(), parse.blocks);
    std::printf("  markdown_blocks: median %.2f ms; md_html: median %.2f ms\n", parse.blocks_ms, parse.html_ms);
    const double parse_ratio = parse.blocks_ms / parse.html_ms;
    std::printf("  blocks / md_html: %.2f (goal: at most 1.5) %s\n", parse_ratio,
                parse_ratio <= 1.5 ? "met" : "MISSED");
    if (parse_only) return 0;

    char folder_template[] = "/tmp/chat-stream-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr) fail("no temporary folder");
    const std::filesystem::path folder = folder_template;
    const std::string answer = answer_of(stream_bytes);

    const int floor_frames = 300;
    const std::optional<FloorTimes> floor_before = floor_frame_ms(floor_frames, 0);
    const Measured big = measure_stream(kFinishedAnswers, answer, folder);
    const int glyphs = static_cast<int>(percentile(big.glyphs, 0.5) + 0.5);
    const std::optional<FloorTimes> glyph_before = floor_frame_ms(floor_frames, glyphs);
    const Measured small = measure_stream(0, answer, folder);
    const std::optional<FloorTimes> glyph_after = floor_frame_ms(floor_frames, glyphs);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    std::printf("chat_stream frames at 1100x720, %zu bytes a frame up to %zu bytes:\n", kChunk, answer.size());
    print_stream("200 finished answers", big);
    print_stream("2 messages", small);
    if (!floor_before || !glyph_before || !glyph_after) return bench::floor_did_not_run();
    std::printf("  floor (window_gl_floor) clear and swap: %.2f ms (p95 %.2f ms)\n", floor_before->ms,
                floor_before->p95_ms);
    std::printf("  window_gl_floor FRAMES 1 %d: p95 %.2f ms before, %.2f ms after\n", glyphs, glyph_before->p95_ms,
                glyph_after->p95_ms);
    const double floor_p95 = (glyph_before->p95_ms + glyph_after->p95_ms) / 2;
    const double frame_ratio = percentile(big.frame_ms, 0.95) / floor_p95;
    std::printf("  200-answer p95 / glyph floor p95 (mean of both): %.2f (goal: at most 2) %s\n", frame_ratio,
                frame_ratio <= 2.0 ? "met" : "MISSED");
    const double cpu_ratio = mean(big.thread_cpu_ms) / mean(small.thread_cpu_ms);
    std::printf("  UI thread CPU per frame, 200 answers / 2 messages (means): %.2f (goal: at most 1.25) %s\n",
                cpu_ratio, cpu_ratio <= 1.25 ? "met" : "MISSED");
    return 0;
}

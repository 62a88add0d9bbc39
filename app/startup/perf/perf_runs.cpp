#include "app/startup/perf/perf_runs.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "app/ai/apps_sheet/sheet.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/terminal_panel.h"
#include "app/search/search_field_record.h"
#include "app/settings/page_state.h"
#include "app/settings/settings_page_record.h"
#include "app/startup/perf/perf.h"
#include "app/ui/components/text_input.h"
#include "app/window/modal.h"
#include "app/window/platform_record.h"
#include "app/window/shortcut_map_state.h"
#include "app/window/state.h"
#include "core/log.h"
#include "fs/own_files.h"
#include "terminal/session.h"
#include "uikit/frame/frame.h"

namespace quillon::app::startup::perf {
namespace {

constexpr std::string_view kLog = "quillon::perf";

using window::QuillonWindow;
using namespace std::chrono_literals;

constexpr std::string_view kMapFilter = "duplicate";
constexpr std::string_view kTerminalCommand = "yes | head -200000\r";
constexpr int kWakes = 20;

double seconds_between(uikit::TimePoint from, uikit::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

double milliseconds_between(uikit::TimePoint from, uikit::TimePoint to) {
    return to < from ? 0.0 : std::chrono::duration<double, std::milli>(to - from).count();
}

// Straight to standard error, not through the logger: scripts read these lines.
void print_line(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::size_t row_count(const scan::Listing& listing) {
    return listing.rows ? listing.rows->size() : 0;
}

// The names the report gives the view, sort, grouping and hidden-items modes, in the
// order of their values.
constexpr std::array<std::string_view, 4> kViewNames{"Compact", "Details", "Preview", "Grid"};
constexpr std::array<std::string_view, 5> kSortNames{"Name", "Modified", "Created", "Size", "Kind"};
constexpr std::array<std::string_view, 6> kGroupNames{"None", "Kind", "Category", "Modified", "Size", "Initial"};
constexpr std::array<std::string_view, 3> kHiddenNames{"Hide", "Show", "Only"};

template <typename Mode, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, Mode mode) {
    const auto index = static_cast<std::size_t>(mode);
    return index < N ? names[index] : std::string_view("?");
}

// Puts `text` into a field, only when it shows something else.
void show_text(uikit::App& app, const uikit::Handle<ui::components::TextInput>& field, const std::string& text) {
    if (!field.is_valid() || app.read(field).text == text) return;
    app.update(field, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& fcx) {
        input.set_text(text, fcx);
    });
}

void select_every_entry(QuillonWindow& w) {
    const scan::Listing& listing = w.tab.listing;
    if (!listing.entries) return;
    std::vector<std::string> names;
    names.reserve(listing.entries->size());
    for (const FileEntry& entry : *listing.entries) names.push_back(entry.name);
    std::ranges::sort(names);
    w.tab.model.clear_selection();
    w.tab.model.select_names(names);
}

void end_of_run_report(const QuillonWindow& w, const FrameRun& run) {
    std::string report = perf_report(*w.platform->perf);
    if (run.settings.apps) report += "\n" + glyphs_line(run.glyphs);
    print_line(rows_line(w) + "\n" + report);
    if (const char* out = std::getenv("QUILLON_PERF_OUT"); out != nullptr && *out != '\0') {
        if (auto written = fs::write_file_atomically(out, report + "\n"); !written)
            QLOG_DEBUG(kLog, "the performance report was not written to {}: {}", out, written.error().text);
    }
}

// The first .pdf of the folder's listing, or one named so in the folder.
std::filesystem::path first_pdf(const QuillonWindow& w) {
    if (w.tab.listing.entries)
        for (const FileEntry& entry : *w.tab.listing.entries)
            if (entry.name.ends_with(".pdf")) return w.tab.folder / entry.name;
    return w.tab.folder / "document.pdf";
}

// The glyph sprites the window's last frame drew.
std::size_t frame_glyphs(const uikit::Window& window) {
    const auto& scene = window.frame().scene();
    return scene.monochrome_sprites().size() + scene.subpixel_sprites().size();
}

void open_map_unless_open(QuillonWindow& w, uikit::Window& window, PerfCx& cx) {
    if (w.modal.get<window::ShortcutMap>() == nullptr) window::toggle_shortcut_map(w, window, cx);
}

// The scenarios of step 5, the first that applies; answers the pointer's place, if any.
std::optional<uikit::Point<float>> run_scenario(QuillonWindow& w, uikit::Window& window, PerfCx& cx,
                                                const PerfSettings& settings, const PerfDriver& driver, double e) {
    uikit::App& app = cx.app();
    if (settings.kind) {
        show_text(app, w.search_field->input, typed_prefix(*settings.kind, e));
        return std::nullopt;
    }
    if (std::getenv("QUILLON_PERF_TERMINAL") != nullptr) {
        if (!w.desktop->terminal_panel.terminals.contains(w.tab.id) && !terminal_command_sent().load())
            desktop::start_terminal(w, window, cx);
        if (auto found = w.desktop->terminal_panel.terminals.find(w.tab.id);
            found != w.desktop->terminal_panel.terminals.end() && found->second.session && e > 1.0 &&
            !terminal_command_sent().exchange(true)) {
            if (auto sent = terminal::session_write(*found->second.session, kTerminalCommand); !sent)
                QLOG_DEBUG(kLog, "the terminal scenario's command was not sent: {}", sent.error().text);
        }
        return std::nullopt;
    }
    if (settings.map) {
        open_map_unless_open(w, window, cx);
        if (auto* map = w.modal.get<window::ShortcutMap>()) show_text(app, map->filter, typed_prefix(kMapFilter, e));
        return map_pointer(e, window.viewport_size());
    }
    if (settings.apps) {
        namespace apps = app::ai::apps_sheet;
        if (!apps::apps_sheet_in(w.modal)) apps::open_apps_sheet(w, first_pdf(w), window, cx);
        if (apps::AppsSheet* sheet = apps::apps_sheet_in(w.modal))
            sheet->body_scroll.set_offset(
                settings_scroll_offset(e, settings.px_per_sec, sheet->body_scroll.max_offset()));
        return std::nullopt;
    }
    if (settings.settings_scroll) {
        if (!w.settings_open) app::settings::toggle_settings(w, window, cx);
        w.settings_page->shortcuts_editor_open = std::getenv("QUILLON_PERF_KEYS") != nullptr;
        const float offset = settings_scroll_offset(e, settings.px_per_sec, w.settings_page->scroll.max_offset());
        w.settings_page->scroll.set_offset(offset);
        return std::nullopt;
    }
    const std::size_t row = list_scroll_row(e, settings.rows_per_sec, row_count(w.tab.shown_listing));
    driver.scroll_list_to_row(w, row);
    return std::nullopt;
}

// One frame of the run, then the next one asked for, until the run is over.
void schedule_frame(uikit::Window& window, uikit::WeakHandle<QuillonWindow> weak, std::shared_ptr<FrameRun> run) {
    window.on_next_frame([weak, run](uikit::Window& win) {
        auto strong = weak.upgrade();
        if (!strong) return;
        StepOutcome outcome;
        win.app().update(*strong, [&](QuillonWindow& w, PerfCx& cx) { outcome = perf_frame_step(w, win, cx, *run); });
        if (outcome.pointer) win.dispatch(uikit::MouseMoveEvent{*outcome.pointer, std::nullopt, {}});
        if (outcome.over) {
            win.app().quit();
            return;
        }
        schedule_frame(win, weak, run);
        win.request_frame();
    });
}

// The frame interval of the display the window is on, in milliseconds.
std::optional<double> display_interval_ms(const uikit::Window& window) {
    const std::vector<uikit::Display> displays = window.displays();
    const uikit::Bounds<float> bounds = window.bounds().bounds;
    const uikit::Point<float> centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    // Off every display, the window counts as on the primary one, which the platforms list first.
    auto chosen = std::ranges::find_if(displays, [&](const uikit::Display& d) { return d.bounds.contains(centre); });
    if (chosen == displays.end()) chosen = displays.begin();
    if (chosen == displays.end() || !chosen->refresh_rate || *chosen->refresh_rate <= 0) return std::nullopt;
    return 1000.0 / *chosen->refresh_rate;
}

std::string two_decimals(std::optional<double> value) {
    return value ? fmt::format("{:.2f}", *value) : std::string("NaN");
}

uikit::Task<void> wake_probe(uikit::WeakHandle<QuillonWindow> weak, uikit::WindowId id, WakeProbe probe,
                             uikit::AsyncCtx acx) {
    for (;;) {
        bool ready = false;
        if (!acx.update(weak, [&](QuillonWindow& w, PerfCx&) { ready = listing_ready(w); }).has_value()) co_return;
        if (ready) break;
        co_await acx.timer(100ms);
    }
    co_await acx.timer(std::chrono::milliseconds(probe.settle_ms));
    if (probe.hover)
        if (uikit::Window* window = acx.app().window(id))
            (void)acx.update(weak, [&](QuillonWindow& w, PerfCx& cx) { open_map_unless_open(w, *window, cx); });
    for (int wake = 0; wake < kWakes; ++wake) {
        co_await acx.timer(500ms);
        uikit::Window* window = acx.app().window(id);
        if (window == nullptr) continue;
        const bool noted = acx.update(weak,
                                      [&](QuillonWindow& w, PerfCx& cx) {
                                          if (!w.platform->perf) return;
                                          w.platform->perf->wake_requested = acx.app().now();
                                          if (!probe.hover) cx.notify();
                                      })
                               .has_value();
        if (noted && probe.hover) {
            const float x = window->viewport_size().width * 0.5f - 250;
            window->dispatch(uikit::MouseMoveEvent{{x, wake % 2 == 0 ? 300.0f : 360.0f}, std::nullopt, {}});
        }
    }
    co_await acx.timer(500ms);
    std::string summary = "n=0";
    (void)acx.update(weak, [&](QuillonWindow& w, PerfCx&) {
        if (w.platform->perf) summary = perf_summary(w.platform->perf->wake);
    });
    std::optional<double> refresh;
    if (uikit::Window* window = acx.app().window(id)) refresh = display_interval_ms(*window);
    print_line(fmt::format("PERF wake {} refresh_ms={} bound_ms={}", summary, two_decimals(refresh),
                           two_decimals(refresh ? std::optional<double>(*refresh + 2.0) : std::nullopt)));
    acx.app().quit();
}

uikit::Task<void> minimize_probe(uikit::WindowId id, uikit::AsyncCtx acx) {
    co_await acx.timer(3s);
    uikit::Window* window = acx.app().window(id);
    if (window == nullptr) co_return;
    window->minimize();
    print_line("PERF minimized");
}

}  // namespace

std::atomic<bool>& terminal_command_sent() {
    static std::atomic<bool> sent{false};
    return sent;
}

bool listing_ready(const QuillonWindow& w) {
    return !w.tab.scanning && row_count(w.tab.listing) > 0;
}

std::string glyphs_line(const std::vector<std::size_t>& glyphs) {
    if (glyphs.empty()) return "PERF glyphs n=0";
    double total = 0;
    for (const std::size_t g : glyphs) total += static_cast<double>(g);
    return fmt::format("PERF glyphs n={} mean={:.0f}", glyphs.size(), total / static_cast<double>(glyphs.size()));
}

std::string rows_line(const QuillonWindow& w) {
    return fmt::format("PERF rows={} view={} sort={} group={} hidden={}", row_count(w.tab.listing),
                       name_of(kViewNames, w.view_mode), name_of(kSortNames, w.view_options.sort_key),
                       name_of(kGroupNames, w.view_options.group_mode), name_of(kHiddenNames, w.hidden));
}

StepOutcome perf_frame_step(QuillonWindow& w, uikit::Window& window, PerfCx& cx, FrameRun& run) {
    if (!w.platform->perf) return {true, std::nullopt};
    const uikit::TimePoint now = cx.app().now();
    // 1. The first time the listing is ready.
    if (!run.ready_at && listing_ready(w)) {
        run.ready_at = now;
        note_perf_ready(*w.platform->perf, now);
    }
    // 2. The start, once the listing has settled.
    if (run.ready_at && !run.started_at &&
        milliseconds_between(*run.ready_at, now) >= static_cast<double>(run.settings.settle_ms)) {
        run.started_at = now;
        if (run.settings.select_all) select_every_entry(w);
        w.platform->perf->measuring = true;
    }
    // 3. Nothing before the start; the frame intervals after it.
    if (!run.started_at) return {};
    const double e = seconds_between(*run.started_at, now);
    if (w.platform->perf->last_frame) {
        w.platform->perf->frames.push_back(milliseconds_between(*w.platform->perf->last_frame, now));
        if (run.settings.apps) run.glyphs.push_back(frame_glyphs(window));
    }
    w.platform->perf->last_frame = now;
    // 4. The end.
    if (e >= run.settings.amount) {
        end_of_run_report(w, run);
        return {true, std::nullopt};
    }
    // 5. The scenario.
    StepOutcome outcome;
    outcome.pointer = run_scenario(w, window, cx, run.settings, run.driver, e);
    cx.notify();
    return outcome;
}

void set_up_perf_runs(QuillonWindow& w, uikit::Window& window, PerfCx& cx, const PerfPlan& plan, PerfDriver driver) {
    uikit::App& app = cx.app();
    if (plan.frame_run || plan.wake) {
        w.platform->perf.emplace();
        w.platform->perf->start = w.platform->opened_at;
    }
    if (plan.frame_run) {
        auto run = std::make_shared<FrameRun>();
        run->settings = *plan.frame_run;
        run->driver = std::move(driver);
        schedule_frame(window, cx.weak_handle(), std::move(run));
        window.request_frame();
        app.platform().wake();
    } else if (plan.wake) {
        app.spawn([weak = cx.weak_handle(), id = window.id(), probe = *plan.wake](uikit::AsyncCtx acx) {
               return wake_probe(weak, id, probe, acx);
           })
            .detach();
    }
    if (plan.minimize) app.spawn([id = window.id()](uikit::AsyncCtx acx) { return minimize_probe(id, acx); }).detach();
}

}  // namespace quillon::app::startup::perf

// Times one frame of the UI layer: render, layout, prepaint and paint into the scene of a
// window-sized tree of list rows made of nested boxes, on the headless test platform with
// the null renderer, so that only the layer's own work is counted. Prints µs per frame
// for 2,000 and 20,000 boxes; the goal is at most 2 ms for 2,000 on one core, growing
// linearly with the box count.
//
// Usage: uikit_frame_bench [--frames N] [--rows N]

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/support/timing.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using quillon::bench::clock_ms;

// 50 boxes a row: the row, then seven cells of a box holding an icon, a label and a
// column of three small boxes.
constexpr int boxes_per_row = 50;

Element row(int index) {
    Box r;
    r.id(ElementId("row", static_cast<std::uint64_t>(index)))
        .flex_row()
        .items_center()
        .gap(px(4))
        .h(px(24))
        .padding_x(px(8))
        .bg(index % 2 ? rgb8(0x1e1e1e) : rgb8(0x232323))
        .hover([](StylePatch& s) { s.bg(rgb8(0x2c2c2c)); })
        .on_click([](const ClickEvent&, EventCx&) {});
    for (int c = 0; c < 7; ++c) {
        Box cell;
        cell.flex_row().items_center().gap(px(2)).min_w(px(0));
        if (c == 0)
            cell.w(px(200)).shrink_0();
        else
            cell.flex_1();
        Box icon;
        icon.size(px(14)).rounded(3).bg(rgb8(0x4a90d9));
        Box label;
        label.flex_1().min_w(px(0)).h(px(12)).bg(rgba8(0xffffff20));
        Box stack;
        stack.flex_col().gap(px(1));
        for (int k = 0; k < 3; ++k) stack.child(Box().w(px(6)).h(px(3)).bg(rgb8(0x888888)));
        cell.child(std::move(icon)).child(std::move(label)).child(std::move(stack));
        r.child(std::move(cell));
    }
    return r;
}

struct ListView {
    int rows = 40;
    Element render(Window&, Ctx<ListView>&) {
        Box list;
        list.id("list").size_full().flex_col().overflow_hidden().bg(rgb8(0x181818));
        for (int i = 0; i < rows; ++i) list.child(row(i));
        return list;
    }
};

double time_frames(int rows, int frames) {
    TestApp t;
    auto handle = *t.app().open_window<ListView>({.title = "bench", .size = {1100, 960}}, [&](Window&, App& app) {
        return app.create<ListView>([&](Ctx<ListView>&) { return ListView{rows}; });
    });
    Window& window = *t.app().window(handle.id());
    window.draw();  // warm the frames' buffers
    window.draw();
    // CPU time of this thread: the machine may be shared, and the goal is for one core.
    std::vector<double> us;
    for (int i = 0; i < frames; ++i) {
        const double start = clock_ms(CLOCK_THREAD_CPUTIME_ID);
        window.draw();
        us.push_back((clock_ms(CLOCK_THREAD_CPUTIME_ID) - start) * 1e3);
    }
    return quillon::bench::median(std::move(us));
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 200;
    int only_rows = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rows") == 0) only_rows = std::max(1, std::atoi(argv[i + 1]));
    }
    if (only_rows) {
        fmt::print("{:>7} boxes: {:8.0f} us of CPU per frame (median)\n", only_rows * boxes_per_row,
                   time_frames(only_rows, frames));
        return 0;
    }
    const double small = time_frames(40, frames);
    const double large = time_frames(400, std::max(1, frames / 10));
    fmt::print("{:>7} boxes: {:8.0f} us of CPU per frame (median; goal <= 2000)\n", 40 * boxes_per_row, small);
    fmt::print("{:>7} boxes: {:8.0f} us of CPU per frame (median; {:.1f}x the 2,000-box frame for 10x the boxes)\n",
               400 * boxes_per_row, large, large / small);
    return small <= 2000 ? 0 : 1;
}

#pragma once

#include <stdio.h>

#include <cstdio>
#include <optional>
#include <string>

// window_gl_floor, the bare SDL and EGL window the benchmarks that draw in a real window
// are measured beside: running it and reading its report. A benchmark that includes this
// defines GL_FLOOR_PROGRAM as the floor's path and depends on window_gl_floor.
#ifndef GL_FLOOR_PROGRAM
#error "GL_FLOOR_PROGRAM names window_gl_floor's path (target_compile_definitions)"
#endif

namespace quillon::bench {

// window_gl_floor's report: its time for one frame (its whole loop over the frame count),
// and the 95th percentile of its single frames, for comparison only.
struct FloorTimes {
    double ms = 0;
    double p95_ms = 0;
};

// Runs window_gl_floor for `frames` frames of its 1100x720 window, each a clear and swap,
// with a page of `glyphs` glyph quads when that is above 0; none when it did not run or
// printed no frame time.
inline std::optional<FloorTimes> floor_frame_ms(int frames, int glyphs) {
    std::string command = std::string(GL_FLOOR_PROGRAM) + " " + std::to_string(frames);
    if (glyphs > 0) command += " 1 " + std::to_string(glyphs);
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return std::nullopt;
    std::optional<double> ms;
    double p95 = 0;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        double value = 0, median = 0;
        int quads = 0;
        if (std::sscanf(line, "GL floor frames: median %lf ms, p95 %lf ms", &median, &value) == 2) p95 = value;
        if (glyphs == 0 && std::sscanf(line, "GL floor, clear and swap of 1100x720: %lf ms a frame", &value) == 1)
            ms = value;
        if (glyphs > 0 && std::sscanf(line, "GL floor, clear, %d glyph quads and swap of 1100x720: %lf ms a frame",
                                      &quads, &value) == 2)
            ms = value;
    }
    ::pclose(out);
    if (!ms) return std::nullopt;
    return FloorTimes{*ms, p95};
}

// Says on standard output that the floor gave no report; the benchmark's exit status then.
inline int floor_did_not_run() {
    std::fputs("the floor did not run: no X server? (run under xvfb-run)\n", stdout);
    return 1;
}

}  // namespace quillon::bench

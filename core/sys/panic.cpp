#include "core/sys/panic.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/log.h"

namespace quillon {
namespace {

std::string render_backtrace() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += fmt::format("  {:>2}: ", i);
        out += symbols ? symbols[i] : fmt::format("{}", frames[i]);
        out += '\n';
    }
    std::free(symbols);
    return out;
}

}  // namespace

void panic(std::string_view message, std::source_location where) {
    const std::string report = fmt::format("panicked at {}:{}:{}:\n{}\n{}", where.file_name(), where.line(),
                                           where.column(), message, render_backtrace());
    if (log::enabled(log::Level::Error, "quillon::panic")) {
        log::write(log::Level::Error, "quillon::panic", report);
        log::flush();
    }
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quillon

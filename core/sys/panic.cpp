/*
 * Turns a programming error or an uncaught exception into a report with a backtrace, then ends the
 * process. Two ways lead in: a direct call of panic, and the terminate handler that
 * install_panic_hook puts in place. Both write through log_report and share a flag per thread, so
 * a failure during reporting goes on to the abort without logging again.
 */
#include "core/sys/panic.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include <fmt/format.h>

#include "core/log.h"

namespace quillon {
namespace {

constexpr std::string_view panic_target = "quillon::panic";

// Written once by install_panic_hook; stays null when that never ran or no handler was set before.
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> hook_installed{false};

// A panic while reporting a panic (a failing log write, say) must not recurse.
thread_local bool panicking = false;

// backtrace_symbols answers null when it has no memory; the frames are then printed as bare
// addresses. The array and its strings are one malloc block, so a single free releases both.
std::string render_backtrace() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += fmt::format("  {:>2}: ", i);
        out += symbols ? symbols[i] : fmt::format("{}", frames[i]);
        if (i + 1 < count) out += '\n';
    }
    std::free(symbols);
    return out;
}

void log_report(const std::string& report) {
    if (log::max_level() == log::Level::Off) return;
    if (log::enabled(log::Level::Error, panic_target)) {
        log::write(log::Level::Error, panic_target, report);
        log::flush();
    }
}

// The demangler allocates with malloc, hence std::free as the deleter. A name it cannot decode
// comes back as it was.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

[[noreturn]] void on_terminate() {
    if (!panicking) {
        panicking = true;
        std::string what = "std::terminate was called without an active exception";
        std::string kind;
        if (std::exception_ptr current = std::current_exception()) {
            if (const std::type_info* type = abi::__cxa_current_exception_type()) kind = demangled(type->name());
            // Rethrowing is how the type behind an exception_ptr is reached; both catches end
            // here, so nothing escapes the handler.
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
                what = "exception of a type not derived from std::exception";
            }
        }
        // The handler runs before any unwinding, so the backtrace still shows the throw site.
        log_report(fmt::format("panicked at an uncaught exception{}{}:\n{}\n{}", kind.empty() ? "" : " of type ", kind,
                               what, render_backtrace()));
    }
    if (previous_terminate) previous_terminate();
    std::abort();
}

}  // namespace

void panic(std::string_view message, std::source_location where) {
    const std::string report = fmt::format("panicked at {}:{}:{}:\n{}\n{}", where.file_name(), where.line(),
                                           where.column(), message, render_backtrace());
    // The flag guards the log alone: a nested panic still prints its report on standard error. The
    // abort below raises SIGABRT without passing through on_terminate, so the report is not logged
    // twice.
    if (!panicking) {
        panicking = true;
        log_report(report);
    }
    std::fputs(report.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void install_panic_hook() {
    // The exchange lets one caller through; a second pass would store on_terminate as its own
    // predecessor and make it call itself.
    if (hook_installed.exchange(true)) return;
    previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace quillon

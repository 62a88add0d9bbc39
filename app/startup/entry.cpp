#include "app/startup/entry.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/startup/clean_mode.h"
#include "app/startup/perf/perf.h"
#include "app/startup/tool_server/tool_server.h"
#include "core/log.h"
#include "core/sys/thread.h"
#include "core/utf8.h"

namespace quillon::app::startup {

Mode choose_mode(std::span<const std::string> raw_args) {
    if (!raw_args.empty() && (raw_args.front() == "clean" || raw_args.front() == "--clean")) return Mode::Clean;
    for (const std::string& arg : raw_args)
        if (arg == "--mcp") return Mode::ToolServer;
    return Mode::Window;
}

std::vector<std::string> utf8_args(std::span<const std::string> raw_args) {
    std::vector<std::string> out;
    for (const std::string& arg : raw_args)
        if (is_valid_utf8(arg)) out.push_back(arg);
    return out;
}

void quillon_main(int argc, char** argv, host::StartupHost& host, const WindowModeOptions& options) {
    // In every mode, before any thread starts: a helper or peer that closed its end (a
    // clipboard tool, a share target, a tool-server reader) must fail the write with
    // EPIPE rather than end the program. Programs started later get the default back.
    ::signal(SIGPIPE, SIG_IGN);
    (void)perf::process_start_instant();
    set_current_thread_name("main");
    const std::vector<std::string> raw_args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    int code = 0;
    switch (choose_mode(raw_args)) {
        case Mode::Clean:
            code = run_clean_mode(std::span(raw_args).subspan(1));
            break;
        case Mode::ToolServer:
            code = tool_server::run_tool_server(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
            break;
        case Mode::Window:
            code = run_window_mode(host, raw_args, options);
            break;
    }
    // Detached threads (the log writer, the bus thread, warm-ups) may still run: ending
    // without running static destructors keeps them from touching what those destroy.
    log::flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace quillon::app::startup

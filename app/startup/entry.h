#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/startup/window_start.h"

// The program's entry: the command line picks the clean, tool-server or window mode.
namespace quillon::app::startup {

enum class Mode : std::uint8_t { Clean, ToolServer, Window };

// "clean" or "--clean" as the first argument, else "--mcp" anywhere, else the window.
Mode choose_mode(std::span<const std::string> raw_args);

// The arguments that are valid UTF-8, in order; the window mode reads only these.
std::vector<std::string> utf8_args(std::span<const std::string> raw_args);

// Runs the mode the arguments choose and ends the process with its code; the window mode
// reaches the windows through `host`.
[[noreturn]] void quillon_main(int argc, char** argv, host::StartupHost& host, const WindowModeOptions& options = {});

}  // namespace quillon::app::startup

#pragma once

#include <source_location>
#include <string_view>

namespace quillon {

// Ends the program over a programming error: logs the message with its source location
// and a backtrace under "quillon::panic", flushes the log, reports on standard error
// and aborts.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace quillon

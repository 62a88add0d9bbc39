#pragma once

#include <source_location>
#include <string_view>

namespace quillon {

// Ends the program over a programming error: logs "panicked at file:line:column:", the
// message and a backtrace at Error under "quillon::panic", flushes the log (waiting at
// most about a second), prints the same report on standard error and aborts.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Makes an uncaught exception (and any other call of std::terminate) leave the same
// kind of entry in the log before the previous terminate handler reports and aborts.
// Installed once by the program when its logger is in place; later calls do nothing.
void install_panic_hook();

}  // namespace quillon

#pragma once

#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "linux/exec.h"

// Outside tools run through the program's own launcher (no shell); a benchmark that
// includes this links quillon_linux.
namespace quillon::bench {

// Runs `program` with `args` and waits for it; answers whether it succeeded, having said
// on standard error why not.
inline bool run_tool(const std::string& program, std::vector<std::string> args) {
    auto ran = quillon_linux::run_output(program, std::move(args));
    if (!ran) fmt::print(stderr, "{} failed: {}\n", program, ran.error().text);
    return ran.has_value();
}

}  // namespace quillon::bench

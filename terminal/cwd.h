#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The folder reports a shell sends with OSC 7 ("ESC ] 7 ; file://host/path BEL"), picked out
// of its output on the side while the output itself goes to the emulator unchanged.
namespace quillon::terminal {

// The longest unfinished report, counted from its ESC, that is kept for the next read.
inline constexpr std::size_t kOsc7CarryLimit = 8192;

// Scans `carry` followed by `block` and answers the folder (UTF-8) of the last complete,
// valid report in them, or nothing. `carry` is replaced by what the next scan must see
// again: the start of a marker cut by the end of `block`, or an unfinished report of at
// most kOsc7CarryLimit bytes; a longer one is dropped, so its later end goes unnoticed.
std::optional<std::string> scan_osc7(std::string& carry, std::string_view block);

}  // namespace quillon::terminal

#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quillon::fuzz {

using FuzzEntry = int (*)(const std::uint8_t*, std::size_t);

// Feeds `entry` every file of `folder` once, in name order; the folder must hold at least
// one. A crash or a broken property ends the test program, naming the file on the way.
void replay_corpus(const std::filesystem::path& folder, FuzzEntry entry);

}  // namespace quillon::fuzz

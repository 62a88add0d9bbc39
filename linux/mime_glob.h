#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "linux/environment.h"

// The MIME type of an item from its name alone, through the "*.ext" patterns of the
// shared MIME-info database's globs2 files; folders are recognised through the file
// system. Contents are never read.
namespace quillon_linux {

// Lower-cased extension (ASCII letters only lowered, no leading dot) to MIME type.
using MimeGlobTable = std::unordered_map<std::string, std::string>;

// The table of the "mime/globs2" files of the data folders: within a file the highest
// weight wins (the earlier line at equal weight); across files the data home overrides
// every data folder and an earlier data folder a later one.
MimeGlobTable load_mime_globs(const EnvironmentView& env = {});

// "inode/directory" for a folder (links followed), else the type stored for the
// extension of the final name; nothing without an extension or a known one. The table
// is built from the process environment on the first call and kept for the process.
std::optional<std::string> guess_mime_type(const std::filesystem::path& path);

// Test hook: forgets the table so the next lookup builds it again. No lookup may run
// meanwhile.
void reset_mime_globs_for_testing();

}  // namespace quillon_linux

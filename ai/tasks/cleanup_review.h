#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ai/tasks/cluster.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/lf-providers/text_request.h"

// The model's part of a clean-up: what it is told about the folder's remaining items
// (their kind, size, age and name, never their contents), how its answer becomes picks,
// and the finds those picks make once measured on disk.
namespace quillon::ai {

// The lines of items the model sees at most; the others are only counted.
inline constexpr std::size_t kReviewLines = 300;
// The longest reason a pick keeps, in characters, and the least confidence kept.
inline constexpr std::size_t kPickReasonLength = 160;
inline constexpr double kPickConfidence = 0.6;

// The review's fixed instructions.
std::string_view cleanup_review_system_prompt();

// A size in decimal units: "999 B", "1.5 KB", … up to TB ("2048.0 TB" past it).
std::string review_size_text(std::uint64_t bytes);

// The message listing `listing` as of `now` (seconds since the epoch): today's UTC date
// and the columns, then the oldest 300 items (ties: the larger first, an unknown size
// the largest), one line each, then how many were left out.
std::string review_listing_text(const std::vector<ReviewItem>& listing, std::int64_t now);

// The whole request: the instructions, the listing as its one message, a short JSON
// answer asked for at temperature 0.
lumenforge::providers::TextRequest cleanup_review_request(const std::vector<ReviewItem>& listing, std::int64_t now);

// A verdict the review accepted, tied to the listed item it named.
struct AiPick {
    std::string name;            // exactly as the model wrote it
    std::filesystem::path path;  // the listed item's own path, its name's bytes as they are
    std::string reason;          // at most 160 characters
    bool operator==(const AiPick&) const = default;
};

// The picks in the model's answer, or one of the three phrases saying why it could not
// be read. A verdict counts only when it names exactly one listed item (any of them,
// also those left out of the message), not one of `shown_names`, with a reason and a
// confidence of at least 0.6, and no earlier pick named the same item.
std::expected<std::vector<AiPick>, std::string> read_review_answer(std::string_view answer,
                                                                   const std::vector<ReviewItem>& listing,
                                                                   const std::set<std::string>& shown_names);

// The finds of the picks, in order: a folder measured (the link to it followed), a file
// with its size. A pick that would take one of `own_folders` with it is dropped. Once
// `cancel` is raised the remaining picks are passed over. Reads only; meant for a
// background thread.
std::vector<CleanupFind> collect_ai_finds(const std::vector<AiPick>& picks,
                                          const std::vector<std::filesystem::path>& own_folders,
                                          const std::shared_ptr<const lumenforge::providers::StopSignal>& cancel);

}  // namespace quillon::ai

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Reading the text of pictures on this computer, without any AI provider, through the
// tesseract program: its input cleaned up first, its runs bounded in time, and its
// results kept per unchanged file for the life of the process.
namespace quillon::ai {

namespace ocr_outcome {
// Readable text, trimmed, never empty.
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
// A recognizer ran and found no readable text.
struct NoText {
    bool operator==(const NoText&) const = default;
};
// No recognizer is available, recognition failed or timed out, or the picture could not
// be handed over.
struct Failed {
    bool operator==(const Failed&) const = default;
};
}  // namespace ocr_outcome

using OcrOutcome = std::variant<ocr_outcome::Text, ocr_outcome::NoText, ocr_outcome::Failed>;

// Whether a recognizer's answer holds something readable: not blank, and not the reply
// "No text found." (ASCII letter case ignored) that the transcription prompt asks of a
// vision model for a picture without text.
bool is_readable_text(std::string_view text);

// The text of a picture file, from the cache when the file is unchanged. Pictures whose
// longer side exceeds 2,700 pixels are first shrunk to fit 2,400 × 2,400.
OcrOutcome recognize_picture_text(const std::filesystem::path& path);

// The text of picture bytes in memory (`extension` "jpg" or "png" names their format),
// through a private temporary file. Not cached.
OcrOutcome ocr_picture_bytes(std::string_view bytes, std::string_view extension);

// Runs the recognizers on a picture file; not cached.
OcrOutcome run_local_ocr(const std::filesystem::path& path);

// What the cache tells files apart by: the path as given, its size and modification time.
struct OcrCacheKey {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
    bool operator==(const OcrCacheKey&) const = default;
};

// Test seams: forgetting the tesseract location and every cached result, the time limit
// of one tesseract run, and direct access to the cache.
void reset_ocr_for_testing();
void set_ocr_time_limit_for_testing(unsigned seconds);
void store_ocr_result_for_testing(const OcrCacheKey& key, const OcrOutcome& outcome);
std::size_t ocr_cache_size_for_testing();

}  // namespace quillon::ai

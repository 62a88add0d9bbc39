#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/hub/hub.h"
#include "lumenforge-core/lf-providers/text_request.h"
#include "uikit/app.h"

// Reading the text of pictures: first on this computer by the text recogniser, then, for
// the pictures it found nothing in, by the chat's model. In the chat the reading is the
// answer in flight, one step per picture; the rename task reads the same way and counts
// its progress in the folder-task slot.
namespace quillon::app::ai::hub {

// The end result of one picture.
struct PictureText {
    enum class Kind : std::uint8_t { Text = 0, NoText = 1, Failed = 2 };
    Kind kind = Kind::NoText;
    std::string text;  // the text, or the failure text
    bool operator==(const PictureText&) const = default;
};

inline constexpr std::size_t kFewestPictureReaders = 3;
inline constexpr std::size_t kMostPictureReaders = 6;
// Pictures go to the model this many at a time.
inline constexpr std::size_t kPictureModelGroup = 3;

// Half the processors, 3 to 6; 3 when their number is unknown.
std::size_t picture_reader_count(std::optional<std::size_t> processors);
// Puts a processor count in place of the system's (none: the system's again).
void set_processor_count_for_testing(std::optional<std::optional<std::size_t>> processors);

// The model's request for one picture's text.
lumenforge::providers::TextRequest picture_text_request(lumenforge::providers::Picture picture);
// Loads the picture and builds its request, or answers the loading error text.
std::expected<lumenforge::providers::TextRequest, std::string> ocr_prompt_worker(const std::filesystem::path& path);

// Starts the reading of `paths` and answers its task, whose output is one result per
// picture in their order. `try_model_always`: a picture without local text goes to the
// model as well, whether the model sees pictures or not; `progress_in_chat`: each picture
// ends its step of the answer in flight, else it counts in the folder task's progress.
uikit::Task<std::vector<PictureText>> picture_text_privacy(AiHub& hub, HubCx& cx,
                                                           std::vector<std::filesystem::path> paths,
                                                           bool try_model_always, bool progress_in_chat,
                                                           std::shared_ptr<StopControl> token);

// Reads the pictures' text into the open chat as the answer in flight; dropped while an
// answer is in flight or with the assistant off.
void read_pictures_text(AiHub& hub, HubCx& cx, std::vector<std::filesystem::path> paths);

// The answer text of the results: one picture's text alone, or a heading per picture.
// The failure of a single picture goes into `failed` instead.
void write_pictures_text(::quillon::ai::ChatMessage& answer, const std::vector<std::string>& names,
                         const std::vector<PictureText>& results, std::string_view no_text);

void on_extract_text(uikit::App& app, const HubHandle& hub, std::filesystem::path path);
void on_extract_text_many(uikit::App& app, const HubHandle& hub, std::vector<std::filesystem::path> paths);

}  // namespace quillon::app::ai::hub

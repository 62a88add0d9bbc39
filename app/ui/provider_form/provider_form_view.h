#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/provider_form/form.h"
#include "app/settings/copy.h"
#include "app/window/fwd.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// How the provider form is drawn from its state: the kind chips, the fields with their
// drop-downs, the Test row with the model status line, the check panel and the save error,
// inside the assistant's sheet frame. Nothing here keeps state between frames; every
// click goes through the form's operations.
namespace quillon::app::ui::provider_form {

// The colour roles of the form in one look.
struct FormColours {
    uikit::Rgba neutral;  // labels, idle states, the chips' names
    uikit::Rgba accent;   // the chosen chip, a loaded list, a passed check
    uikit::Rgba notice;   // the dot of local kinds, checks worth another try
    uikit::Rgba error;    // failures and the save error
    uikit::Rgba card;     // a chip at rest
    uikit::Rgba hover;    // a chip or row under the pointer
    uikit::Rgba field;    // the field boxes
    uikit::Rgba label;    // section labels and placeholders
    uikit::Rgba link;     // the key link
    uikit::Rgba border;
    uikit::Rgba text;
};
FormColours form_colours(bool dark);

// The look of a check's state: its colour and icon.
enum class CheckTone : std::uint8_t { running, ok, notice, error };

// What the check panel says.
struct CheckView {
    std::string title;
    std::vector<std::string> lines;
    CheckTone tone = CheckTone::running;
};

// "{provider}", "{address}" and "{model}" replaced, in that order.
std::string fill_check_placeholders(std::string_view text, std::string_view provider, std::string_view address,
                                    std::string_view model);

// How long the model took to answer: "< 0.1 s" under 100 ms, else seconds with one decimal.
std::string answer_seconds_text(std::chrono::nanoseconds took);

// The panel for `check` of the provider `fields` describe; none while no check has run.
std::optional<CheckView> check_view(const ai::provider_form::ConnectionCheck& check,
                                    const ai::provider_form::ProviderFields& fields,
                                    const settings::CopyCatalog& catalog);

// The model status line's text for `models`.
std::string model_status_text(const ai::provider_form::ModelListing& models, const settings::CopyCatalog& catalog);

// The sheet "ai-provider-sheet" of `form` in its frame; the inputs show their caret only
// while `focused` is set and the form's focused input is theirs.
uikit::Element render_provider_form(const ai::provider_form::ProviderForm& form, const settings::CopyCatalog& catalog,
                                    bool dark, bool focused, uikit::Size<float> window_size, uikit::Window& window,
                                    const ai::AiLink& link, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::provider_form

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/connection_check.h"
#include "app/ai/sheet_slot.h"
#include "app/ui/components/fwd.h"
#include "lumenforge-core/lf-providers/check_problem.h"
#include "lumenforge-core/lf-providers/model_list.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/image.h"
#include "uikit/element/list.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

namespace quillon::app::ai {
class AiHost;
class AiLink;
}  // namespace quillon::app::ai

// The provider form: the sheet in which a provider is added or edited, its kind, address,
// key, chat model and embedding model, the model names its server lists, the connection
// check and saving. Everything here runs on the main thread inside an update of the main
// window; listing, checking and storing the key run as tasks whose results come back as
// the assistant's record's events (app/ai/ai_events.h), find the form again in the
// window's dialog slot and are dropped when it has gone or moved on.
namespace quillon::app::ai::provider_form {

// Which drop-down under a model field is open.
enum class FormList : std::uint8_t { none, model, embed };

// The form's four inputs.
enum class FormInput : std::uint8_t { model, embed, address, key };

// The model names the provider reported.
struct ModelsIdle {
    bool operator==(const ModelsIdle&) const = default;
};
struct ModelsLoading {
    bool operator==(const ModelsLoading&) const = default;
};
struct ModelsLoaded {
    std::vector<std::string> names;  // byte order, each once
    bool operator==(const ModelsLoaded&) const = default;
};
struct ModelsFailed {
    std::string text;  // the provider error's display text
    bool operator==(const ModelsFailed&) const = default;
};
using ModelListing = std::variant<ModelsIdle, ModelsLoading, ModelsLoaded, ModelsFailed>;

// The connection check as the form shows it: none since the last edit that matters, one
// under way, or its outcome.
struct CheckIdle {
    bool operator==(const CheckIdle&) const = default;
};
struct CheckRunning {
    bool operator==(const CheckRunning&) const = default;
};
using ConnectionCheck = std::variant<CheckIdle, CheckRunning, hub::CheckConnected, lumenforge::providers::CheckProblem>;

// The form's state, the provider form variant of the window's assistant sheet.
struct ProviderForm {
    lumenforge::providers::ProviderKind kind = lumenforge::providers::ProviderKind::Ollama;
    uikit::Handle<ui::components::TextInput> model_input;
    uikit::Handle<ui::components::TextInput> embed_input;
    uikit::Handle<ui::components::TextInput> address_input;  // empty: the kind's default address
    uikit::Handle<ui::components::TextInput> key_input;      // always starts empty; masked
    std::vector<uikit::Subscription> subscriptions;          // the window's listeners on the inputs
    std::optional<std::string> editing_id;                   // none while adding
    ModelListing models;
    std::uint64_t models_generation = 0;  // a listing result is kept only while it matches
    FormList open_list = FormList::none;
    std::size_t highlighted = 0;
    uikit::ScrollHandle list_scroll;
    uikit::HoverPause list_hover;  // the open drop-down's rows under the wheel
    ConnectionCheck check;
    std::uint64_t check_generation = 0;  // a check result is kept only while it matches
    std::optional<std::string> save_error;
    bool saving = false;                     // while a typed key is being stored
    std::optional<FormInput> focused_input;  // kept for the sheet's caret
    uikit::ScrollHandle body_scroll;
    // A drop-down just opened: once laid out, the body scrolls so its field and list show.
    bool reveal_list = false;
};

// What the fields say, for listing, checking and saving: the address trimmed (the kind's
// default when empty), the model trimmed, the key trimmed (none when empty, and none for
// a kind that needs no key, whose field is hidden), the kind.
using ProviderFields = lumenforge::providers::ProviderSpec;

// The wait between the last stroke in the address or key field and the listing it starts.
inline constexpr std::chrono::milliseconds kListingDelay{600};

// Whether a provider of this kind needs an API key: every kind but the two that run on
// this computer.
bool kind_needs_key(lumenforge::providers::ProviderKind kind);

// The provider form the dialog slot holds, if it holds one.
template <typename Slot>
auto* provider_form_in(Slot& slot) {
    return open_ai_sheet<ProviderForm>(slot);
}
// The open provider form, when the window's dialog slot holds one.
ProviderForm* open_provider_form_state(AiHost& host);

// ---- Opening and reading.

// Puts a form for a new provider (none) or the saved provider `editing` into the dialog
// slot, replacing what it held, and lists the provider's models quietly when it can.
// Editing an id that is not saved gives an empty form that saves under that id.
void open_provider_form(AiHost& host, std::optional<std::string> editing);

ProviderFields read_provider_form(const ProviderForm& form, const uikit::App& app);

// The inputs the keyboard walks: model, embedding model, address, then the key only for a
// kind that needs one.
std::vector<uikit::Handle<ui::components::TextInput>> provider_form_inputs(const ProviderForm& form);

// ---- Edits.

// The kind chooser: a new kind drops the listed names and the check's outcome, then lists
// again at once, except for a new provider of a kind that needs a key, which lists only
// once a key is typed.
void change_provider_kind(AiHost& host, lumenforge::providers::ProviderKind kind);

// A name from a drop-down goes into its field; this is no edit, so neither the check nor
// the listing changes.
void pick_listed_model(AiHost& host, FormList list, std::string_view name);

// The button beside a model field: closes its drop-down, opens it over loaded names, or
// lists the names first.
void toggle_form_list(AiHost& host, FormList list);

// Up, Down, Enter and Escape while a drop-down of the open provider form is open; answers
// whether the key was taken. Other keys, and every key while no drop-down is open, are
// left to the window.
bool form_list_key(AiHost& host, const uikit::KeyDownEvent& key);

// The listeners the form's view attaches to its elements: each runs `body` on the window's
// host while the window lives.
template <typename E>
using FormListenerBody = std::function<void(AiHost&, const E&, uikit::EventCx&)>;
uikit::Listener<uikit::ClickEvent> form_click_listener(FormListenerBody<uikit::ClickEvent> body, const AiLink& link);
uikit::Listener<uikit::ScrollWheelEvent> form_wheel_listener(FormListenerBody<uikit::ScrollWheelEvent> body,
                                                             const AiLink& link);
uikit::Listener<uikit::MouseMoveEvent> form_move_listener(FormListenerBody<uikit::MouseMoveEvent> body,
                                                          const AiLink& link);
// On the block of a model field whose drop-down has just opened: once the block is laid
// out, the form's body scrolls the least that shows it whole, or to its top when it is
// taller than the body's view.
uikit::BoundsListener reveal_open_list_listener(const AiLink& link);

// ---- Model names.

// Bumps the form's listing generation and lists after `delay` unless a later listing, a
// kind change or the form's closing came first. Quiet listings of a new provider show no
// failure.
void schedule_model_listing(AiHost& host, uikit::Duration delay, bool report_errors);

// "List models again": lists now and reports a failure.
void refresh_models(AiHost& host);

// ---- What the form's tasks hand back (app/ai/ai_events.h). Each finds its form again by
// `form`, the entity of the form's model input, and drops its result when the slot holds
// no form or another one, or when the form has moved on since.

// The names of listing `generation` came, or the listing ended without them: loaded (the
// model list opens over an empty model field), failed, or quietly idle for a quiet
// listing of a new provider.
void finish_listing(AiHost& host, uikit::EntityId form, std::uint64_t generation, bool report_errors,
                    std::optional<lumenforge::providers::ModelListResult> answer);
// The pause before listing `generation` is over: the form lists its names with the hub's
// runtime, or shows none for a new provider that needs a key and has none typed.
void begin_listing(AiHost& host, uikit::EntityId form, std::uint64_t generation, bool report_errors);
// The keyed save's end: the provider is saved once its key is kept, and the form, when
// still open, closes in `window`; a key that was not kept leaves everything as it was,
// with the reason.
void finish_keyed_save(AiHost& host, uikit::Window& window, uikit::EntityId form,
                       ::quillon::ai::ProviderConfig provider, const std::expected<void, std::string>& stored);

// The names a drop-down shows: the chat names (model) or the embedding names (embed) of the
// loaded list, best matches of the field's text first; the whole list when the field
// holds one of them exactly.
std::vector<std::string> filter_model_list(const ProviderForm& form, FormList list, const uikit::App& app);

// ---- The connection check.

// The test button: starts the hub's connection check of what the fields say, unless one
// runs already or the assistant has no provider runtime.
void start_connection_check(AiHost& host);

// The check's report for check `generation`: kept when the window still shows the form
// and no edit has come since; a connected report with names also fills a list that is not
// loaded yet.
void show_check_result(AiHost& host, hub::ConnectionCheckReport report, std::uint64_t generation);

// ---- Saving.

// The id a new provider of `kind` gets: the kind's name, else that name followed by "-2",
// "-3", … whichever is the first no saved provider has.
std::string new_provider_id(const ::quillon::ai::AiSettings& settings, lumenforge::providers::ProviderKind kind);

// Save: the form `sheet`, taken out of the dialog slot, is saved, or put back with the
// reason it was not. A typed key of a kind that needs one is stored first, and the
// provider only once the key is kept; while that store runs the form is put back as it
// is and a second Save starts nothing.
void save_provider_form(AiHost& host, AiSheet sheet, uikit::Window& window);

// ---- The kind's face.

// The asset path of the kind's logo ("ai/providers/openai.svg"); the two Ollama kinds share one.
std::string_view provider_icon_asset(lumenforge::providers::ProviderKind kind);
// The kind's logo, 18 px square, tinted `colour`.
uikit::Svg provider_icon(lumenforge::providers::ProviderKind kind, uikit::Rgba colour);

}  // namespace quillon::app::ai::provider_form

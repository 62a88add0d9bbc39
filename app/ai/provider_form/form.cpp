#include "app/ai/provider_form/form.h"

#include <algorithm>
#include <utility>

#include "app/ai/ai_events.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/hub/provider_keys.h"
#include "app/ai/hub/providers.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/sheet_slot.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/unicode.h"
#include "lumenforge-core/lf-providers/model_list.h"
#include "lumenforge-core/lf-providers/model_names.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "search/list_filter.h"
#include "uikit/exec/channel.h"

namespace quillon::app::ai::provider_form {
namespace {

namespace providers = lumenforge::providers;
namespace store = ::quillon::ai;
using providers::ProviderKind;
using ui::components::InputChanged;
using ui::components::TextInput;
using TextHandle = uikit::Handle<TextInput>;
using Runtime = std::shared_ptr<providers::ProviderRuntime>;

constexpr std::string_view kLog = "quillon::ai::provider_form";

// A form is told from another one opened later by its model input, which it alone holds:
// generations start again at 0 in every form.
using FormIdentity = uikit::EntityId;

FormIdentity identity_of(const ProviderForm& form) {
    return form.model_input.id();
}

// The open form when it is the one a task started from.
ProviderForm* same_form(AiHost& host, FormIdentity identity) {
    ProviderForm* form = open_provider_form_state(host);
    return form && identity_of(*form) == identity ? form : nullptr;
}

std::string field_text(const uikit::App& app, const TextHandle& input) {
    return input.is_valid() ? app.read(input).text : std::string();
}

std::string trimmed_field(const uikit::App& app, const TextHandle& input) {
    return std::string(unicode::trim_white_space(field_text(app, input)));
}

void redraw(AiHost& host) {
    host.redraw();
    host.notify();
}

bool models_loaded(const ProviderForm& form) {
    return std::holds_alternative<ModelsLoaded>(form.models);
}

std::vector<std::string> sorted_once(std::vector<std::string> names) {
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The hub's runtime; none without a hub or while the assistant is off.
Runtime form_runtime(AiHost& host) {
    if (!host.record().hub) return nullptr;
    return host.app().update(*host.record().hub,
                             [](hub::AiHub& hub, hub::HubCx&) { return hub::hub_provider_runtime(hub); });
}

// Every edit of the address or the key: the check's outcome no longer holds, and the
// names are listed again once the typing has paused.
void address_or_key_edited(AiHost& host) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form) return;
    ++form->check_generation;
    form->check = CheckIdle{};
    schedule_model_listing(host, kListingDelay, true);
    redraw(host);
}

// Typing in a model field: the drop-down shows the listed names matching it. Only the chat
// model takes part in the check.
void list_field_edited(AiHost& host, FormList list) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form) return;
    if (list == FormList::model) {
        ++form->check_generation;
        form->check = CheckIdle{};
    }
    if (models_loaded(*form)) {
        form->highlighted = 0;
        form->reveal_list = form->reveal_list || form->open_list != list;
        form->open_list = list;
    }
    redraw(host);
}

// The window's listener on one input of the form; an input of a form no longer open is
// ignored.
template <typename Reaction>
uikit::Subscription watch_input(AiHost& host, const TextHandle& input, Reaction reaction) {
    return host.on_input_changed(input, [reaction, emitter = input.id()](AiHost& self) {
        const ProviderForm* form = open_provider_form_state(self);
        if (!form) return;
        const bool ours = emitter == form->model_input.id() || emitter == form->embed_input.id() ||
                          emitter == form->address_input.id() || emitter == form->key_input.id();
        if (ours) reaction(self);
    });
}

// ---- Listing.

uikit::Task<void> listing_task(ProviderFields fields, std::optional<std::string> editing_id, Runtime runtime,
                               FormIdentity identity, std::uint64_t generation, bool report_errors, AiLink link,
                               uikit::AsyncCtx acx) {
    // A saved provider lists with its stored key when none is typed.
    if (!fields.api_key && kind_needs_key(fields.kind) && editing_id)
        fields.api_key = co_await hub::load_stored_key(hub::provider_key_queue(acx.app()), *editing_id);
    uikit::Receiver<providers::ModelListResult> listing(runtime->list_models(fields));
    std::optional<providers::ModelListResult> answer = co_await listing.recv();
    link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{ai_event::ModelsListed{identity, generation, report_errors, std::move(answer)}});
    });
}

uikit::Task<void> listing_after(uikit::Duration delay, FormIdentity identity, std::uint64_t generation,
                                bool report_errors, AiLink link, uikit::AsyncCtx acx) {
    if (delay > uikit::Duration::zero()) co_await acx.timer(delay);
    link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{ai_event::ListingDue{identity, generation, report_errors}});
    });
}

// ---- Saving.

// Stores the typed key; its end goes back to the form with the platform window the Save
// was pressed in.
uikit::Task<void> keyed_save(AiLink link, uikit::WindowId window, FormIdentity identity, store::ProviderConfig provider,
                             std::string key, uikit::AsyncCtx acx) {
    std::expected<void, std::string> stored =
        co_await hub::store_provider_key(hub::provider_key_queue(acx.app()), provider.id, std::move(key));
    link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{ai_event::KeyStored{window, identity, std::move(provider), std::move(stored)}});
    });
}

ConnectionCheck check_of(std::variant<hub::CheckConnected, providers::CheckProblem> outcome) {
    if (auto* connected = std::get_if<hub::CheckConnected>(&outcome)) return std::move(*connected);
    return std::get<providers::CheckProblem>(std::move(outcome));
}

// The form's check: its report goes to the window's form as check `generation`.
uikit::Task<void> connection_check_task(providers::ProviderSpec spec, std::optional<std::string> saved_provider_id,
                                        std::shared_ptr<providers::ProviderRuntime> runtime, std::uint64_t generation,
                                        AiLink link, uikit::AsyncCtx acx) {
    hub::ConnectionCheckReport report =
        co_await hub::check_connection(std::move(spec), std::move(saved_provider_id), std::move(runtime), acx);
    link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{ai_event::ConnectionChecked{std::move(report), generation}});
    });
}

}  // namespace

// ---- What the tasks hand back.

void finish_listing(AiHost& host, FormIdentity identity, std::uint64_t generation, bool report_errors,
                    std::optional<providers::ModelListResult> answer) {
    ProviderForm* form = same_form(host, identity);
    if (!form || form->models_generation != generation) return;
    if (answer && *answer) {
        form->models = ModelsLoaded{sorted_once(std::move(**answer))};
    } else if (!report_errors && !form->editing_id) {
        form->models = ModelsIdle{};  // a quiet listing of a new provider fails silently
    } else {
        const providers::ProviderError error = answer ? answer->error() : providers::ProviderError::Stopped{};
        form->models = ModelsFailed{error.text()};
    }
    if (models_loaded(*form) && trimmed_field(host.app(), form->model_input).empty()) {
        form->highlighted = 0;
        form->reveal_list = form->reveal_list || form->open_list != FormList::model;
        form->open_list = FormList::model;
    }
    redraw(host);
}

void begin_listing(AiHost& host, FormIdentity identity, std::uint64_t generation, bool report_errors) {
    ProviderForm* form = same_form(host, identity);
    if (!form || form->models_generation != generation) return;
    Runtime runtime = form_runtime(host);
    if (!runtime) return;
    form = same_form(host, identity);
    if (!form) return;
    ProviderFields fields = read_provider_form(*form, host.app());
    // A new provider that needs a key has none stored: there is nothing to list with.
    if (kind_needs_key(fields.kind) && !fields.api_key && !form->editing_id) {
        form->models = ModelsIdle{};
        redraw(host);
        return;
    }
    form->models = ModelsLoading{};
    redraw(host);
    host.app()
        .spawn([fields = std::move(fields), editing = form->editing_id, runtime = std::move(runtime), identity,
                generation, report_errors, link = host.link()](uikit::AsyncCtx acx) mutable {
            return listing_task(std::move(fields), std::move(editing), std::move(runtime), identity, generation,
                                report_errors, std::move(link), acx);
        })
        .detach();
}

void finish_keyed_save(AiHost& host, uikit::Window& window, FormIdentity identity, store::ProviderConfig provider,
                       const std::expected<void, std::string>& stored) {
    ProviderForm* form = same_form(host, identity);
    if (!stored) {
        QLOG_WARN(kLog, "key for {} not saved: {}", provider.id, stored.error());
        if (form) {
            form->saving = false;
            form->save_error = settings::fill_placeholder(settings::copy_str(host.catalog(), "ai", "key_not_saved"),
                                                          "{error}", stored.error());
            redraw(host);
        }
        return;
    }
    if (host.record().hub)
        host.app().update(*host.record().hub,
                          [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::save_provider(hub, hcx, std::move(provider)); });
    if (same_form(host, identity)) {
        host.clear_slot();
        host.focus_window(window);
    }
    redraw(host);
}

bool kind_needs_key(ProviderKind kind) {
    return !providers::is_local_kind(kind);
}

ProviderForm* open_provider_form_state(AiHost& host) {
    return host.open_sheet<ProviderForm>();
}

// ---- Opening and reading.

void open_provider_form(AiHost& host, std::optional<std::string> editing) {
    uikit::App& app = host.app();
    ProviderForm form;
    std::string model;
    std::string embed;
    std::string address;
    if (editing && host.record().hub) {
        const store::AiSettings settings = app.update(
            *host.record().hub, [](hub::AiHub& hub, hub::HubCx&) { return hub::read_ai_settings_copy(hub); });
        for (const store::ProviderConfig& provider : settings.providers) {
            if (provider.id != *editing) continue;
            form.kind = provider.kind;
            model = provider.model;
            embed = provider.embed_model.value_or("");
            address = provider.base_url.value_or("");
            break;
        }
    }
    form.editing_id = std::move(editing);
    form.model_input = ui::components::new_text_input_with_text(app, model);
    form.embed_input = ui::components::new_text_input_with_text(app, embed);
    form.address_input = ui::components::new_text_input_with_text(app, address);
    // A stored key is never shown: the field starts empty whatever is kept.
    form.key_input = ui::components::new_text_input_with_text(app, "");
    app.update(form.key_input, [](TextInput& input, TextInput::Cx& icx) { input.set_masked(true, icx); });

    form.subscriptions.push_back(
        watch_input(host, form.model_input, [](AiHost& self) { list_field_edited(self, FormList::model); }));
    form.subscriptions.push_back(
        watch_input(host, form.embed_input, [](AiHost& self) { list_field_edited(self, FormList::embed); }));
    form.subscriptions.push_back(watch_input(host, form.address_input, address_or_key_edited));
    form.subscriptions.push_back(watch_input(host, form.key_input, address_or_key_edited));

    const bool list_now = form.editing_id || !kind_needs_key(form.kind);
    host.show_sheet(make_ai_sheet(std::move(form)));
    host.focus_next_dialog();
    if (list_now) schedule_model_listing(host, uikit::Duration::zero(), false);
    redraw(host);
}

ProviderFields read_provider_form(const ProviderForm& form, const uikit::App& app) {
    ProviderFields fields;
    fields.kind = form.kind;
    fields.base_url = trimmed_field(app, form.address_input);
    if (fields.base_url.empty()) fields.base_url = std::string(providers::default_base_url(form.kind));
    fields.model = trimmed_field(app, form.model_input);
    // The key field of a kind without a key is hidden: what it still holds, kept for a
    // switch back, is sent nowhere.
    if (kind_needs_key(form.kind)) {
        std::string key = trimmed_field(app, form.key_input);
        if (!key.empty()) fields.api_key = std::move(key);
    }
    return fields;
}

std::vector<TextHandle> provider_form_inputs(const ProviderForm& form) {
    std::vector<TextHandle> inputs = {form.model_input, form.embed_input, form.address_input};
    if (kind_needs_key(form.kind)) inputs.push_back(form.key_input);
    return inputs;
}

// ---- Edits.

void change_provider_kind(AiHost& host, ProviderKind kind) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form || form->kind == kind) return;
    form->kind = kind;
    form->models = ModelsIdle{};
    ++form->check_generation;
    form->check = CheckIdle{};
    form->open_list = FormList::none;
    form->save_error.reset();
    if (kind_needs_key(kind) && !form->editing_id && !read_provider_form(*form, host.app()).api_key)
        ++form->models_generation;  // a pending listing is dropped; a typed key lists
    else
        schedule_model_listing(host, uikit::Duration::zero(), false);
    redraw(host);
}

void pick_listed_model(AiHost& host, FormList list, std::string_view name) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form || list == FormList::none) return;
    form->open_list = FormList::none;
    form->save_error.reset();
    const TextHandle input = list == FormList::model ? form->model_input : form->embed_input;
    host.app().update(input, [&](TextInput& field, TextInput::Cx& icx) { field.set_text_quietly(name, icx); });
    redraw(host);
}

void toggle_form_list(AiHost& host, FormList list) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form || list == FormList::none) return;
    if (form->open_list == list) {
        form->open_list = FormList::none;
    } else if (!models_loaded(*form)) {
        // The names come first; the model list opens by itself when they arrive for an
        // empty model field.
        schedule_model_listing(host, uikit::Duration::zero(), true);
    } else {
        form->highlighted = 0;
        form->open_list = list;
        form->reveal_list = true;
    }
    redraw(host);
}

bool form_list_key(AiHost& host, const uikit::KeyDownEvent& key) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form || form->open_list == FormList::none) return false;
    const uikit::Modifiers& held = key.modifiers;
    if (held.ctrl || held.alt || held.platform) return false;
    const std::string& name = key.key;
    if (name != "up" && name != "down" && name != "enter" && name != "escape") return false;
    const std::vector<std::string> rows = filter_model_list(*form, form->open_list, host.app());
    if (name == "up") {
        if (form->highlighted > 0) --form->highlighted;
    } else if (name == "down") {
        form->highlighted = std::min(form->highlighted + 1, rows.empty() ? std::size_t{0} : rows.size() - 1);
    } else if (name == "enter") {
        if (form->highlighted < rows.size()) {
            pick_listed_model(host, form->open_list, rows[form->highlighted]);
            return true;
        }
        form->open_list = FormList::none;
    } else {
        form->open_list = FormList::none;
    }
    redraw(host);
    return true;
}

// ---- Model names.

void schedule_model_listing(AiHost& host, uikit::Duration delay, bool report_errors) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form) return;
    const std::uint64_t generation = ++form->models_generation;
    const FormIdentity identity = identity_of(*form);
    host.app()
        .spawn([delay, identity, generation, report_errors, link = host.link()](uikit::AsyncCtx acx) mutable {
            return listing_after(delay, identity, generation, report_errors, std::move(link), acx);
        })
        .detach();
}

void refresh_models(AiHost& host) {
    schedule_model_listing(host, uikit::Duration::zero(), true);
    redraw(host);
}

std::vector<std::string> filter_model_list(const ProviderForm& form, FormList list, const uikit::App& app) {
    const auto* loaded = std::get_if<ModelsLoaded>(&form.models);
    if (!loaded || list == FormList::none) return {};
    std::vector<std::string_view> candidates;
    for (const std::string& name : loaded->names) {
        const bool fits =
            list == FormList::model ? providers::is_chat_model_name(name) : providers::is_embedding_model_name(name);
        if (fits) candidates.push_back(name);
    }
    std::string query = trimmed_field(app, list == FormList::model ? form.model_input : form.embed_input);
    // A field that holds a listed name already shows the whole list.
    if (std::ranges::find(candidates, std::string_view(query)) != candidates.end()) query.clear();
    std::vector<std::string> rows;
    for (const std::size_t index : ::quillon::search::fuzzy_filter_items(query, candidates))
        rows.emplace_back(candidates[index]);
    return rows;
}

// ---- The connection check.

void start_connection_check(AiHost& host) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form || std::holds_alternative<CheckRunning>(form->check)) return;
    Runtime runtime = form_runtime(host);
    form = open_provider_form_state(host);
    if (!runtime || !form) return;
    ProviderFields fields = read_provider_form(*form, host.app());
    std::optional<std::string> editing = form->editing_id;
    form->check = CheckRunning{};
    const std::uint64_t generation = ++form->check_generation;
    redraw(host);
    host.app()
        .spawn([fields = std::move(fields), editing = std::move(editing), runtime = std::move(runtime), generation,
                link = host.link()](uikit::AsyncCtx acx) mutable {
            return connection_check_task(std::move(fields), std::move(editing), std::move(runtime), generation,
                                         std::move(link), acx);
        })
        .detach();
}

void show_check_result(AiHost& host, hub::ConnectionCheckReport report, std::uint64_t generation) {
    ProviderForm* form = open_provider_form_state(host);
    if (!form || form->check_generation != generation) return;
    // The names of a connected check spare the drop-downs a listing of their own.
    if (const auto* connected = std::get_if<hub::CheckConnected>(&report.outcome);
        connected && !connected->models.empty() && !models_loaded(*form))
        form->models = ModelsLoaded{sorted_once(connected->models)};
    form->check = check_of(std::move(report.outcome));
    redraw(host);
}

// ---- Saving.

std::string new_provider_id(const store::AiSettings& settings, ProviderKind kind) {
    const std::string base(providers::provider_kind_name(kind));
    const auto taken = [&](std::string_view id) {
        return std::ranges::any_of(settings.providers,
                                   [&](const store::ProviderConfig& provider) { return provider.id == id; });
    };
    if (!taken(base)) return base;
    for (std::size_t n = 2;; ++n) {
        std::string id = base + "-" + std::to_string(n);
        if (!taken(id)) return id;
    }
}

void save_provider_form(AiHost& host, AiSheet sheet, uikit::Window& window) {
    ProviderForm* form = ai_sheet_of<ProviderForm>(sheet);
    if (!form) return;
    const auto put_back = [&] {
        host.show_sheet(std::move(sheet));
        redraw(host);
    };
    // A key is being stored for an earlier press: that save ends the form, or tells why not.
    if (form->saving) return put_back();
    const ProviderFields fields = read_provider_form(*form, host.app());
    if (fields.model.empty()) {
        form->save_error = std::string(settings::copy_str(host.catalog(), "ai", "model_required"));
        return put_back();
    }
    if (!host.record().hub) return put_back();
    const store::AiSettings saved = host.app().update(
        *host.record().hub, [](hub::AiHub& hub, hub::HubCx&) { return hub::read_ai_settings_copy(hub); });

    store::ProviderConfig provider;
    provider.id = form->editing_id ? *form->editing_id : new_provider_id(saved, form->kind);
    provider.kind = form->kind;
    if (fields.base_url != providers::default_base_url(form->kind)) provider.base_url = fields.base_url;
    provider.model = fields.model;
    if (std::string embed = trimmed_field(host.app(), form->embed_input); !embed.empty())
        provider.embed_model = std::move(embed);

    if (fields.api_key) {
        form->save_error.reset();
        form->saving = true;
        const FormIdentity identity = identity_of(*form);
        put_back();
        host.app()
            .spawn([link = host.link(), target = window.id(), identity, provider = std::move(provider),
                    key = *fields.api_key](uikit::AsyncCtx acx) mutable {
                return keyed_save(std::move(link), target, identity, std::move(provider), std::move(key), acx);
            })
            .detach();
        return;
    }
    // Without a typed key the stored one, if any, stays as it is.
    host.app().update(*host.record().hub,
                      [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::save_provider(hub, hcx, std::move(provider)); });
    host.focus_window(window);
    redraw(host);
}

// ---- The kind's face.

std::string_view provider_icon_asset(ProviderKind kind) {
    switch (kind) {
        case ProviderKind::Ollama:
        case ProviderKind::OllamaCloud:
            return "ai/providers/ollama.svg";
        case ProviderKind::LmStudio:
            return "ai/providers/lmstudio.svg";
        case ProviderKind::OpenAi:
            return "ai/providers/openai.svg";
        case ProviderKind::Anthropic:
            return "ai/providers/anthropic.svg";
        case ProviderKind::Gemini:
            return "ai/providers/gemini.svg";
        case ProviderKind::DeepSeek:
            return "ai/providers/deepseek.svg";
        case ProviderKind::Mistral:
            return "ai/providers/mistral.svg";
        case ProviderKind::Xai:
            return "ai/providers/xai.svg";
    }
    return "ai/providers/ollama.svg";
}

uikit::Svg provider_icon(ProviderKind kind, uikit::Rgba colour) {
    uikit::Svg svg{std::string(provider_icon_asset(kind))};
    svg.size(uikit::px(18)).shrink_0().text_color(colour);
    return svg;
}

uikit::Listener<uikit::ClickEvent> form_click_listener(FormListenerBody<uikit::ClickEvent> body, const AiLink& link) {
    return ai_listener(link, std::move(body));
}

uikit::Listener<uikit::ScrollWheelEvent> form_wheel_listener(FormListenerBody<uikit::ScrollWheelEvent> body,
                                                             const AiLink& link) {
    return ai_listener(link, std::move(body));
}

uikit::Listener<uikit::MouseMoveEvent> form_move_listener(FormListenerBody<uikit::MouseMoveEvent> body,
                                                          const AiLink& link) {
    return ai_listener(link, std::move(body));
}

uikit::BoundsListener reveal_open_list_listener(const AiLink& link) {
    return ai_bounds_listener(link, [](AiHost& host, uikit::Bounds<float> bounds) {
        ProviderForm* form = open_provider_form_state(host);
        if (!form || !form->reveal_list) return;
        form->reveal_list = false;
        // The body is laid out before what it holds, so its view is this frame's.
        uikit::ScrollHandle& body = form->body_scroll;
        const float view = body.viewport().size.height;
        if (view <= 0) return;
        const float top = bounds.origin.y - body.top() + body.offset();
        const float offset =
            uikit::offset_for_item(body.offset(), view, top, bounds.size.height, uikit::ScrollStrategy::Nearest, false);
        if (offset == body.offset()) return;
        body.set_offset(offset);
        host.notify();
    });
}

}  // namespace quillon::app::ai::provider_form

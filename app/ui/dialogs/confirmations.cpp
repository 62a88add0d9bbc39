/*
 * Maps each confirmation's payload to the text and flags of one DialogContent.
 * confirmation_content is the way in: it visits the modal, picks the content overload for the
 * payload's type, and then adds the cancel label for the modal's kind. The delete and trash
 * refusals share delete_content, which appends the common warning and sets the destructive flag.
 * The builders keep no state, so calling them again with the same payload and catalogue repeats
 * the same work.
 */
#include "app/ui/dialogs/confirmations.h"

#include <algorithm>
#include <utility>

#include "app/desktop/open_with.h"
#include "app/settings/format.h"
#include "core/utf8.h"

namespace quillon::app::ui::dialogs {
namespace {

// At most this many names are ever laid out, however many items a dialog is about.
constexpr std::size_t kNameLines = 5;
// QuitWhileBusy lists this many pieces of work before "and {count} more".
constexpr std::size_t kWorkLines = 4;

std::string text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "dialogs", key);
}

std::string count_text(std::uint64_t count) {
    return std::to_string(count);
}

// Adds at most kNameLines names and says nothing about the rest. A caller whose text does not
// already give the total has to add its own line for the remainder.
void add_name_lines(std::vector<BodyLine>& body, const std::vector<std::filesystem::path>& items) {
    const std::size_t shown = std::min(items.size(), kNameLines);
    for (std::size_t i = 0; i < shown; ++i) body.push_back({LineKind::name, name_text(items[i])});
}

// The note goes after the caller's lines, so it stays last in the body.
DialogContent delete_content(const settings::CopyCatalog& catalog, std::string title, std::vector<BodyLine> body) {
    body.push_back({LineKind::text, text(catalog, "delete_note")});
    // The values are matched to DialogContent's fields by position: false is trash_tile, nullopt
    // is cancel_label, and the two trues are destructive and enabled. Reordering the struct's
    // fields means reordering this line, and the neighbouring bools would swap without a compile
    // error.
    return {std::move(title), std::move(body), false, text(catalog, "delete_confirm"), std::nullopt, true, true};
}

DialogContent content(const app::window::DeleteImmediately& p, const settings::CopyCatalog& catalog) {
    std::string title = p.items.size() == 1 ? text(catalog, "delete_title_one")
                                            : settings::fill_placeholder(text(catalog, "delete_title"), "{count}",
                                                                         count_text(p.items.size()));
    std::vector<BodyLine> body;
    add_name_lines(body, p.items);
    // The remainder is counted from the same limit add_name_lines uses. With 7 items, five names
    // are followed by a line for 2 more; with exactly 5 the line is absent.
    if (p.items.size() > kNameLines)
        body.push_back({LineKind::text, settings::fill_placeholder(text(catalog, "delete_more"), "{count}",
                                                                   count_text(p.items.size() - kNameLines))});
    return delete_content(catalog, std::move(title), std::move(body));
}

// The title uses only the last component of the path, while the body shows the whole path, so
// items with equal names can be told apart.
DialogContent content(const app::window::DeleteFromTrash& p, const settings::CopyCatalog& catalog) {
    std::string title =
        settings::fill_placeholder(text(catalog, "delete_from_trash_title"), "{name}", name_text(p.path));
    return delete_content(catalog, std::move(title), {{LineKind::name, lossy_utf8(p.path.native())}});
}

// The explanation with the total comes first and the names after it. Since the total is in the
// text, no line for the remainder is added past five names.
DialogContent content(const app::window::TrashTooLong& p, const settings::CopyCatalog& catalog) {
    std::vector<BodyLine> body{
        {LineKind::text,
         settings::fill_placeholder(settings::counted_str(catalog, "dialogs", "trash_too_long_body", p.items.size()),
                                    "{count}", count_text(p.items.size()))}};
    add_name_lines(body, p.items);
    return delete_content(catalog, text(catalog, "trash_too_long_title"), std::move(body));
}

// The count is used twice: counted_str takes it to choose the wording, then its digits fill
// {count}. The provider's name goes in between.
DialogContent content(const app::window::TrashRefused& p, const settings::CopyCatalog& catalog) {
    std::string note = settings::fill_placeholder(
        settings::counted_str(catalog, "dialogs", "trash_refused_body", p.items.size()), "{provider}", p.provider);
    std::vector<BodyLine> body{
        {LineKind::text, settings::fill_placeholder(std::move(note), "{count}", count_text(p.items.size()))}};
    add_name_lines(body, p.items);
    return delete_content(catalog, text(catalog, "trash_refused_title"), std::move(body));
}

// The title and the facts line depend on separate fields, so a known item count can stand above
// facts that are still being counted, and the other way round.
DialogContent content(const app::window::EmptyTrash& p, const settings::CopyCatalog& catalog) {
    DialogContent out;
    // item_count is optional. A missing count gets a title of its own, which keeps "unknown"
    // distinct from a count of 0.
    out.title = p.item_count ? settings::fill_placeholder(
                                   settings::counted_str(catalog, "dialogs", "empty_trash_title", *p.item_count),
                                   "{count}", settings::format_count(*p.item_count))
                             : text(catalog, "empty_trash_title_unknown");
    std::optional<std::string> facts;
    // Counting wins over facts that are already present, so earlier figures are not shown while a
    // count runs. With neither, facts stays empty and the body holds only the note.
    if (p.counting) {
        facts = text(catalog, "empty_trash_counting");
    } else if (p.facts) {
        const settings::SizeLabels units{
            settings::copy_str(catalog, "metadata", "bytes"), settings::copy_str(catalog, "metadata", "kib"),
            settings::copy_str(catalog, "metadata", "mib"), settings::copy_str(catalog, "metadata", "gib"),
            settings::copy_str(catalog, "metadata", "tib")};
        // A single file has its own sentence, which needs no {files}; 0 files uses the general
        // one. Both then get their {size} filled below.
        std::string line = p.facts->files == 1
                               ? text(catalog, "empty_trash_facts_one")
                               : settings::fill_placeholder(text(catalog, "empty_trash_facts"), "{files}",
                                                            settings::format_count(p.facts->files));
        facts = settings::fill_placeholder(std::move(line), "{size}", settings::format_size(p.facts->bytes, units, ""));
    }
    // The tile goes with the facts line, and the text shown while counting is enough to bring it
    // up.
    if (facts) {
        out.trash_tile = true;
        out.body.push_back({LineKind::facts, std::move(*facts)});
    }
    out.body.push_back({LineKind::text, text(catalog, "empty_trash_note")});
    out.confirm_label = text(catalog, "empty_trash_confirm");
    out.destructive = true;
    return out;
}

DialogContent content(const app::window::TrashWorkspaceItems& p, const settings::CopyCatalog& catalog) {
    const bool one = p.items.size() == 1;
    DialogContent out;
    // items[0] is read only when the list holds exactly one entry. An empty list takes the general
    // wording with a count of 0.
    out.title = one ? settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "trash_title_one"),
                                                 "{name}", name_text(p.items[0]))
                    : settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "trash_title"), "{count}",
                                                 count_text(p.items.size()));
    out.body.push_back(
        {LineKind::text, settings::copy_text(catalog, "workspaces", one ? "trash_body_one" : "trash_body")});
    out.confirm_label = settings::copy_text(catalog, "workspaces", "trash_confirm");
    out.destructive = true;
    return out;
}

// Quitting and closing one window ask alike; the close says it ends this window's work only.
DialogContent content(const app::window::QuitWhileBusy& p, const settings::CopyCatalog& catalog) {
    // This flag picks the key for the title, the body text and the confirm label. The lines for
    // further work and for erasing are worded the same in both cases.
    const bool close = p.closes_window;
    DialogContent out;
    out.title = p.items.size() == 1
                    ? text(catalog, close ? "close_busy_title_one" : "quit_busy_title_one")
                    : settings::fill_placeholder(text(catalog, close ? "close_busy_title" : "quit_busy_title"),
                                                 "{count}", count_text(p.items.size()));
    // The items are ready-made strings, not paths, so they skip name_text. With 6 items, four are
    // listed and the next line reports 2 more.
    const std::size_t shown = std::min(p.items.size(), kWorkLines);
    for (std::size_t i = 0; i < shown; ++i) out.body.push_back({LineKind::name, p.items[i]});
    if (p.items.size() > kWorkLines)
        out.body.push_back({LineKind::name, settings::fill_placeholder(text(catalog, "quit_busy_more"), "{count}",
                                                                       count_text(p.items.size() - kWorkLines))});
    out.body.push_back({LineKind::text, text(catalog, close ? "close_busy_body" : "quit_busy_body")});
    if (p.erasing) out.body.push_back({LineKind::text, text(catalog, "quit_busy_erasing")});
    out.confirm_label = text(catalog, close ? "close_busy_confirm" : "quit_busy_confirm");
    out.destructive = true;
    return out;
}

DialogContent content(const app::window::RunProgram& p, const settings::CopyCatalog& catalog) {
    DialogContent out;
    out.title = settings::fill_placeholder(text(catalog, "run_title"), "{name}", name_text(p.path));
    out.body.push_back({LineKind::name, lossy_utf8(p.path.native())});
    // needs_allow changes this note and the confirm label together, so that the button matches the
    // explanation above it. The link below is offered either way.
    out.body.push_back({LineKind::text, text(catalog, p.needs_allow ? "run_allow_note" : "run_note")});
    out.body.push_back({LineKind::link, text(catalog, "run_open_instead")});
    out.confirm_label = text(catalog, p.needs_allow ? "run_allow" : "run");
    return out;
}

DialogContent content(const app::window::CloseTerminal& p, const settings::CopyCatalog& catalog) {
    DialogContent out;
    out.title = settings::copy_text(catalog, "terminal", "close_title");
    const std::string busy_in = settings::copy_text(catalog, "terminal", "busy_in");
    // Each busy terminal gets its own line, without the limits the name and work lists have. The
    // template is fetched once and copied for each folder.
    for (const app::window::BusyTerminal& busy : p.busy_terminals)
        out.body.push_back({LineKind::text, settings::fill_placeholder(busy_in, "{folder}", busy.folder)});
    out.body.push_back({LineKind::text, settings::copy_text(catalog, "terminal", "close_note")});
    out.confirm_label = settings::copy_text(catalog, "terminal", "close_confirm");
    out.destructive = true;
    return out;
}

DialogContent content(const app::window::OpenWithSystem& p, const settings::CopyCatalog& catalog) {
    DialogContent out;
    // One placeholder after the other: a later one also sees what an earlier one put in.
    out.title = settings::fill_placeholder(settings::copy_text(catalog, "open_with", "system_title"), "{app}",
                                           desktop::desktop_app_name(p.app));
    out.title = settings::fill_placeholder(std::move(out.title), "{kind}", p.kind_label);
    // There may be no previous app. The placeholder is then filled with an empty name, so {before}
    // does not appear literally in the note.
    const std::string before = p.previous ? desktop::desktop_app_name(*p.previous) : std::string();
    std::string note =
        settings::fill_placeholder(settings::copy_text(catalog, "open_with", "system_note"), "{before}", before);
    out.body.push_back({LineKind::text, settings::fill_placeholder(std::move(note), "{kind}", p.kind_label)});
    out.confirm_label = settings::copy_text(catalog, "open_with", "system_confirm");
    return out;
}

// The payload is unnamed because the wording depends only on the catalogue. The note reuses the
// entry from the "settings" section, so editing that text changes this dialog as well.
DialogContent content(const app::window::DefaultManager&, const settings::CopyCatalog& catalog) {
    DialogContent out;
    out.title = settings::fill_product_name(text(catalog, "default_manager_title"));
    out.body.push_back({LineKind::text, settings::fill_product_name(
                                            settings::copy_str(catalog, "settings", "default_file_manager_note"))});
    out.confirm_label = settings::copy_text(catalog, "actions", "make_default");
    return out;
}

DialogContent content(const app::window::SecureErase& p, const settings::CopyCatalog& catalog) {
    DialogContent out;
    out.confirm_label = text(catalog, "secure_confirm");
    out.destructive = true;
    // The confirm button needs both an existing state and its understood flag. The state is tested
    // first because reading the flag without one would be invalid.
    out.enabled = p.state && p.state->understood;
    return out;
}

}  // namespace

std::string name_text(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // A path with a trailing slash has an empty filename, so "/srv/data/" is shown whole, while
    // "/srv/data" gives "data". The dot names are handled the same way, since alone they would not
    // tell the reader which folder is meant.
    if (name.empty() || name == "." || name == "..") return lossy_utf8(path.native());
    return lossy_utf8(name.native());
}

// Also covers kinds that have no content overload here, such as CloudOnly and ArchiveIncomplete,
// so it can be used apart from confirmation_content. A kind without a case of its own falls back
// to the plain label.
std::string cancel_label_for(app::window::ModalKind kind, const settings::CopyCatalog& catalog) {
    switch (kind) {
        case app::window::ModalKind::QuitWhileBusy:
            return text(catalog, "quit_busy_cancel");
        case app::window::ModalKind::CloudOnly:
            return text(catalog, "cloud_skip");
        case app::window::ModalKind::ArchiveIncomplete:
            return settings::copy_text(catalog, "archive", "discard");
        case app::window::ModalKind::DefaultManager:
            return settings::copy_text(catalog, "actions", "not_now");
        default:
            return text(catalog, "cancel");
    }
}

std::optional<DialogContent> confirmation_content(const app::window::Modal& modal,
                                                  const settings::CopyCatalog& catalog) {
    std::optional<DialogContent> out = std::visit(
        [&](const auto& payload) -> std::optional<DialogContent> {
            // The choice is made at compile time: a payload with a matching content overload uses
            // it, the rest yield nullopt. The overloads must be declared above this function. The
            // payload types live in another namespace, so one added below would not be found, and
            // its dialog would silently have no content.
            if constexpr (requires { content(payload, catalog); })
                return content(payload, catalog);
            else
                return std::nullopt;
        },
        modal.value());
    // The label is set in this one place, which is why the overloads leave cancel_label empty. A
    // kind without content is passed on untouched.
    if (out) out->cancel_label = cancel_label_for(modal.kind(), catalog);
    return out;
}

}  // namespace quillon::app::ui::dialogs

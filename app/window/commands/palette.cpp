/*
 * Turns the text of the command palette into a list of entries and carries out the chosen one. The
 * text selects the mode: a typed path lists folders, a server address gives a single connect
 * entry, and anything else draws on pins, places, drives, servers and commands, recent ones first
 * or ranked by match. Subfolder names are read in the background, stored in the window's palette
 * memory and picked up by the next build. Moving, completing and confirming rebuild the entries
 * from the current text, so an index refers to the list as it stands at that moment.
 */
#include "app/window/commands/palette.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/ai/intent/request.h"
#include "app/browse/browser.h"
#include "app/desktop/desktop_record.h"
#include "app/places/cloud_guard.h"
#include "app/places/network/servers.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/settings/aliases.h"
#include "app/settings/command_ids.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/menus/palette_commands.h"
#include "app/settings/text_shortening.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/server_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/network_path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "search/list_filter.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::commands {

namespace stdfs = std::filesystem;
using fs::Icon;
using settings::tilde_path;

namespace {

namespace act = palette_action;

// Marks the row of the folder typed so far; the subfolder rows below it have no hint.
constexpr std::string_view kFolderHint = "\u21b5";

// The standard places the palette offers, in their order, with their icons.
struct PalettePlace {
    settings::PlaceKind kind;
    Icon icon;
};
// The count is part of the type: adding a row means raising it, and lowering the number of rows
// without it would leave zero-initialized places at the end.
constexpr std::array<PalettePlace, 11> kPlaces = {{
    {settings::PlaceKind::Recents, Icon::ClockCounterClockwise},
    {settings::PlaceKind::Shared, Icon::UsersThree},
    {settings::PlaceKind::Home, Icon::House},
    {settings::PlaceKind::Desktop, Icon::Desktop},
    {settings::PlaceKind::Documents, Icon::Folder},
    {settings::PlaceKind::Downloads, Icon::DownloadSimple},
    {settings::PlaceKind::Music, Icon::FileAudio},
    {settings::PlaceKind::Pictures, Icon::Image},
    {settings::PlaceKind::Videos, Icon::FileVideo},
    {settings::PlaceKind::Network, Icon::Network},
    {settings::PlaceKind::Trash, Icon::Trash},
}};

Icon drive_kind_icon(places::storage::DriveKind kind) {
    switch (kind) {
        case places::storage::DriveKind::Internal:
            return Icon::HardDrive;
        case places::storage::DriveKind::External:
            return Icon::HardDrives;
        case places::storage::DriveKind::Usb:
            return Icon::Usb;
        case places::storage::DriveKind::MemoryCard:
            return Icon::SdCard;
        case places::storage::DriveKind::Network:
            return Icon::Network;
        case places::storage::DriveKind::DiskImage:
            return Icon::Disc;
    }
    // Reached only by a value outside the named kinds. Without a default case, compilers can warn
    // when a new kind is added and not handled above.
    return Icon::HardDrive;
}

Icon cloud_icon(std::optional<places::CloudService> service) {
    // Connected storage that belongs to no known cloud service is shown as a drive.
    if (!service) return Icon::HardDrive;
    switch (*service) {
        case places::CloudService::GoogleDrive:
            return Icon::GoogleDriveLogo;
        case places::CloudService::Dropbox:
            return Icon::DropboxLogo;
        case places::CloudService::OneDrive:
            return Icon::OneDriveLogo;
        case places::CloudService::ICloud:
            return Icon::ICloudLogo;
        case places::CloudService::Box:
            return Icon::BoxLogo;
    }
    return Icon::HardDrive;
}

// Pins are not looked up on disk: a last name with a dot after its first character is
// taken for a file.
Icon pin_icon(const stdfs::path& path) {
    const std::string name = lossy_utf8(path.filename().native());
    // The search starts at index 1, so ".config" keeps the folder icon while "notes.txt" gets the
    // icon of its file type. The size test leaves out empty and one-character names.
    if (name.size() > 1 && name.find('.', 1) != std::string::npos) return fs::icon_for_path(name, EntryKind::file);
    return Icon::Folder;
}

// "/a/b/" names the same folder as "/a/b"; the root stays "/".
stdfs::path without_trailing_slash(const stdfs::path& path) {
    // Needed because the last component of "/a/b/" is empty for std::filesystem, while path_list
    // takes the name and the parent from the result.
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return stdfs::path(std::move(text));
}

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as ASCII.
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The full lower-case form; ASCII text, the usual folder name, takes the cheap road.
std::string lower_name(std::string_view name) {
    if (!is_ascii(name)) return unicode::to_lower_full(name);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whether the lower-case form of `name` begins with `lower_prefix`, without lower-casing
// the whole of an ASCII name.
bool lower_starts_with(std::string_view name, std::string_view lower_prefix) {
    // The prefix must already be in lower case; only the name is converted here. Other alphabets
    // need the full conversion because it can change a text's length, so comparing byte by byte
    // would go wrong.
    if (!is_ascii(name)) return unicode::to_lower_full(name).starts_with(lower_prefix);
    // The loop below indexes the name by the prefix's length and depends on this test.
    if (name.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

// Shows the first of the command's keys; a command without keys gets an empty hint.
std::string key_hint(const settings::EffectiveBindings& bindings, settings::CommandId command) {
    const std::vector<std::string>& keys = settings::keys_for_command(bindings, command);
    return keys.empty() ? std::string() : settings::keystroke_label(keys.front());
}

PaletteEntry folder_entry(std::string title, std::string detail, std::string hint, stdfs::path path) {
    return {std::move(title), std::move(detail),
            std::move(hint),  palette_action::Navigate{std::move(path)},
            "group_folders",  false,
            Icon::Folder};
}

// The pins the palette offers; the one place it reads them.
const std::vector<places::Pin>& palette_pins(const QuillonWindow&) {
    return places::pin_store().pins();
}

// Every entry outside path and server mode, in build order.
std::vector<PaletteEntry> all_entries(const QuillonWindow& w) {
    const settings::CopyCatalog& catalog = w.catalog;
    const auto& aliases = w.settings.aliases;
    std::vector<PaletteEntry> out;
    const std::vector<places::Pin>& pins = palette_pins(w);
    // An upper bound, since some commands are skipped below. The order in which the groups are
    // added is the order shown for empty text, after the recent entries.
    out.reserve(pins.size() + kPlaces.size() + w.places->storage.drives.size() + w.places->storage.connected.size() +
                w.settings.recent_servers.size() + settings::palette_rows().size());
    for (const places::Pin& pin : pins)
        out.push_back({settings::path_display_name(pin.path, pin.label),
                       tilde_path(pin.path, w.home),
                       {},
                       palette_action::OpenPin{pin.path},
                       "group_pinned",
                       false,
                       pin_icon(pin.path)});
    for (const PalettePlace& place : kPlaces) {
        const settings::PlaceTarget target = settings::standard_folder_path(place.kind, w.home);
        // Some places have no folder path of their own; their detail stays empty.
        std::string detail = target.path.empty() ? std::string() : tilde_path(target.path, w.home);
        out.push_back({std::string(settings::copy_str(catalog, "places", settings::place_key(place.kind))),
                       std::move(detail),
                       {},
                       palette_action::OpenPlace{place.kind},
                       "group_places",
                       false,
                       place.icon});
    }
    // A name the user gave to the path takes precedence over the drive's own label.
    for (const places::storage::DriveInfo& drive : w.places->storage.drives)
        out.push_back({settings::alias_or_default(aliases, drive.path, drive.label),
                       lossy_utf8(drive.path.native()),
                       {},
                       palette_action::Navigate{drive.path},
                       "group_drives",
                       false,
                       drive_kind_icon(drive.kind)});
    // Connected folders use the drives' group, so both appear under the same group name.
    for (const places::storage::ConnectedStorage& folder : w.places->storage.connected)
        out.push_back({settings::alias_or_default(aliases, folder.path, folder.name),
                       tilde_path(folder.path, w.home),
                       {},
                       palette_action::Navigate{folder.path},
                       "group_drives",
                       false,
                       cloud_icon(places::is_cloud_synced_path(folder))});
    // The title is just the host, which is what the search matches; the full address is in the
    // detail and is what gets connected.
    for (const std::string& address : w.settings.recent_servers)
        out.push_back({std::string(server_host(address)),
                       address,
                       {},
                       palette_action::Connect{address},
                       "group_servers",
                       false,
                       Icon::Network});
    const bool assistant_on = w.settings.ai_enabled;
    for (const settings::CommandRow* command : settings::palette_rows()) {
        using C = settings::CommandId;
        // Commands that could do nothing now are left out: the editor command when no code editor
        // was found, and the two assistant commands while the assistant is off.
        if (command->id == C::open_editor && w.desktop->code_editors.empty()) continue;
        if (!assistant_on && (command->id == C::toggle_ai || command->id == C::open_ai_window)) continue;
        out.push_back({std::string(settings::copy_str(catalog, "commands", command->label)),
                       {},
                       key_hint(w.bindings, command->id),
                       palette_action::RunBinding{command->id},
                       "group_commands",
                       false,
                       Icon::TerminalWindow});
    }
    return out;
}

// Lists the typed folder, if it exists, followed by the subfolders matching the last name. It
// starts no reading itself: a listing it lacks is reported in wanted_listing for the caller to
// fetch, and until that arrives the list holds at most the typed folder.
PaletteList path_list(const QuillonWindow& w, std::string_view query, const stdfs::path& typed) {
    PaletteList list;
    const stdfs::path path = without_trailing_slash(typed);
    // "~/doc" looks in the home folder for names starting with "doc", whereas "~/doc/" lists
    // everything in that folder with an empty prefix. A lone "~" counts as the whole home folder
    // even without the slash.
    const bool whole_folder = query.ends_with('/') || query == "~";
    const stdfs::path folder = whole_folder ? path : (path.has_parent_path() ? path.parent_path() : stdfs::path("/"));
    const std::string prefix =
        whole_folder ? std::string() : unicode::to_lower_full(lossy_utf8(path.filename().native()));

    const bool listed = folder == w.chrome->palette_memory.listed_folder;
    // Asks for the folder only if it is neither stored nor already on its way; otherwise each
    // rebuild during the wait would start another read.
    if (!listed && !(w.chrome->palette_memory.requested_folder && folder == *w.chrome->palette_memory.requested_folder))
        list.wanted_listing = folder;

    // With the error code overload a path that cannot be examined simply adds no row instead of
    // throwing.
    std::error_code error;
    if (stdfs::is_directory(path, error))
        list.entries.push_back(folder_entry(tilde_path(path, w.home), {}, std::string(kFolderHint), path));

    if (listed && w.chrome->palette_memory.folder_names) {
        // The lower-case form is kept as the sort key so that it is made once per match. The
        // pointer refers into the stored listing, which stays unchanged during this function.
        struct Match {
            std::string lower;
            const std::string* name;
        };
        std::vector<Match> matches;
        for (const std::string& name : *w.chrome->palette_memory.folder_names)
            if (lower_starts_with(name, prefix)) matches.push_back({lower_name(name), &name});
        // Names equal in lower case, such as "Docs" and "docs", keep the order of the listing.
        std::ranges::stable_sort(matches, {}, &Match::lower);
        const std::string detail = tilde_path(folder, w.home);
        for (std::size_t i = 0; i < matches.size() && i < kPaletteRows; ++i) {
            stdfs::path child = folder / *matches[i].name;
            // The typed folder already has the first row, so its own match is not repeated.
            if (child == path) continue;
            list.entries.push_back(folder_entry(*matches[i].name, detail, {}, std::move(child)));
        }
    }
    // The first row comes on top of up to kPaletteRows matches, so the list can be one too long:
    // with a limit of 8, 1 + 8 = 9 rows are cut to 8.
    if (list.entries.size() > kPaletteRows) list.entries.resize(kPaletteRows);
    return list;
}

PaletteEntry connect_entry(const QuillonWindow& w, std::string address) {
    std::string title(settings::copy_str(w.catalog, "commands", "connect"));
    // The ellipsis takes three bytes in UTF-8, and all three must go or the title would hold a
    // broken character. The loop removes each one it finds.
    for (std::size_t at; (at = title.find("\u2026")) != std::string::npos;) title.erase(at, 3);
    return {std::move(title), address, {}, palette_action::Connect{address}, "group_servers", false, Icon::Network};
}

// Puts the remembered actions first, newest at the top, then fills up with the rest in build
// order, up to kPaletteRows in total.
std::vector<PaletteEntry> recent_first(const QuillonWindow& w, std::vector<PaletteEntry> built) {
    std::vector<PaletteEntry> out;
    for (const PaletteAction& recent : w.chrome->palette_memory.recent) {
        if (out.size() >= kPaletteRows) break;
        const auto found = std::ranges::find(built, recent, &PaletteEntry::action);
        // A remembered action with no entry now, such as a drive that is gone or a sentence once
        // asked, is passed over but stays in memory, so the drive's row can return later.
        if (found == built.end()) continue;
        // Copied, not moved: the loop below still compares the actions in the built list, and an
        // emptied one would no longer be recognized as recent and would appear twice.
        PaletteEntry entry = *found;
        entry.group = "group_recent";
        out.push_back(std::move(entry));
    }
    for (PaletteEntry& entry : built) {
        if (out.size() >= kPaletteRows) break;
        if (std::ranges::find(w.chrome->palette_memory.recent, entry.action) == w.chrome->palette_memory.recent.end())
            out.push_back(std::move(entry));
    }
    return out;
}

std::vector<PaletteEntry> ranked(const QuillonWindow& w, std::string_view query, std::vector<PaletteEntry> built) {
    std::vector<std::string_view> titles;
    titles.reserve(built.size());
    // These are views into the entries' own titles, so the built list must stay untouched until
    // the order has been worked out; entries are moved out only after that.
    for (const PaletteEntry& entry : built) titles.push_back(entry.title);
    const std::vector<std::size_t> order = quillon::search::fuzzy_filter_items(query, titles);
    std::vector<PaletteEntry> out;
    for (std::size_t i = 0; i < order.size() && i < kPaletteRows; ++i) {
        out.push_back(std::move(built[order[i]]));
        // In match order the groups are mixed, so a group name would no longer stand for one run
        // of rows.
        out.back().group = {};
    }
    const std::string_view sentence = unicode::trim_white_space(query);
    // Three words or more may be a sentence: "find large videos" adds the assistant's row, "large
    // videos" does not.
    if (w.settings.ai_enabled && unicode::split_at_white_space(query).size() >= 3) {
        // Makes room so that the added row still fits within the limit; the weakest match gives
        // way.
        if (out.size() > kPaletteRows - 1) out.resize(kPaletteRows - 1);
        out.push_back(
            {settings::fill_placeholder(settings::copy_str(w.catalog, "ai", "palette_ask"), "{query}", sentence),
             {},
             {},
             palette_action::Ask{std::string(sentence)},
             {},
             true,
             Icon::Sparkle});
    }
    return out;
}

}  // namespace

PaletteList build_palette_list(const QuillonWindow& w, std::string_view raw) {
    // Only the start is trimmed. A space at the end is kept, since it can be part of a folder name
    // being typed.
    const std::string_view query = unicode::trim_white_space_start(raw);
    if (const std::optional<stdfs::path> typed = settings::menus::expand_typed_path(query, w.home))
        return path_list(w, query, *typed);
    // Accepts text with a scheme or one starting with two backslashes, as in \\host\share. If no
    // address can be made of it, the text goes on to the ordinary search.
    if (query.find("://") != std::string_view::npos || query.starts_with("\\\\"))
        if (std::optional<std::string> address = escape_server_address(query))
            return {{connect_entry(w, std::move(*address))}, std::nullopt};
    // The path and address tests come first, so this larger list is not built for them.
    std::vector<PaletteEntry> built = all_entries(w);
    if (unicode::trim_white_space(query).empty()) return {recent_first(w, std::move(built)), std::nullopt};
    return {ranked(w, query, std::move(built)), std::nullopt};
}

std::vector<PaletteEntry> palette_entries(QuillonWindow& w, std::string_view raw, PaletteCx& cx) {
    PaletteList list = build_palette_list(w, raw);
    if (list.wanted_listing) {
        // Recorded before the task starts, so the next build sees the request as pending. A newer
        // request overwrites an older one, which is how palette_folder_listed recognizes late
        // results.
        w.chrome->palette_memory.requested_folder = *list.wanted_listing;
        palette_folder_task(w, *list.wanted_listing, w.hidden, cx);
    }
    // A member of a local is not moved implicitly on return, so without std::move the whole list
    // would be copied.
    return std::move(list.entries);
}

// Runs on a background thread, so it takes plain values and no window.
std::vector<std::string> list_palette_folder(const stdfs::path& folder, settings::HiddenMode hidden) {
    return settings::menus::subfolder_names(folder, settings::menus::kPaletteSubfolderLimit, hidden);
}

void palette_folder_task(QuillonWindow&, const stdfs::path& folder, settings::HiddenMode hidden, PaletteCx& cx) {
    uikit::App& app = cx.app();
    // The folder and mode are captured by value because the caller's references may be gone when
    // the task runs. Reading happens in the background, and the result comes back through the weak
    // handle; if the window is gone by then, the names are dropped.
    app.spawn([&app, weak = cx.weak_handle(), folder, hidden](uikit::AsyncCtx acx) -> uikit::Task<void> {
           auto job = app.background().spawn([folder, hidden] { return list_palette_folder(folder, hidden); });
           std::vector<std::string> names = co_await job;
           (void)acx.update(weak, [&](QuillonWindow& w, PaletteCx& wcx) {
               palette_folder_listed(w, folder, std::move(names), wcx);
           });
       })
        .detach();
}

void palette_folder_listed(QuillonWindow& w, const stdfs::path& folder, std::vector<std::string> names, PaletteCx& cx) {
    // If "/a/" is requested and then "/b/" before the first answer, the names of "/a" find "/b"
    // recorded here and are discarded, so a slow folder cannot replace the one now wanted.
    if (!w.chrome->palette_memory.requested_folder || *w.chrome->palette_memory.requested_folder != folder) return;
    // The request ends and the listing is replaced in one step, so folder and names belong
    // together. An empty folder still stores a list, which counts as listed and is not requested
    // again.
    w.chrome->palette_memory.requested_folder.reset();
    w.chrome->palette_memory.listed_folder = folder;
    w.chrome->palette_memory.folder_names = std::make_shared<const std::vector<std::string>>(std::move(names));
    cx.notify();
}

// ---- Input and confirmation.

namespace {

CommandPalette* open_palette_state(QuillonWindow& w) {
    return w.modal->get<CommandPalette>();
}

// The entries for the palette's text now, as the view draws them.
std::vector<PaletteEntry> current_entries(QuillonWindow& w, PaletteCx& cx) {
    // Not a pure read: for a path whose folder is not listed yet, this can start the listing.
    return palette_entries(w, palette_text(w, cx), cx);
}

void remember(QuillonWindow& w, const PaletteAction& action) {
    // Removing an equal action first keeps the list free of duplicates and moves a repeated one to
    // the front. The argument must not refer into this list, since it is changed before the
    // insertion reads it.
    std::erase(w.chrome->palette_memory.recent, action);
    w.chrome->palette_memory.recent.insert(w.chrome->palette_memory.recent.begin(), action);
    if (w.chrome->palette_memory.recent.size() > kPaletteRecentLimit)
        w.chrome->palette_memory.recent.resize(kPaletteRecentLimit);
}

// Expects the palette to be closed already, because a command may open something in the same modal
// slot.
void run(QuillonWindow& w, const PaletteAction& action, uikit::Window& window, PaletteCx& cx) {
    if (const auto* navigate = std::get_if<palette_action::Navigate>(&action)) {
        scan::navigate_to(w, navigate->path);
    } else if (const auto* pin = std::get_if<palette_action::OpenPin>(&action)) {
        places::open_pin(app::window::hosts::places_host(w, cx).ref(), pin->path);
    } else if (const auto* place = std::get_if<palette_action::OpenPlace>(&action)) {
        places::open_place(app::window::hosts::places_host(w, cx).ref(), place->place);
    } else if (const auto* binding = std::get_if<palette_action::RunBinding>(&action)) {
        dispatch_command(w, binding->command, settings::CommandFrom::palette, window, cx);
    } else if (const auto* connect = std::get_if<palette_action::Connect>(&action)) {
        hosts::WindowServerHost host(w, cx);
        places::network::connect_server(host, connect->address);
    } else if (const auto* ask = std::get_if<palette_action::Ask>(&action)) {
        ai::intent::build_intent_request(app::window::hosts::ai_host(w, cx).ref(), ask->sentence);
    }
}

}  // namespace

void open_palette(QuillonWindow& w, PalettePrefill prefill, uikit::Window& window, PaletteCx& cx) {
    std::string text;
    if (prefill == PalettePrefill::current_folder) {
        text = tilde_path(w.tab.folder, w.home);
        // The final slash makes path_list show the folder's contents at once; without it the last
        // name would be taken as a prefix to look up in the parent folder.
        if (!text.ends_with('/')) text += '/';
    }
    uikit::Handle<ui::components::TextInput> input = ui::components::new_text_input_with_text(cx.app(), text);
    // The subscription is stored in the palette beside its input, so clearing the slot drops both
    // together.
    uikit::Subscription subscription = cx.subscribe<ui::components::InputChanged>(
        input, [](QuillonWindow& self, const uikit::Handle<ui::components::TextInput>&,
                  const ui::components::InputChanged&, PaletteCx& wcx) { palette_input_changed(self, wcx); });
    *w.modal = CommandPalette{input, std::move(subscription), 0};
    ui::components::focus_search_input(window, input);
    cx.notify();
}

// The stored index is returned as it is and may lie past the end if the list has become shorter;
// users compare it with the size.
std::optional<std::size_t> palette_highlighted(const QuillonWindow& w) {
    const auto* palette = w.modal->get<CommandPalette>();
    if (!palette) return std::nullopt;
    return palette->highlighted;
}

std::string palette_text(const QuillonWindow& w, PaletteCx& cx) {
    const auto* palette = w.modal->get<CommandPalette>();
    if (!palette || !palette->input.is_valid()) return {};
    return cx.app().read(palette->input).text;
}

void palette_input_changed(QuillonWindow& w, PaletteCx& cx) {
    // After a change of text the old index would point at an unrelated entry, so the highlight
    // returns to the first.
    if (auto* palette = open_palette_state(w)) palette->highlighted = 0;
    cx.notify();
}

void palette_step(QuillonWindow& w, PaletteStep step, PaletteCx& cx) {
    if (!open_palette_state(w)) return;
    const std::size_t count = current_entries(w, cx).size();
    // Fetched again because building the entries has access to the whole window in between.
    // Stepping does not wrap: with three entries, down from index 2 gives min(3, 2) = 2, and up
    // from 0 stays. The test for an empty list keeps count - 1 from wrapping round to a huge
    // number.
    CommandPalette* palette = open_palette_state(w);
    if (step == PaletteStep::down)
        palette->highlighted = count == 0 ? 0 : std::min(palette->highlighted + 1, count - 1);
    else if (palette->highlighted > 0)
        --palette->highlighted;
    cx.notify();
}

void palette_complete(QuillonWindow& w, PaletteCx& cx) {
    CommandPalette* palette = open_palette_state(w);
    if (!palette) return;
    const std::string text = palette_text(w, cx);
    // Completion applies to typed paths; in the other modes the key changes nothing.
    if (!settings::menus::expand_typed_path(unicode::trim_white_space_start(text), w.home)) return;
    const std::vector<PaletteEntry> entries = current_entries(w, cx);
    palette = open_palette_state(w);
    if (palette->highlighted >= entries.size()) return;
    const auto* navigate = std::get_if<palette_action::Navigate>(&entries[palette->highlighted].action);
    if (!navigate) return;
    std::string completed = tilde_path(navigate->path, w.home);
    // Ends in a slash so that the next build lists inside the chosen folder: with "~/do" typed and
    // Documents highlighted, the text becomes "~/Documents/".
    if (!completed.ends_with('/')) completed += '/';
    // A copy of the handle, so the update does not depend on the palette still being in the slot.
    const uikit::Handle<ui::components::TextInput> input = palette->input;
    cx.app().update(input, [&](ui::components::TextInput& field, ui::components::TextInput::Cx& fcx) {
        field.set_text(completed, fcx);
    });
    cx.notify();
}

void palette_confirm(QuillonWindow& w, std::optional<std::size_t> index, uikit::Window& window, PaletteCx& cx) {
    const CommandPalette* palette = open_palette_state(w);
    if (!palette) return;
    // A given index wins over the highlight, so one row can be confirmed without moving the
    // highlight to it first.
    const std::size_t at = index.value_or(palette->highlighted);
    std::vector<PaletteEntry> entries = current_entries(w, cx);
    // With no entry at that index the palette stays open and nothing is remembered.
    if (at >= entries.size()) return;
    // Taken out as a value before the slot is cleared. Clearing and restoring focus come before
    // running, so that a dialog or focus change made by the action is not undone.
    const PaletteAction action = std::move(entries[at].action);
    w.modal->clear();
    window.focus(w.focus);
    remember(w, action);
    run(w, action, window, cx);
    cx.notify();
}

}  // namespace quillon::app::window::commands

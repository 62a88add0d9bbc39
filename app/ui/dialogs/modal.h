#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/window/overlay_menu.h"
#include "uikit/base/geometry.h"
#include "uikit/element/list.h"
#include "uikit/entity/entity.h"

namespace quillon::app::files {
struct BatchRenameState;
}
namespace quillon::app::places {
struct WorkspaceManagerState;
}
namespace quillon::app::search {
class SearchInput;
}  // namespace quillon::app::search

// The window's one slot for a dialog, a review sheet, an overlay or the open popup menu:
// whatever it holds excludes everything else, and storing a new value destroys the old
// payload without running any of its actions.
namespace quillon::app::ui::dialogs {

// The slot's states, numbered as the slot's value is: the 33 dialog kinds, then none and
// the popup menu.
enum class ModalKind : std::uint8_t {
    DeleteImmediately,
    DeleteFromTrash,
    TrashTooLong,
    TrashRefused,
    QuitWhileBusy,
    SecureErase,
    RunProgram,
    CloudOnly,
    ConvertOptions,
    EditInfo,
    StripMetadata,
    CloseTerminal,
    Checksum,
    ConnectServer,
    EmptyTrash,
    ArchivePassword,
    ArchiveIncomplete,
    NetworkCredentials,
    UnlockDisk,
    AiSheet,
    DefaultManager,
    CommandPalette,
    ShortcutMap,
    TagPicker,
    RenameTag,
    NewWorkspace,
    TrashWorkspaceItems,
    DeleteWorkspace,
    OpenWithSystem,
    Conflict,
    Compress,
    BatchRename,
    WorkspaceManager,
    None,
    Menu,
};

inline constexpr std::size_t kModalKindCount = 35;

// The kind's name as the code spells it ("DeleteImmediately"), for log lines.
std::string_view kind_name(ModalKind kind);
// One of the 33 dialog kinds (not none, not the menu).
bool is_dialog_kind(ModalKind kind);
// The kinds whose confirm ends in something that cannot be taken back: drawn in the
// destructive colours, and confirmed from the keyboard only with Super+Enter.
bool is_destructive(ModalKind kind);

// ---- Payloads of the kinds this folder draws. Paths are bytes as the system gave them.

struct DeleteImmediately {
    std::vector<std::filesystem::path> items;  // absolute paths, in the selection's order
};
struct DeleteFromTrash {
    std::filesystem::path path;  // one item inside the Trash
};
// Items a trash job left where they were because their paths are too long for the Trash.
struct TrashTooLong {
    std::vector<std::filesystem::path> items;
};
// Items a cloud provider would not let go to the Trash.
struct TrashRefused {
    std::vector<std::filesystem::path> items;
    std::string provider;  // its display name
};
struct QuitWhileBusy {
    std::vector<std::string> items;  // one label per piece of unfinished work, in order
    bool erasing = false;            // a secure erase is among the running jobs
};
// The secure-erase confirmation's state; the erase command fills the rest of it.
struct EraseConfirmState {
    std::vector<std::filesystem::path> items;
    bool understood = false;         // the "I understand this can't be undone" tick
    bool understood_needed = false;  // the "Tick the box to continue" hint is showing
};
struct SecureErase {
    std::unique_ptr<EraseConfirmState> state = std::make_unique<EraseConfirmState>();
};
struct RunProgram {
    std::filesystem::path path;
    bool needs_allow = false;  // not executable yet: running it marks it so first
};
struct EmptyTrash {
    struct Facts {
        std::uint64_t files = 0;
        std::uint64_t bytes = 0;
    };
    std::optional<std::uint64_t> item_count;  // none: the Trash could not be counted
    std::optional<Facts> facts;
    bool counting = false;  // the count of files and bytes is still running
};
struct TrashWorkspaceItems {
    std::vector<std::filesystem::path> items;  // the real items behind the entries
};
struct DefaultManager {};

// What closing a busy terminal closes.
enum class TerminalClosing : std::uint8_t { Panel, Tab, Window };
struct BusyTerminal {
    std::uint64_t terminal = 0;
    std::string folder;  // as the opener shows it
};
struct CloseTerminal {
    TerminalClosing closing = TerminalClosing::Panel;
    std::uint64_t tab = 0;  // the tab being closed, for Tab
    std::vector<BusyTerminal> busy_terminals;
};
struct OpenWithSystem {
    std::string kind_label;  // "Images"
    std::string mime_type;
    std::string app;  // desktop entry id
    std::optional<std::string> previous;
    std::optional<std::string> extra;  // handed on by confirm, never shown
};

// ---- Kinds whose payloads come with the dialogs, sheets and overlays that own them.
// Each is a kind of its own so that the slot tells them apart; their owners give them
// their fields.

// The chosen paths, those only in the cloud, and the action waiting for the final list
// (empty once taken).
using CloudCommand =
    std::function<void(state::QuillonWindow&, uikit::Ctx<state::QuillonWindow>&, std::vector<std::filesystem::path>)>;
struct CloudGuardOutcome {
    std::vector<std::filesystem::path> paths;
    std::vector<std::filesystem::path> cloud_items;
    CloudCommand command;
};
struct CloudOnly {
    std::unique_ptr<CloudGuardOutcome> outcome = std::make_unique<CloudGuardOutcome>();
};
struct ArchiveIncomplete {
    std::filesystem::path output;  // the folder holding what came out whole
    std::filesystem::path item;    // the archive
    std::uint64_t whole_count = 0;
};
struct ConvertOptions {};
struct EditInfo {};
struct StripMetadata {};
struct Checksum {};
struct ConnectServer {};
struct ArchivePassword {};
struct NetworkCredentials {};
struct UnlockDisk {};
struct AiSheet {};
// The palette's field, the window's subscription to it and the highlighted row.
struct CommandPalette {
    uikit::Handle<search::SearchInput> input;
    uikit::Subscription subscription;
    std::size_t highlighted = 0;
};
// The shortcut map's filter field, the window's subscription to it and its columns' scroll.
struct ShortcutMap {
    uikit::Handle<search::SearchInput> filter;
    uikit::Subscription subscription;
    uikit::ScrollHandle scroll;
};
struct TagPicker {};
struct RenameTag {};
// A workspace to make: the items it starts with, its name field, the error shown after
// an empty name, and the pointer position it was asked for at, by which it is placed.
struct NewWorkspace {
    std::vector<std::filesystem::path> items;
    uikit::Handle<search::SearchInput> name;
    std::optional<std::string> error;
    std::optional<uikit::Point<float>> anchor;
};
struct DeleteWorkspace {
    std::string name;
    std::uint64_t id = 0;
    std::size_t item_count = 0;
};
struct Conflict {};
struct Compress {};
// The batch-rename dialog's whole state; the record is defined with the dialog's model
// (app/files/batch_rename.h), which also destroys it.
struct BatchRenameStateDeleter {
    void operator()(files::BatchRenameState* state) const;
};
struct BatchRename {
    std::unique_ptr<files::BatchRenameState, BatchRenameStateDeleter> state;
};
// The workspace manager overlay's state; defined with its operations
// (app/places/workspace_manager.h), which also destroy it.
struct WorkspaceManagerStateDeleter {
    void operator()(places::WorkspaceManagerState* state) const;
};
struct WorkspaceManager {
    std::unique_ptr<places::WorkspaceManagerState, WorkspaceManagerStateDeleter> state;
};

// The open popup menu with its submenu.
using app::state::OverlayMenu;

// In the order of ModalKind: the variant's index is the kind's number.
using ModalValue =
    std::variant<DeleteImmediately, DeleteFromTrash, TrashTooLong, TrashRefused, QuitWhileBusy, SecureErase, RunProgram,
                 CloudOnly, ConvertOptions, EditInfo, StripMetadata, CloseTerminal, Checksum, ConnectServer, EmptyTrash,
                 ArchivePassword, ArchiveIncomplete, NetworkCredentials, UnlockDisk, AiSheet, DefaultManager,
                 CommandPalette, ShortcutMap, TagPicker, RenameTag, NewWorkspace, TrashWorkspaceItems, DeleteWorkspace,
                 OpenWithSystem, Conflict, Compress, BatchRename, WorkspaceManager, std::monostate, state::OverlayMenu>;
static_assert(std::variant_size_v<ModalValue> == kModalKindCount);

template <typename T, typename V>
struct IsAlternative : std::false_type {};
template <typename T, typename... A>
struct IsAlternative<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};
// A value the slot can hold.
template <typename T>
concept ModalState = IsAlternative<T, ModalValue>::value;

// The slot itself. Empty when made; move-only, since payloads own their state.
class Modal {
public:
    Modal() noexcept : value_(std::in_place_type<std::monostate>) {}
    template <ModalState T>
    Modal(T state) : value_(std::move(state)) {}
    Modal(Modal&&) noexcept = default;
    Modal& operator=(Modal&&) noexcept = default;

    // Storing replaces whatever was held; the old payload is destroyed, nothing of it runs.
    template <ModalState T>
    Modal& operator=(T state) {
        value_ = std::move(state);
        return *this;
    }

    ModalKind kind() const { return static_cast<ModalKind>(value_.index()); }
    bool empty() const { return kind() == ModalKind::None; }
    bool holds_menu() const { return kind() == ModalKind::Menu; }
    bool holds_dialog() const { return is_dialog_kind(kind()); }

    template <ModalState T>
    T* get() {
        return std::get_if<T>(&value_);
    }
    template <ModalState T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    const ModalValue& value() const { return value_; }

    // Moves the value out and leaves the slot empty.
    Modal take() {
        Modal out(std::move(*this));
        clear();
        return out;
    }
    void clear() { value_.emplace<std::monostate>(); }

private:
    ModalValue value_;
};

}  // namespace quillon::app::ui::dialogs

#pragma once

#include <atomic>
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

#include "app/ai/sheet_slot.h"
#include "app/files/dialogs.h"
#include "app/files/fwd.h"
#include "app/places/dialogs.h"
#include "app/places/fwd.h"
#include "app/places/network/server_prompts.h"
#include "app/places/storage/unlock_prompt.h"
#include "app/window/commands/overlay_menu.h"
#include "core/grouping.h"
#include "core/variant_kinds.h"
#include "fs/erase.h"
#include "linux/fstab.h"
#include "uikit/base/geometry.h"
#include "uikit/element/list.h"
#include "uikit/entity/entity.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components
namespace quillon::tools {
enum class InfoField : std::uint8_t;
enum class InfoKind : std::uint8_t;
}  // namespace quillon::tools

// The window's one slot for a dialog, a review sheet, an overlay or the open popup menu:
// whatever it holds excludes everything else, and storing a new value destroys the old
// payload without running any of its actions.
namespace quillon::app::window {

// The network servers' and the drives' prompts, held in the slot like the window's own.
using places::network::ConnectServer;
using places::network::CredentialsPrompt;
using places::network::NetworkCredentials;
using places::storage::UnlockDisk;
// The file operations' dialogs (app/files/dialogs.h).
using files::ArchiveIncomplete;
using files::ArchivePassword;
using files::BatchRename;
using files::BatchRenameStateDeleter;
using files::Checksum;
using files::ChecksumDialog;
using files::ChecksumRow;
using files::Compress;
using files::ConflictPrompt;
using files::ConvertOptions;
using files::CountStop;
using files::DeleteFromTrash;
using files::DeleteImmediately;
using files::EditInfo;
using files::EditInfoDialog;
using files::EmptyTrash;
using files::InfoRow;
using files::RunProgram;
using files::SecureErase;
using files::SecureEraseConfirm;
using files::StripMetadata;
using files::StripRequest;
using files::TrashRefused;
using files::TrashTooLong;
// The places' dialogs (app/places/dialogs.h).
using places::CloudCommand;
using places::CloudGuardOutcome;
using places::CloudOnly;
using places::DeleteWorkspace;
using places::NewWorkspace;
using places::RenameTag;
using places::TagPicker;
using places::TrashWorkspaceItems;
using places::WorkspaceManager;
using places::WorkspaceManagerStateDeleter;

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

struct QuitWhileBusy {
    std::vector<std::string> items;  // one label per piece of unfinished work, in order
    bool erasing = false;            // a secure erase is among the running jobs
    bool closes_window = false;      // asked for closing this window alone, not for quitting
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
    std::string kind_label;  // "Images", ".pdf files"
    std::string mime_type;
    std::string app;                      // the path of the application's desktop entry
    std::optional<std::string> previous;  // the desktop's default when asked
    std::optional<std::string> extra;     // the extension, lower-cased; handed on by confirm, never shown
};

// ---- Kinds whose payloads come with the dialogs, sheets and overlays that own them.
// Each is a kind of its own so that the slot tells them apart; their owners give them
// their fields.

// One of the assistant's review sheets (app/ai/sheet_slot.h).
using ai::AiSheet;
// The palette's field, the window's subscription to it and the highlighted row.
struct CommandPalette {
    uikit::Handle<ui::components::TextInput> input;
    uikit::Subscription subscription;
    std::size_t highlighted = 0;
};
// The shortcut map's filter field, the window's subscription to it and its columns' scroll.
struct ShortcutMap {
    uikit::Handle<ui::components::TextInput> filter;
    uikit::Subscription subscription;
    uikit::ScrollHandle scroll;
};

// The open popup menu with its submenu.
using app::window::commands::OverlayMenu;

// In the order of ModalKind: the variant's index is the kind's number.
using ModalValue =
    std::variant<DeleteImmediately, DeleteFromTrash, TrashTooLong, TrashRefused, QuitWhileBusy, SecureErase, RunProgram,
                 CloudOnly, ConvertOptions, EditInfo, StripMetadata, CloseTerminal, Checksum, ConnectServer, EmptyTrash,
                 ArchivePassword, ArchiveIncomplete, NetworkCredentials, UnlockDisk, AiSheet, DefaultManager,
                 CommandPalette, ShortcutMap, TagPicker, RenameTag, NewWorkspace, TrashWorkspaceItems, DeleteWorkspace,
                 OpenWithSystem, ConflictPrompt, Compress, BatchRename, WorkspaceManager, std::monostate,
                 window::commands::OverlayMenu>;
static_assert(std::variant_size_v<ModalValue> == kModalKindCount);

// A value the slot can hold.
template <typename T>
concept ModalState = is_alternative_v<T, ModalValue>;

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
        serial_ = next_serial();
        return *this;
    }

    // Tells one stored value from the next, even of the same kind: every store and every
    // clear takes a new one, a move keeps it with the value. Controls drawn for a value
    // carry its serial and do nothing once the slot holds another.
    std::uint64_t serial() const { return serial_; }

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
    ModalValue& value() { return value_; }

    // Moves the value out and leaves the slot empty.
    Modal take() {
        Modal out(std::move(*this));
        clear();
        return out;
    }
    void clear() {
        value_.emplace<std::monostate>();
        serial_ = next_serial();
    }

private:
    static std::uint64_t next_serial() noexcept {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    ModalValue value_;
    std::uint64_t serial_ = next_serial();
};

// An area's own dialogs in the slot. `Dialogs` is the variant of the area's kinds, `Open`
// the variant of pointers to them after std::monostate (app/files/files_host.h is one).
// The dialog the slot holds when it is one of the area's; none otherwise.
template <typename Open, typename Dialogs>
Open open_area_dialog(Modal& modal) {
    return std::visit(
        [](auto& held) -> Open {
            if constexpr (is_alternative_v<std::decay_t<decltype(held)>, Dialogs>)
                return &held;
            else
                return std::monostate{};
        },
        modal.value());
}
// Puts `dialog` in the slot in place of whatever it held.
template <typename Dialogs>
void show_area_dialog(Modal& modal, Dialogs dialog) {
    std::visit([&](auto& held) { modal = std::move(held); }, dialog);
}
// Moves the area's dialog out and leaves the slot empty; nothing, and the slot unchanged,
// when it holds anything else.
template <typename Dialogs>
std::optional<Dialogs> take_area_dialog(Modal& modal) {
    const bool ours = std::visit(
        [](const auto& held) { return is_alternative_v<std::decay_t<decltype(held)>, Dialogs>; }, modal.value());
    if (!ours) return std::nullopt;
    Modal taken = modal.take();
    return std::visit(
        [](auto& held) -> std::optional<Dialogs> {
            if constexpr (is_alternative_v<std::decay_t<decltype(held)>, Dialogs>)
                return Dialogs(std::move(held));
            else
                return std::nullopt;
        },
        taken.value());
}

}  // namespace quillon::app::window

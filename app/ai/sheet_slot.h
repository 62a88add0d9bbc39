#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "uikit/element/list.h"

// The assistant's review sheets in the window's dialog slot: each sheet is held in its own
// allocation, which names the sheet's kind and which the slot frees when it no longer
// holds it. Every sheet's record keeps the scroll of the sheet's body. The slot's drawing
// of the sheets is app/ui/dialogs/ai_sheet.h.
namespace quillon::app::ai {

namespace apps_sheet {
struct AppsSheet;
}  // namespace apps_sheet
namespace cleanup {
struct CleanupSheet;
}  // namespace cleanup
namespace organize {
struct OrganizePlan;
}  // namespace organize
namespace provider_form {
struct ProviderForm;
}  // namespace provider_form

// The assistant's request to move these items to the Trash, to be confirmed.
struct IntentTrash {
    std::vector<std::filesystem::path> paths;
    uikit::ScrollHandle body_scroll;
};

// The sheets in the order the slot tells them by.
enum class AiSheetKind : std::uint8_t { ProviderForm, OrganizePlan, AppsSheet, CleanupSheet, IntentTrash };

// The kind of each sheet's record.
template <typename T>
struct AiSheetKindOf;
template <>
struct AiSheetKindOf<provider_form::ProviderForm> {
    static constexpr AiSheetKind value = AiSheetKind::ProviderForm;
};
template <>
struct AiSheetKindOf<organize::OrganizePlan> {
    static constexpr AiSheetKind value = AiSheetKind::OrganizePlan;
};
template <>
struct AiSheetKindOf<apps_sheet::AppsSheet> {
    static constexpr AiSheetKind value = AiSheetKind::AppsSheet;
};
template <>
struct AiSheetKindOf<cleanup::CleanupSheet> {
    static constexpr AiSheetKind value = AiSheetKind::CleanupSheet;
};
template <>
struct AiSheetKindOf<IntentTrash> {
    static constexpr AiSheetKind value = AiSheetKind::IntentTrash;
};

// The slot's allocation of one sheet: its kind, the sheet itself in `AiSheetOf`.
struct AiSheetBox {
    explicit AiSheetBox(AiSheetKind sheet_kind);
    AiSheetBox(const AiSheetBox&) = delete;
    AiSheetBox& operator=(const AiSheetBox&) = delete;
    virtual ~AiSheetBox();

    const AiSheetKind kind;
};
template <typename T>
struct AiSheetOf final : AiSheetBox {
    explicit AiSheetOf(T value) : AiSheetBox(AiSheetKindOf<T>::value), sheet(std::move(value)) {}

    T sheet;
};

// The slot's value for one sheet; the slot frees the sheet with the function it was made
// with.
struct AiSheetDeleter {
    void (*free)(AiSheetBox* sheet) = nullptr;
    void operator()(AiSheetBox* sheet) const { free(sheet); }
};
struct AiSheet {
    std::unique_ptr<AiSheetBox, AiSheetDeleter> sheet;
};

// The slot's value holding `box`.
AiSheet hold_ai_sheet(std::unique_ptr<AiSheetBox> box);

// The slot's value for `sheet`.
template <typename T>
AiSheet make_ai_sheet(T sheet) {
    return hold_ai_sheet(std::make_unique<AiSheetOf<T>>(std::move(sheet)));
}

// The sheet `payload` holds when it is of this kind; null otherwise.
template <typename T>
T* ai_sheet_of(AiSheet& payload) {
    if (!payload.sheet || payload.sheet->kind != AiSheetKindOf<T>::value) return nullptr;
    return &static_cast<AiSheetOf<T>*>(payload.sheet.get())->sheet;
}
template <typename T>
const T* ai_sheet_of(const AiSheet& payload) {
    if (!payload.sheet || payload.sheet->kind != AiSheetKindOf<T>::value) return nullptr;
    return &static_cast<const AiSheetOf<T>*>(payload.sheet.get())->sheet;
}

// The open sheet when the window's dialog slot holds one of this kind; null otherwise.
template <typename T, typename Slot>
auto* open_ai_sheet(Slot& slot) {
    auto* payload = slot.template get<AiSheet>();
    return payload ? ai_sheet_of<T>(*payload) : nullptr;
}

// How many sheets are held in this process now, in any slot.
std::size_t ai_sheets_held();

}  // namespace quillon::app::ai

// The assistant's sheets in the dialog slot: each held in its own allocation, moved with
// the slot's value, and freed once when another value takes the slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/modal.h"

namespace quillon::app::ui::dialogs {
namespace {

struct SheetCase {
    const char* name;
    std::function<AiSheetVariant()> make;
    std::size_t index;
};

std::vector<SheetCase> every_sheet() {
    return {
        {"provider form", [] { return AiSheetVariant(ProviderForm{}); }, 0},
        {"organize plan", [] { return AiSheetVariant(OrganizePlan{}); }, 1},
        {"apps", [] { return AiSheetVariant(AppsSheet{}); }, 2},
        {"clean-up", [] { return AiSheetVariant(CleanupSheet{}); }, 3},
        {"trash",
         [] {
             return AiSheetVariant(IntentTrash{{"/tmp/a", "/tmp/b"}, {}});
         },
         4},
    };
}

std::size_t open_sheet_index(const window::Modal& slot) {
    const window::AiSheet* payload = slot.get<window::AiSheet>();
    return payload && payload->sheet ? static_cast<std::size_t>(payload->sheet->kind) : std::variant_npos;
}

TEST(AiSheetSlot, EachSheetStoredThenReplacedByADialogIsFreedOnce) {
    const std::size_t before = ai_sheets_held();
    for (const SheetCase& c : every_sheet()) {
        SCOPED_TRACE(c.name);
        window::Modal slot;
        slot = make_ai_sheet(c.make());
        EXPECT_EQ(slot.kind(), window::ModalKind::AiSheet);
        EXPECT_EQ(open_sheet_index(slot), c.index);
        EXPECT_EQ(ai_sheets_held(), before + 1);

        // Moved with the slot's value: still one sheet, now in the other slot.
        window::Modal taken = slot.take();
        EXPECT_TRUE(slot.empty());
        EXPECT_EQ(open_sheet_index(taken), c.index);
        EXPECT_EQ(ai_sheets_held(), before + 1);

        taken = window::DeleteImmediately{{"/tmp/a"}};
        EXPECT_EQ(taken.kind(), window::ModalKind::DeleteImmediately);
        EXPECT_EQ(ai_sheets_held(), before);
    }
    // A sheet replaced by another sheet: the first one goes at once.
    window::Modal slot;
    slot = make_ai_sheet(ProviderForm{});
    slot = make_ai_sheet(IntentTrash{});
    EXPECT_EQ(ai_sheets_held(), before + 1);
    slot.clear();
    EXPECT_EQ(ai_sheets_held(), before);
}

TEST(AiSheetSlot, TheOpenSheetIsFoundByItsKindOnly) {
    window::Modal slot;
    EXPECT_EQ(open_ai_sheet<IntentTrash>(slot), nullptr);
    slot = make_ai_sheet(IntentTrash{{"/tmp/a", "/tmp/b"}, {}});
    const IntentTrash* trash = open_ai_sheet<IntentTrash>(slot);
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(trash->paths, (std::vector<std::filesystem::path>{"/tmp/a", "/tmp/b"}));
    EXPECT_EQ(open_ai_sheet<ProviderForm>(slot), nullptr);
    // An empty payload holds no sheet.
    slot = window::AiSheet{};
    EXPECT_EQ(open_ai_sheet<IntentTrash>(slot), nullptr);
}

}  // namespace
}  // namespace quillon::app::ui::dialogs

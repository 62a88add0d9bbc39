// The window's prepared icons: the fixed key set of a theme, the cut into worker chunks,
// and what a broken document or a failing worker makes of the whole preparation.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "app/settings/icons/icon_preparation.h"
#include "core/log.h"

namespace {

using namespace quillon;
using namespace quillon::app::settings::icons;

// The count follows from the slots: each icon has a plain and an accent key, and the trash one
// badge more. With 253 keys that makes 2 * 126 + 1, so kIconCount has to be 126 here, and a new
// icon raises the 253 by two.
TEST(IconPreparation, EachThemeHas253KeysWithTheBadgeOnlyForTheTrashAndNoKeyInCommon) {
    const auto dark = quillon::app::settings::icons::prepared_icon_keys(true);
    const auto light = quillon::app::settings::icons::prepared_icon_keys(false);
    ASSERT_EQ(dark.size(), 253u);
    ASSERT_EQ(light.size(), 253u);

    // A multiset keeps repeats, so a key made twice shows up as a doubled variant in the
    // comparison below, where a plain set would hide it.
    std::map<quillon::fs::Icon, std::multiset<std::uint8_t>> slots;
    for (const quillon::app::settings::icons::IconKey& key : dark) {
        slots[key.icon].insert(key.variant);
        EXPECT_EQ(key.size_step, 1);
        const auto slot = static_cast<quillon::app::settings::icons::IconSlot>(key.variant);
        EXPECT_EQ(key.color, quillon::app::settings::icons::icon_slot_color(slot, true));
        EXPECT_EQ(key.weight, slot == quillon::app::settings::icons::IconSlot::plain ? quillon::fs::IconWeight::Light
                                                                                     : quillon::fs::IconWeight::Fill);
    }
    ASSERT_EQ(slots.size(), quillon::fs::kIconCount);
    for (const auto& [icon, variants] : slots) {
        const std::multiset<std::uint8_t> expected =
            icon == quillon::fs::Icon::Trash ? std::multiset<std::uint8_t>{4, 7, 9} : std::multiset<std::uint8_t>{4, 7};
        EXPECT_EQ(variants, expected) << quillon::fs::icon_name(icon);
    }
    // Plain then accent, in icon order, the badge last.
    EXPECT_EQ(dark[0].icon, quillon::fs::Icon::Folder);
    EXPECT_EQ(dark[0].variant, 4);
    EXPECT_EQ(dark[1].variant, 7);
    EXPECT_EQ(dark.back().icon, quillon::fs::Icon::Trash);
    EXPECT_EQ(dark.back().variant, 9);

    // Both themes go into one hash set, which drops equal keys. 506 is 2 * 253, so no key may
    // repeat inside a theme or between the two; dark and light pictures can then share one map.
    std::unordered_set<quillon::app::settings::icons::IconKey, quillon::fs::IconRasterKeyHash> all(dark.begin(),
                                                                                                   dark.end());
    all.insert(light.begin(), light.end());
    EXPECT_EQ(all.size(), 506u);

    EXPECT_EQ(quillon::app::settings::icons::icon_slot_color(quillon::app::settings::icons::IconSlot::plain, true),
              0xa29a8cu);
    EXPECT_EQ(quillon::app::settings::icons::icon_slot_color(quillon::app::settings::icons::IconSlot::accent, false),
              0x3d6b55u);
    EXPECT_EQ(
        quillon::app::settings::icons::icon_slot_color(quillon::app::settings::icons::IconSlot::trash_badge, false),
        0x9e7636u);
}

TEST(IconPreparation, KeysAreCutIntoChunksOfEqualLengthButTheLast) {
    struct Case {
        std::size_t keys, workers, length;
    };
    // The length is keys divided by workers, rounded up: 253 / 8 is 31.6 and gives 32, 253 / 4 is
    // 63.25 and gives 64. Fewer keys than workers give 1, and so do no keys at all, which keeps
    // the length from being zero.
    for (const Case& c :
         {Case{253, 8, 32}, Case{253, 1, 253}, Case{253, 4, 64}, Case{256, 8, 32}, Case{3, 8, 1}, Case{0, 8, 1}})
        EXPECT_EQ(quillon::app::settings::icons::icon_chunk_length(c.keys, c.workers), c.length)
            << c.keys << " keys, " << c.workers << " workers";
    // With 8 processors: seven chunks of 32 and one of 29.
    EXPECT_EQ(253 - 7 * icon_chunk_length(253, 8), 29u);
    // The count depends on the machine that runs the test, so just its limits can be checked.
    EXPECT_GE(quillon::app::settings::icons::icon_worker_count(), 1u);
    EXPECT_LE(quillon::app::settings::icons::icon_worker_count(), 8u);
}

TEST(IconPreparation, OneWorkerMakesTheSamePicturesAsEight) {
    auto one = quillon::app::settings::icons::prepare_icons(false, {.workers = 1});
    auto eight = quillon::app::settings::icons::prepare_icons(false, {.workers = 8});
    ASSERT_TRUE(one.has_value()) << one.error().text;
    ASSERT_TRUE(eight.has_value()) << eight.error().text;
    ASSERT_EQ(one->size(), 253u);
    ASSERT_EQ(eight->size(), 253u);
    // Both maps hold 253 entries by now, so finding every key of one in the other proves that
    // their key sets are equal.
    for (const auto& [key, image] : *one) {
        auto other = eight->find(key);
        ASSERT_NE(other, eight->end());
        // Equal ids from two separate preparations mean that the id doesn't depend on the cut into
        // chunks or on which worker drew the picture.
        EXPECT_EQ(image->id, other->second->id);
        EXPECT_EQ(image->format, quillon::uikit::ImageFormat::Rgba);
        EXPECT_EQ(image->size.width, 40);
        EXPECT_EQ(image->size.height, 40);
        // Four bytes a pixel and no padding between rows: 6400 bytes.
        EXPECT_EQ(image->bytes.size(), 40u * 40u * 4u);
    }
    // The tint is the key's colour: some pixel of the plain folder carries it exactly.
    const quillon::app::settings::icons::IconKey folder = quillon::app::settings::icons::prepared_icon_keys(false)[0];
    const auto& bytes = one->at(folder)->bytes;
    bool tinted = false;
    // Walks pixel by pixel in R, G, B, A order. Just fully opaque pixels count, because partly
    // covered ones at a shape's edge needn't carry the exact colour.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        if (bytes[i + 3] == 255 && bytes[i] == 0x88 && bytes[i + 1] == 0x80 && bytes[i + 2] == 0x6f) tinted = true;
    EXPECT_TRUE(tinted);
}

// Spoils one icon in whatever weight it is asked for and passes the others on, so a single bad
// document has to decide the result.
std::string_view broken_moon(quillon::fs::Icon icon, quillon::fs::IconWeight weight) {
    if (icon == quillon::fs::Icon::Moon) return "<svg this is not";
    return quillon::fs::icon_svg(icon, weight);
}

// Throws where broken_moon returns bad text. The two take different ways out: bad text comes back
// as the renderer's error, an exception as the general "stopped" error with its cause in the log.
std::string_view throwing_source(quillon::fs::Icon icon, quillon::fs::IconWeight weight) {
    if (icon == quillon::fs::Icon::Gear) throw std::runtime_error("worker fault");
    return quillon::fs::icon_svg(icon, weight);
}

TEST(IconPreparation, ABrokenDocumentFailsTheWholePreparationWithTheRenderersText) {
    // With eight workers the Moon's document falls to some chunks and not to others, and the
    // chunks that succeed must not turn the result into a partial map.
    for (std::size_t workers : {1u, 8u}) {
        auto result =
            quillon::app::settings::icons::prepare_icons(true, {.workers = workers, .documents = broken_moon});
        ASSERT_FALSE(result.has_value()) << workers;
        EXPECT_TRUE(result.error().text.starts_with("invalid icon SVG: ")) << result.error().text;
    }
}

TEST(IconPreparation, AWorkerThatEndsAbnormallyStopsThePreparationAndTheWarmUpGivesAnEmptyMap) {
    quillon::log::ScopedLogCapture capture(quillon::log::Level::Warn);
    auto result = quillon::app::settings::icons::prepare_icons(true, {.workers = 8, .documents = throwing_source});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "icon preparation stopped");
    // What ended the worker is logged, not swallowed.
    EXPECT_TRUE(capture.contains("an icon preparation worker failed: worker fault", "quillon::state"));

    // Empties the capture, so the next check can't be met by a line from the call above.
    capture.clear();
    // The warm-up returns a bare map with no error in it. A failure therefore shows as an empty
    // map and a log line, and the last check shows that the same call fills the map when the
    // documents are good.
    EXPECT_TRUE(quillon::app::settings::icons::icon_warmup(true, {.workers = 2, .documents = throwing_source}).empty());
    EXPECT_TRUE(capture.contains("icon preparation: icon preparation stopped", "quillon::state"));
    EXPECT_EQ(quillon::app::settings::icons::icon_warmup(true, {.workers = 2}).size(), 253u);
}

}  // namespace

// The chat body over a hub in a temp settings folder on the test clock: the per-chat
// state and its mend after a retry, the one-second redraw, the greeting, the caption,
// the knowledge card, the focus line, the content's order, the starters and the layout.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/tests/composer_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/ui/ai_panel/chat_body.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/ai_panel/selectable.h"
#include "core/channel.h"
#include "core/sys/time.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/anim/animation.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using namespace std::chrono_literals;
using ai::testing::ComposerWorld;
using ai::testing::HubWorld;
using lumenforge::providers::StopSignal;

// A chat view drawing its whole body, in the panel or the AI window.
struct BodyWorld : ComposerWorld {
    // By default the view sits in the panel, at 640 by 480 and without AI settings.
    explicit BodyWorld(bool in_ai_window = false, uikit::Size<float> size = {640, 480},
                       std::optional<store::AiSettings> settings = std::nullopt)
        : ComposerWorld(std::move(settings), in_ai_window, size) {
        // Captures this world to count its frames, so the world must stay where it was made.
        draw = [this](ChatView& v, uikit::Window& w, ChatViewCx& cx) {
            ++frames;
            return ui::ai_panel::render_chat_view(v, w, cx);
        };
        redraw();
    }
    // Replaces the whole chat, id and messages. The id decides what the view keeps: a new one
    // drops the per-message state, the same one keeps what still fits.
    void set_chat(const store::Chat& chat) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.chat = chat; });
        redraw();
    }
    // Whether any text laid out since `since` was `text`.
    bool laid_out(const std::string& text, std::size_t since = 0) const {
        // The parameter `text` hides the text system of the same name, hence `this->`.
        for (std::size_t i = since; i < this->text->line_batches.size(); ++i)
            for (const std::string& line : this->text->line_batches[i])
                if (line == text) return true;
        return false;
    }
    // Counts every drawing of the body, also those a test did not ask for, which is what the
    // one-second redraw is measured by.
    std::size_t frames = 0;
};

store::ChatMessage message(store::ChatAuthor who, std::string text, bool streaming = false) {
    store::ChatMessage m;
    m.who = who;
    m.text = std::move(text);
    m.streaming = streaming;
    return m;
}

store::Chat chat_of(std::string id, std::size_t count) {
    store::Chat chat;
    chat.id = std::move(id);
    // Even places are questions and odd ones answers: a count of 3 gives question, answer,
    // question. Equal arguments give equal chats, so a test can leave a chat and come back to it.
    for (std::size_t i = 0; i < count; ++i)
        chat.messages.push_back(
            message(i % 2 ? store::ChatAuthor::Assistant : store::ChatAuthor::User, "message " + std::to_string(i)));
    return chat;
}

// The selection takes the view's own focus handle, so that it belongs to the view it is put into.
MessageSelectionHandle selection_of(uikit::App& app, const ChatView& view) {
    return app.create<MessageSelection>([&](uikit::Ctx<MessageSelection>&) {
        MessageSelection s;
        s.focus_handle = view.view_focus;
        return s;
    });
}

// Gives every message a selection across its first bytes, opens every reasoning block
// and expands every answer's steps.
void open_everything(BodyWorld& w) {
    // Goes by the message cache, so the chat must have been drawn before; with an empty cache
    // nothing is opened.
    w.in_view([&](ChatView& v, ChatViewCx& cx) {
        v.selections.clear();
        for (std::size_t i = 0; i < v.message_cache.size(); ++i) {
            MessageSelectionHandle s = selection_of(cx.app(), v);
            cx.update(s, [](MessageSelection& sel, uikit::Ctx<MessageSelection>&) {
                // The two ends differ, and that makes it a selection, even where 40 lies past the
                // end of a short text such as the 9 bytes of "message 0".
                sel.anchor = TextPoint{0, 0};
                sel.focus = TextPoint{0, 40};
            });
            // Selections are found by place, so exactly one is added for each message, in the
            // order of the messages.
            v.selections.push_back(s);
            v.open_reasoning.push_back(i);
            v.expanded_steps.insert(i);
            v.waited_answers.insert(i);
        }
    });
}

// An index past the end counts as not selected, so a test may ask about a message that is gone.
bool selected(BodyWorld& w, std::size_t index) {
    const ChatView& v = w.read();
    if (index >= v.selections.size()) return false;
    // The view keeps handles without their type; a typed one is built from the same store and id
    // just to read the selection.
    const uikit::AnyHandle& any = v.selections[index];
    return w.app().read(MessageSelectionHandle(any.store(), any.id(), false)).has_selection();
}

// ---- Per-chat state.

TEST(ChatBodyState, AnotherChatDropsThePerMessageStateForGoodButKeepsTheCopiedMark) {
    BodyWorld w;
    w.set_chat(chat_of("first", 3));
    EXPECT_EQ(w.read().message_cache.size(), 3u);
    open_everything(w);
    // Two values that belong to no message list: the copied mark has to survive the change of
    // chat, the recall position has to go.
    w.in_view([](ChatView& v, ChatViewCx&) {
        v.copied_message = 1;
        v.recall_index = 0;
    });

    // The id differs, so everything opened above is dropped, although places 0 to 2 exist in this
    // chat too.
    w.set_chat(chat_of("second", 5));
    EXPECT_EQ(w.read().message_cache.size(), 5u);
    EXPECT_TRUE(w.read().open_reasoning.empty());
    EXPECT_TRUE(w.read().expanded_steps.empty());
    EXPECT_TRUE(w.read().waited_answers.empty());
    // The message list made fresh selections for the messages shown: none selects anything.
    EXPECT_EQ(w.read().selections.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(selected(w, i)) << i;
    EXPECT_FALSE(w.read().recall_index);
    EXPECT_EQ(w.read().copied_message, 1u);
    EXPECT_EQ(w.read().shown_chat_id, "second");

    // Coming back to the first chat finds it closed and unselected: the state was dropped and not
    // put aside under the chat's id.
    w.set_chat(chat_of("first", 3));
    EXPECT_EQ(w.read().message_cache.size(), 3u);
    EXPECT_TRUE(w.read().open_reasoning.empty());
    EXPECT_TRUE(w.read().expanded_steps.empty());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(selected(w, i)) << i;

    // The same chat growing and shrinking keeps one entry per message.
    store::Chat longer = chat_of("first", 4);
    // The id stays "first" while the count goes from 3 to 4 and then to 0, and the cache has to
    // follow each time.
    w.set_chat(longer);
    EXPECT_EQ(w.read().message_cache.size(), 4u);
    w.set_chat(chat_of("first", 0));
    EXPECT_TRUE(w.read().message_cache.empty());
}

TEST(ChatBodyState, ARetriedAnswerStartsClosedAndUnselectedWhileEarlierAnswersKeepTheirState) {
    BodyWorld w;
    w.set_chat(chat_of("chat", 4));  // question, answer, question, answer
    open_everything(w);
    // Makes certain that the cache holds the old answer's text, so the empty text found below can
    // only come from the retry.
    w.in_view([](ChatView& v, ChatViewCx&) { v.message_cache[3].text = "message 3"; });
    // A copy of the handle, to check later that the earlier answer keeps the very same selection
    // and not a new one like it.
    const uikit::AnyHandle earlier = w.read().selections[1];

    // The retry takes the last question and its answer away and asks again, in one update.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // Keeps messages 0 and 1 and adds two, so the count is 4 before and after and no frame is
        // drawn in between. A view that compared only the count would take the old answer's state
        // for the new one.
        h.chat.messages.resize(2);
        h.chat.messages.push_back(message(store::ChatAuthor::User, "message 2"));
        h.chat.messages.push_back(message(store::ChatAuthor::Assistant, "", true));
    });
    w.redraw();

    const ChatView& v = w.read();
    ASSERT_EQ(v.message_cache.size(), 4u);
    EXPECT_TRUE(v.message_cache[3].text.empty());
    EXPECT_TRUE(v.message_cache[3].blocks.empty());
    // `open_reasoning` is a list and not a set, so its entries are counted: 0 means closed, and 1
    // also shows that the place is not noted twice.
    EXPECT_EQ(std::ranges::count(v.open_reasoning, 3u), 0);
    EXPECT_FALSE(v.expanded_steps.contains(3));
    EXPECT_TRUE(v.waited_answers.contains(3)) << "drawn waiting, the answer asked again is noted anew";
    EXPECT_FALSE(selected(w, 3));
    // The earlier answer and the question asked again keep theirs.
    EXPECT_EQ(std::ranges::count(v.open_reasoning, 1u), 1);
    EXPECT_TRUE(v.expanded_steps.contains(1));
    EXPECT_TRUE(selected(w, 1));
    // The question asked again has the same author and text at the same place, so it passes for
    // the same message.
    EXPECT_TRUE(selected(w, 2));
    EXPECT_TRUE(v.selections[1] == earlier);

    // The answer arriving and finishing keeps the state given to it meanwhile.
    w.in_view([](ChatView& view, ChatViewCx&) { view.open_reasoning.push_back(3); });
    // The text grows from empty to "done" and streaming ends. That is the same answer going on,
    // not a new one, so the block opened meanwhile has to stay open.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat.messages[3].text = "done";
        h.chat.messages[3].streaming = false;
    });
    w.redraw();
    EXPECT_EQ(std::ranges::count(w.read().open_reasoning, 3u), 1);

    // A message whose author changed at the same place starts fresh too.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.messages[3] = message(store::ChatAuthor::User, "other"); });
    w.redraw();
    EXPECT_EQ(std::ranges::count(w.read().open_reasoning, 3u), 0);

    // Messages gone from the end take their state along.
    w.in_view([](ChatView& view, ChatViewCx&) { view.expanded_steps.insert(3); });
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.messages.resize(3); });
    w.redraw();
    EXPECT_FALSE(w.read().expanded_steps.contains(3));
    EXPECT_EQ(w.read().selections.size(), 3u);
}

TEST(ChatBodyState, TheResetEmptiesTheWaitedAnswers) {
    BodyWorld w;
    w.set_chat(chat_of("chat", 2));
    open_everything(w);
    // The reset forgets which answers were waited for, while the cache still holds an entry for
    // each of the chat's two messages.
    w.in_view([](ChatView& v, ChatViewCx& cx) { reset_chat_view(v, cx); });
    EXPECT_TRUE(w.read().waited_answers.empty());
    EXPECT_EQ(w.read().message_cache.size(), 2u);
}

// ---- The one-second redraw.

TEST(ChatBodyTicker, RedrawsOnceASecondOnlyWhileWorkWithAClockRuns) {
    // A running animation would ask for frames of its own, and the exact counts below would no
    // longer measure the one-second redraw.
    app::settings::animations_off.store(true);
    BodyWorld w;
    store::Chat chat = ai::testing::chat_with_question("What is here?", true);
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        h.chat = chat;
        // The running answer has its control and its start on the hub; both are taken away again
        // below when it ends.
        h.answer_control = StopSignal::create();
        h.answer_started = cx.app().now();
    });
    w.redraw();
    EXPECT_TRUE(w.read().ticking);
    // Moves the test clock by `d`, lets the due work run and returns how many frames were drawn
    // meanwhile.
    const auto frames_over = [&](uikit::Duration d) {
        const std::size_t before = w.frames;
        w.world.test.advance(d);
        w.run();
        return w.frames - before;
    };
    EXPECT_EQ(frames_over(1s), 1u);
    EXPECT_EQ(frames_over(1s), 1u);
    // Three seconds passed in one go still give three frames, so ticks that fall due together are
    // not merged into one.
    EXPECT_EQ(frames_over(3s), 3u);

    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.answer_control.reset();
        h.answer_started.reset();
        h.chat.messages.back().streaming = false;
    });
    w.run();
    // Gives the tick that is already under way its second to find that nothing runs any more. It
    // may still draw, so its frames are not counted.
    frames_over(1s);
    EXPECT_FALSE(w.read().ticking);
    EXPECT_EQ(frames_over(5s), 0u);

    // A folder task ticks until it is ready or has failed.
    for (const hub::TaskStage end : {hub::TaskStage::Ready, hub::TaskStage::Failed}) {
        // The ticking had stopped before each task, so this also checks that new work starts it
        // again.
        w.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
            hub::TaskActivity task;
            task.folder = "/f";
            task.stage = hub::TaskStage::Planning;
            task.started = cx.app().now();
            h.task = task;
        });
        w.redraw();
        EXPECT_TRUE(w.read().ticking);
        EXPECT_EQ(frames_over(2s), 2u);
        // Ready and Failed both end the work, and from then on no time needs to be counted.
        w.world.in_hub([end](hub::AiHub& h, hub::HubCx&) { h.task->stage = end; });
        w.run();
        frames_over(1s);
        EXPECT_FALSE(w.read().ticking);
        EXPECT_EQ(frames_over(4s), 0u);
    }
}

// ---- The greeting.

// A moment whose local time is hh:mm.
std::int64_t local_moment(int hour, int minute) {
    constexpr std::int64_t kDay = 1781222400;  // 2026-06-12 00:00 UTC
    std::int64_t at = kDay + hour * 3600 + minute * 60;
    // Local time is UTC plus the offset, so the offset is taken off: for 05:00 at two hours ahead
    // this gives 03:00 UTC. The offset is looked up at hh:mm UTC, which holds as long as the
    // zone's clocks do not change within those hours.
    return at - local_utc_offset(at, UtcOffset{}).total_seconds();
}

TEST(ChatBodyGreeting, TheLocalHourChoosesTheGreeting) {
    struct Case {
        int hour, minute;
        const char* greeting;
    };
    // Each border is tried from both sides: morning runs from 5:00 to 11:59, afternoon from 12:00
    // to 17:59, and evening from 18:00 over midnight to 4:59.
    const std::vector<Case> cases = {
        {4, 59, "Good evening"},    {5, 0, "Good morning"},  {11, 59, "Good morning"}, {12, 0, "Good afternoon"},
        {17, 59, "Good afternoon"}, {18, 0, "Good evening"}, {0, 0, "Good evening"},   {23, 59, "Good evening"},
    };
    for (const Case& c : cases) {
        const std::int64_t at = local_moment(c.hour, c.minute);
        // Checks the moment itself first, so a wrong greeting cannot be the fault of a wrong local
        // hour.
        EXPECT_EQ(local_hour(at), c.hour) << c.hour << ":" << c.minute;
        // Set before the world is made, because its constructor already draws the greeting.
        set_greeting_clock([at] { return at; });
        BodyWorld w;
        EXPECT_TRUE(w.has("ai-greeting"));
        // All three greetings are looked for, so the right one has to be there and the other two
        // must not. The string on the right makes the comparison go by content and not by pointer.
        for (const char* greeting : {"Good morning", "Good afternoon", "Good evening"})
            EXPECT_EQ(w.laid_out(greeting), greeting == std::string(c.greeting)) << c.hour << ":" << c.minute;
        EXPECT_TRUE(w.laid_out("What are we working on?"));
    }
    // The clock is shared by all views, so the fixed moment is removed before other tests run.
    set_greeting_clock({});
}

// ---- The caption.

TEST(ChatBodyCaption, NamesTheProviderTheModelAndTheKnowledgeOrNothing) {
    ChatBodySnapshot nothing;
    // With neither a model nor a knowledge line there is no caption at all, not an empty one.
    EXPECT_FALSE(status_caption(nothing));

    ChatBodySnapshot full;
    full.model = "llama3";
    full.provider_name = "Ollama";
    full.knowledge_line = "Knowledge: 2 folders, ready";
    EXPECT_EQ(status_caption(full), "Ollama · llama3 · Knowledge: 2 folders, ready");

    ChatBodySnapshot no_model = full;
    // The provider goes together with the model: its name alone is not shown, although it is still
    // set here.
    no_model.model.reset();
    EXPECT_EQ(status_caption(no_model), "Knowledge: 2 folders, ready");

    // Drawn from the hub: an Ollama entry answering with llama3 and two ready folders.
    store::AiSettings settings;
    store::ProviderConfig ollama;
    ollama.id = "home";
    ollama.kind = lumenforge::providers::ProviderKind::Ollama;
    ollama.model = "llama3";
    settings.providers = {ollama};
    // Refers to the entry by its id "home"; the caption shows the provider's name and model and
    // not this id.
    settings.default_provider = "home";
    BodyWorld w(false, {640, 480}, settings);
    knowledge::KnowledgeStatus ready;
    // The caption counts the roots, so two empty ones are enough for "2 folders".
    ready.roots.resize(2);
    ready.phase = static_cast<std::uint8_t>(knowledge::KnowledgeState::Ready);
    ready.model = "nomic";
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge_status = ready; });
    w.redraw();
    EXPECT_TRUE(w.has("ai-status-caption"));
    EXPECT_TRUE(w.laid_out("Ollama · llama3 · Knowledge: 2 folders, ready"));

    // A world without settings and without a knowledge status has nothing to name, so the element
    // itself is missing.
    BodyWorld bare;
    EXPECT_FALSE(bare.has("ai-status-caption"));
}

// ---- The knowledge card.

knowledge::KnowledgeStatus status_in(knowledge::KnowledgeState state) {
    knowledge::KnowledgeStatus status;
    status.phase = static_cast<std::uint8_t>(state);
    return status;
}

// Each pair is one folder: the files seen so far and the files it has in all.
knowledge::KnowledgeStatus reading(std::vector<std::pair<std::uint64_t, std::uint64_t>> roots) {
    knowledge::KnowledgeStatus status = status_in(knowledge::KnowledgeState::Reading);
    for (const auto& [seen, total] : roots) {
        knowledge::KnowledgeRootStatus root;
        root.files_seen = seen;
        root.files_total = total;
        status.roots.push_back(root);
    }
    return status;
}

// `to_embed` is what remains, not the total: (1, 7) is shown as 1 of 8.
knowledge::KnowledgeStatus embedding(std::uint64_t embedded, std::uint64_t to_embed) {
    knowledge::KnowledgeStatus status = status_in(knowledge::KnowledgeState::Embedding);
    status.embedded = embedded;
    status.to_embed = to_embed;
    return status;
}

TEST(ChatBodyKnowledgeCard, TellsTheRunsFiguresAndItsShareOnlyWithATotal) {
    struct Case {
        knowledge::KnowledgeStatus status;
        KnowledgeFigures figures;
    };
    // The figures are sums over the folders: 3 + 5 seen of 10 + 10 gives 8 of 20, a share of 0.4.
    // A total of 0 has no share to tell, so the percentage is missing instead of 0 %; with one
    // passage to come the total is 1 and "0%" is right.
    const std::vector<Case> cases = {
        {reading({{0, 0}, {0, 0}}), {"Preparing to read files…", 0, false, std::nullopt}},
        {reading({{3, 10}, {5, 10}}), {"Reading files: 8 of 20", 0.4f, true, "40%"}},
        {embedding(0, 0), {"Learning meaning: 0 of 0 passages", 0, false, std::nullopt}},
        {embedding(0, 1), {"Learning meaning: 0 of 1 passage", 0, true, "0%"}},
        {embedding(1, 7), {"Learning meaning: 1 of 8 passages", 0.125f, true, "12%"}},
        {embedding(3, 5), {"Learning meaning: 3 of 8 passages", 0.375f, true, "38%"}},
        {embedding(12000, 0), {"Learning meaning: 12000 of 12000 passages", 1, true, "100%"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knowledge_figures(HubWorld::catalog(), c.status), c.figures) << c.figures.line;
    // Halves go to the even neighbour: 12.5 becomes 12, 13.5 becomes 14 and 0.5 becomes 0.
    // Rounding halves up would give 13% and 1% for the first and the last.
    EXPECT_EQ(percent_text(0.125f), "12%");
    EXPECT_EQ(percent_text(0.135f), "14%");
    EXPECT_EQ(percent_text(0.005f), "0%");
}

TEST(ChatBodyKnowledgeCard, ShowsOnlyWhileReadingOrLearning) {
    BodyWorld w;
    const auto show = [&](std::optional<knowledge::KnowledgeStatus> status) {
        w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge_status = status; });
        w.redraw();
    };
    // No file is counted yet, so the card is there without a percentage.
    show(reading({{0, 0}, {0, 0}}));
    EXPECT_TRUE(w.has("ai-kb-card"));
    EXPECT_FALSE(w.has("ai-kb-percent"));
    EXPECT_TRUE(w.laid_out("BUILDING KNOWLEDGE"));
    show(reading({{3, 10}, {5, 10}}));
    EXPECT_TRUE(w.has("ai-kb-percent"));
    EXPECT_TRUE(w.laid_out("40%"));
    EXPECT_TRUE(w.has("ai-kb-progress"));
    // The total falls back to 0 when learning begins, so the percentage shown just before has to
    // disappear while the card stays.
    show(embedding(0, 0));
    EXPECT_TRUE(w.has("ai-kb-card"));
    EXPECT_FALSE(w.has("ai-kb-percent"));

    for (const auto state :
         {knowledge::KnowledgeState::Paused, knowledge::KnowledgeState::Ready, knowledge::KnowledgeState::None}) {
        // None of these three states is a run in progress, so the card gives way to the caption,
        // which still names the knowledge.
        show(status_in(state));
        EXPECT_FALSE(w.has("ai-kb-card"));
        EXPECT_TRUE(w.has("ai-status-caption"));
    }
    // The loop has moved past these states, so the lines are looked for in everything laid out so
    // far. `status_in` adds no roots, hence 0 folders.
    EXPECT_TRUE(w.laid_out("Knowledge: 0 folders, paused"));
    EXPECT_TRUE(w.laid_out("Knowledge: 0 folders, waiting"));
}

TEST(ChatBodyKnowledgeCard, PausePausesTheLocalIndexer) {
    BodyWorld w;
    // A local indexer without a thread of its own: it only keeps the flags.
    auto [sender, wakes] = quillon::make_channel<lumenforge::kb::WakeMessage>(8);
    auto indexer = std::make_shared<lumenforge::kb::KnowledgeIndexer>(
        std::move(sender), lumenforge::kb::make_knowledge_index({}), std::nullopt);
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        // The hub may already have a hookup; a new one is made only if it has none.
        if (!h.knowledge) h.knowledge = std::make_shared<knowledge::KnowledgeHookup>();
        h.knowledge->local_index = indexer;
        // The status is set by hand and does not follow the indexer, so the card and its button
        // are still there after the first press and can be pressed again.
        h.knowledge_status = reading({{3, 10}});
    });
    w.redraw();
    ASSERT_FALSE(indexer->index()->paused.load());
    w.click("ai-kb-pause");
    EXPECT_TRUE(indexer->index()->paused.load());
    w.redraw();
    w.click("ai-kb-pause");
    EXPECT_TRUE(indexer->index()->paused.load()) << "a second press pauses again, it resumes nothing";
    // The world was declared first and so is destroyed last. Without this step the hub's share
    // would keep the indexer alive after the channel's receiver is gone.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        h.knowledge->local_index.reset();
        h.knowledge_status.reset();
    });
}

// ---- The focus line.

std::vector<stdfs::path> items(std::size_t count) {
    std::vector<stdfs::path> out;
    // The name depends on the index alone, so item 0 of one list equals item 0 of any other,
    // whatever their lengths. The dismissed paths below rely on it.
    for (std::size_t i = 0; i < count; ++i) out.push_back("/home/u/item-" + std::to_string(i) + ".txt");
    return out;
}

// Counts up to the first number that is missing, so it depends on the chips being numbered from 0
// without gaps.
std::size_t chips(BodyWorld& w) {
    std::size_t n = 0;
    while (w.has(uikit::ElementId("ai-focus-file-" + std::to_string(n)))) ++n;
    return n;
}

TEST(ChatBodyFocusLine, ShowsTheFirstTenKeptItemsAndCountsEveryItemPastTen) {
    BodyWorld w;
    const auto listed = [&](std::vector<stdfs::path> paths, std::optional<stdfs::path> folder,
                            std::vector<stdfs::path> dismissed) {
        w.in_view([&](ChatView& v, ChatViewCx& cx) {
            set_listed_paths(v, std::move(paths), std::move(folder));
            // Set after the paths, because a new list makes the view forget what was dismissed
            // from the one before.
            v.dismissed_paths = std::move(dismissed);
            v.about_selection = true;
            cx.notify();
        });
        w.redraw();
    };
    // Eleven items make ten chips and one more behind them.
    listed(items(11), std::nullopt, {});
    EXPECT_EQ(chips(w), 10u);
    EXPECT_TRUE(w.laid_out("+1 more"));
    EXPECT_TRUE(w.laid_out("item-0.txt"));

    // The limit of ten applies before the dismissed items are taken out: 10 − 2 = 8 chips. The
    // eleventh item does not move up but stays in the count, and the chips are numbered anew from
    // 0.
    listed(items(11), std::nullopt, {items(11)[0], items(11)[1]});
    EXPECT_EQ(chips(w), 8u);
    EXPECT_TRUE(w.has("ai-focus-more"));

    std::vector<stdfs::path> first_ten = items(12);
    first_ten.resize(10);
    // All ten items that could be chips are dismissed, so the folder and the count of 12 − 10 = 2
    // are what is left of the line.
    listed(items(12), stdfs::path("/srv/photos"), first_ten);
    EXPECT_EQ(chips(w), 0u);
    EXPECT_TRUE(w.has("ai-focus-folder"));
    EXPECT_TRUE(w.laid_out("+2 more"));
    // Without a folder and without a single chip the whole line goes, although two items lie past
    // the tenth.
    listed(items(12), std::nullopt, first_ten);
    EXPECT_FALSE(w.has("ai-focus"));

    // Not about the selection: only the folder.
    listed(items(3), stdfs::path("/srv/photos"), {});
    // The list itself stays as it was; only the switch decides whether its items are shown.
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        v.about_selection = false;
        cx.notify();
    });
    w.redraw();
    EXPECT_EQ(chips(w), 0u);
    EXPECT_TRUE(w.has("ai-focus-folder"));
}

TEST(ChatBodyFocusLine, ARemovedChipHidesAndFocusesTheComposerTillTheSelectionChanges) {
    BodyWorld w;
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        set_listed_paths(v, items(3), stdfs::path("/srv/photos"));
        v.about_selection = true;
        cx.notify();
    });
    w.redraw();
    ASSERT_EQ(chips(w), 3u);
    // Removing a chip hands the focus to the composer, and the item also leaves the paths that go
    // with the question, so what is sent matches what is shown.
    w.click("ai-focus-remove-0");
    EXPECT_EQ(chips(w), 2u);
    EXPECT_TRUE(w.app().read(w.read().composer).focus_handle.is_focused(*w.window));
    EXPECT_EQ(question_paths(w.read()), (std::vector<stdfs::path>{items(3)[1], items(3)[2]}));

    // A list that differs from the last one clears the dismissals: item 0, removed a moment ago,
    // is back among the four.
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        set_listed_paths(v, items(4), stdfs::path("/srv/photos"));
        cx.notify();
    });
    w.redraw();
    EXPECT_EQ(chips(w), 4u);

    // The view opens nothing itself; it reports the folder's path as an event for its owner.
    w.click("ai-focus-folder");
    ASSERT_FALSE(w.events().empty());
    EXPECT_EQ(w.events().back(), ChatViewEvent(chat_view_event::OpenPath{.path = "/srv/photos"}));
}

// ---- The content.

hub::TaskActivity running_task(uikit::TimePoint started) {
    // The stage is one of those that count as running, and the kind decides the title, "Clean up
    // this folder safely".
    hub::TaskActivity task;
    task.folder = "/f";
    task.kind = hub::FolderTaskKind::Cleanup;
    task.stage = hub::TaskStage::Scanning;
    task.started = started;
    return task;
}

TEST(ChatBodyContent, HistoryThenTheRunningTaskThenMessagesThenTheWelcome) {
    BodyWorld w;
    w.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { h.task = running_task(cx.app().now()); });
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        // An empty list still counts as an open history; only a missing one is closed. So it
        // covers both the running task and the welcome.
        v.history = std::vector<store::ChatSummary>{};
        cx.notify();
    });
    w.redraw();
    EXPECT_FALSE(w.has("ai-work-title"));
    EXPECT_FALSE(w.has("ai-greeting"));

    w.in_view([](ChatView& v, ChatViewCx& cx) {
        // With the history closed, the task below it in rank comes to light.
        v.history.reset();
        cx.notify();
    });
    // 187 seconds are 3 minutes and 7 seconds, counted from the task's start.
    w.world.test.advance(187s);
    w.redraw();
    EXPECT_TRUE(w.has("ai-work-title"));
    EXPECT_TRUE(w.laid_out("Clean up this folder safely"));
    EXPECT_TRUE(w.laid_out("3:07"));
    EXPECT_TRUE(w.has("ai-work-orb-art"));

    // A task that is ready no longer holds the place, and with no messages in the chat the welcome
    // is next.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.task->stage = hub::TaskStage::Ready; });
    w.redraw();
    EXPECT_FALSE(w.has("ai-work-title"));
    EXPECT_TRUE(w.has("ai-greeting"));
    EXPECT_TRUE(w.has("ai-orb"));

    // The task runs again, but the chat now has messages and these go before it.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.task->stage = hub::TaskStage::Planning; });
    w.set_chat(chat_of("chat", 2));
    EXPECT_FALSE(w.has("ai-work-title"));
    EXPECT_FALSE(w.has("ai-greeting"));
}

TEST(ChatBodyContent, TheElapsedTimeCountsFromTheAnswerOrTheTask) {
    // Only the distance between the two times matters, so any base will do.
    const uikit::TimePoint t0{};
    EXPECT_EQ(elapsed_text(t0, t0 + 187s), "3:07");
    EXPECT_EQ(elapsed_text(t0, t0 + 750s), "12:30");
    // Part of a second is dropped and not rounded, and an end before the start, as in the next
    // line, reads zero.
    EXPECT_EQ(elapsed_text(t0, t0 + 999ms), "0:00");
    EXPECT_EQ(elapsed_text(t0 + 5s, t0), "0:00");

    app::settings::animations_off.store(true);
    BodyWorld w;
    w.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { h.task = running_task(cx.app().now()); });
    w.world.test.advance(100s);
    // The task is 100 seconds old when the answer starts. After 65 more the answer's time is 1:05
    // and the task's would be 2:45, so the text tells which start was used.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        h.answer_control = StopSignal::create();
        h.answer_started = cx.app().now();
    });
    w.world.test.advance(65s);
    w.redraw();
    EXPECT_TRUE(w.laid_out("1:05"));
}

// ---- The starters.

TEST(ChatBodyStarters, AQuestionAsksAboutItsItemsAndATaskStartsIt) {
    BodyWorld w;
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        // The first starter is a question with two files, the second a task; which of the two a
        // chip is comes from its kind, 0 against 4.
        v.suggestions = {SuggestionChip{.label = "Summarize these", .paths = {"/a.txt", "/b.txt"}, .kind = 0},
                         SuggestionChip{.label = "Clean up this folder", .paths = {}, .kind = 4}};
        cx.notify();
    });
    w.redraw();
    ASSERT_TRUE(w.has("ai-suggest-1"));
    // The first click leaves the starters in place, so both can be pressed one after the other,
    // and the events come in the order of the clicks.
    w.click("ai-suggest-0");
    w.click("ai-suggest-1");
    ASSERT_EQ(w.events().size(), 2u);
    // A question is sent with the label as its text and with the chip's own paths, not those of
    // the selection.
    EXPECT_EQ(w.events()[0],
              ChatViewEvent(chat_view_event::Ask{.text = "Summarize these", .paths = {"/a.txt", "/b.txt"}}));
    // The task's event carries only the kind; the label is for the user.
    EXPECT_EQ(w.events()[1], ChatViewEvent(chat_view_event::StartTask{.kind = 4}));
}

// ---- The layout.

TEST(ChatBodyLayout, TheWindowCentresAColumnOf820PxAndFillsTheRoot) {
    BodyWorld window_view(true, {1400, 700});
    const uikit::Bounds<float> column = window_view.bounds("ai-chat-column");
    EXPECT_FLOAT_EQ(column.size.width, 820);
    // The space beside the column is shared equally: (1400 − 820) / 2 = 290 px on each side.
    EXPECT_NEAR(column.origin.x, (1400 - 820) / 2.0f, 0.5f);
    ASSERT_FALSE(window_view.found("AiChat").quads.empty());
    EXPECT_TRUE(ai::testing::same_colour(window_view.quad("AiChat").background.solid,
                                         settings::extended_palette(false).slot(1)));

    // The same size in the panel: the column takes the full width, and the root paints no
    // background of its own.
    BodyWorld panel(false, {1400, 700});
    EXPECT_FLOAT_EQ(panel.bounds("ai-chat-column").size.width, 1400);
    EXPECT_TRUE(panel.found("AiChat").quads.empty());
}

TEST(ChatBodyLayout, WithAnimationsOffNoClockRunsForTheOrbsOrTheStage) {
    // The order of the results is welcome orb, work orb, work stage, and the checks below go by
    // these places.
    const auto clocks_run = [](BodyWorld& w) {
        const uikit::AnimationClocks& clocks = uikit::animation_clocks(w.app());
        return std::vector<bool>{clocks.was_drawn(*w.window, "ai-orb"), clocks.was_drawn(*w.window, "ai-work-orb-art"),
                                 clocks.was_drawn(*w.window, "ai-work-stage")};
    };
    for (const bool off : {false, true}) {
        // Set before the world is made, as its constructor draws the first frame, the one with the
        // welcome.
        app::settings::animations_off.store(off);
        BodyWorld w;
        EXPECT_EQ(clocks_run(w)[0], !off);
        // The running task takes the welcome's place, so the work orb and the stage can be checked
        // only from here on.
        w.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { h.task = running_task(cx.app().now()); });
        w.redraw();
        // The stage is drawn in both cases; what the flag changes is only whether a clock runs for
        // it.
        EXPECT_TRUE(w.has("ai-work-stage"));
        EXPECT_EQ(clocks_run(w)[1], !off);
        EXPECT_EQ(clocks_run(w)[2], !off);
    }
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel

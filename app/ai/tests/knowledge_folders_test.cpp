// The knowledge actions of the hub against the fake knowledge service under a temp
// home: folders offered to Knowledge and their notices, sharing with the sibling
// application switched on and off, the service's pause, and the searches an answer
// gets through the service.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/knowledge/folders.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/search.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/knowledge_world.h"

namespace quillon::app::ai::testing {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using knowledge::AddedTakingIn;
using knowledge::KnowledgeOutcome;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::ProviderSpec;
using namespace std::chrono_literals;

// A hub that uses a client of the fake service, with `roots` as its knowledge folders in
// memory and no ai.toml written yet.
class FoldersWorld : public KnowledgeWorld {
public:
    explicit FoldersWorld(std::vector<stdfs::path> roots = {}) {
        // The client has to exist before the hub call below, which stores it. Hub and test then
        // share one client, so what the test sets on it is what the knowledge actions see.
        service_client = client();
        hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            hub::ensure_ai_settings(h).knowledge = std::move(roots);
            // The offer starts as dismissed so that tests can tell whether switching sharing on
            // cleared it or left it alone.
            hub::ensure_ai_settings(h).tarnwel_offer_dismissed = true;
            h.knowledge->shared_knowledge = service_client;
        });
    }

    // The sibling's shared folders and the linked flag as a status read would leave them.
    void sibling_shares(std::vector<stdfs::path> folders, bool linked) {
        service_client->set_shared({std::move(folders), linked});
    }

    std::vector<KnowledgeOutcome> add(const std::vector<stdfs::path>& folders) {
        return hub.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            // The host is built from the hub and the context of this one call and ends with it, so
            // it is made anew for each action.
            hub::HubKnowledge host(h, cx);
            return knowledge::add_knowledge_folder(h, host, folders);
        });
    }
    std::string notice(const std::vector<KnowledgeOutcome>& outcomes) {
        return knowledge::knowledge_added_notice(hub.read().copy, outcomes);
    }
    std::vector<stdfs::path> roots() {
        return hub.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::ensure_ai_settings(h).knowledge; });
    }
    // The constructor changes the settings in memory only, so the existence of this file shows
    // that an action saved them.
    stdfs::path ai_toml() const { return hub.dir.path() / "ai.toml"; }

    std::shared_ptr<knowledge::KnowledgeServiceClient> service_client;
};

// ---- Adding folders.

TEST(KnowledgeFolders, AFolderTakesInTheRootsInsideItAndGoesLast) {
    FoldersWorld world({"/home/u/Work", "/home/u/Docs/A", "/home/u/Docs/B"});
    const std::vector<KnowledgeOutcome> outcomes = world.add({"/home/u/Docs"});
    // The 2 counts the roots the new folder replaces, Docs/A and Docs/B. Work lies outside it,
    // keeps its place at the front and is not counted.
    ASSERT_EQ(outcomes, (std::vector<KnowledgeOutcome>{AddedTakingIn{2}}));
    EXPECT_EQ(world.roots(), (std::vector<stdfs::path>{"/home/u/Work", "/home/u/Docs"}));
    EXPECT_EQ(world.notice(outcomes),
              "Added to Knowledge. It includes 2 folders added before, which keep their rules. Reading starts now.");
    // Saved whole, and the service told of the new folders.
    ASSERT_TRUE(stdfs::exists(world.ai_toml()));
    EXPECT_EQ(store::read_ai_settings(world.ai_toml()).knowledge, world.roots());
    // The registration goes out in the background after the call has returned, so the test waits
    // for it before looking at its parameters.
    ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/register") >= 1; }));
    // The closing quote in the search text matters: without it, a request still listing
    // /home/u/Docs/A would match too.
    EXPECT_NE(world.last_params("knowledge/register").dump().find("/home/u/Docs\""), std::string::npos);
}

TEST(KnowledgeFolders, ACoveredFolderChangesNothingAndSaysWhy) {
    struct Case {
        const char* what;
        stdfs::path folder;
        bool linked;
        std::optional<std::string> notice;  // none: the folder is added
    };
    // The sibling's Notes folder is present in each case and only the linked flag makes it count:
    // linked, it covers itself and Notes/2026; not linked, the same folder is simply added. A
    // trailing slash must not change the result.
    const std::vector<Case> cases = {
        {"inside a root", "/home/u/Docs/A/x", false, "Already in Knowledge, as part of “A”. Nothing to do."},
        {"inside a root, trailing slash", "/home/u/Docs/A/x/", false,
         "Already in Knowledge, as part of “A”. Nothing to do."},
        {"a root again", "/home/u/Docs/A", false, "Already in Knowledge. Nothing to do."},
        {"a root again, trailing slash", "/home/u/Docs/A/", false, "Already in Knowledge. Nothing to do."},
        {"shared by the sibling, linked", "/home/u/Notes", true,
         "Already in Knowledge from Tarnwel (“Notes”). Nothing to do."},
        {"inside a sibling folder, linked", "/home/u/Notes/2026", true,
         "Already in Knowledge from Tarnwel (“Notes”). Nothing to do."},
        {"shared by the sibling, not linked", "/home/u/Notes", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own world, because an added folder changes the roots and writes the
        // settings file, which would spoil the "nothing written" check of another case.
        FoldersWorld world({"/home/u/Docs/A"});
        world.sibling_shares({"/home/u/Notes"}, c.linked);
        const std::vector<KnowledgeOutcome> outcomes = world.add({c.folder});
        ASSERT_EQ(outcomes.size(), 1u);
        if (c.notice) {
            EXPECT_EQ(world.notice(outcomes), *c.notice);
            EXPECT_EQ(world.roots(), (std::vector<stdfs::path>{"/home/u/Docs/A"}));
            EXPECT_FALSE(stdfs::exists(world.ai_toml())) << "nothing written";
        } else {
            EXPECT_TRUE(std::holds_alternative<knowledge::Added>(outcomes.front()));
            EXPECT_EQ(world.notice(outcomes), "Added to Knowledge. Reading starts now.");
            // The new folder goes after the existing root, and the sibling's unlinked share does
            // not turn up among the hub's own folders.
            EXPECT_EQ(world.roots(), (std::vector<stdfs::path>{"/home/u/Docs/A", c.folder}));
        }
    }
}

TEST(KnowledgeFolders, SeveralFoldersAreEachLookedUpAgainstTheRootsFromBefore) {
    FoldersWorld world({"/home/u/Docs"});
    // The covered one comes first in the outcomes; the notice tells of the addition.
    const std::vector<KnowledgeOutcome> mixed = world.add({"/srv/new", "/home/u/Docs/old"});
    // The outcomes are not in the order of the arguments: /srv/new was given first, yet the
    // covered folder's outcome leads. Callers cannot match outcomes to folders by index.
    ASSERT_EQ(mixed, (std::vector<KnowledgeOutcome>{knowledge::InsideRoot{"/home/u/Docs"}, knowledge::Added{}}));
    EXPECT_EQ(world.notice(mixed), "Added to Knowledge. Reading starts now.");

    // /a/b is not covered by /a, which is not a root yet: both are added.
    const std::vector<KnowledgeOutcome> nested = world.add({"/a", "/a/b"});
    EXPECT_EQ(nested, (std::vector<KnowledgeOutcome>{knowledge::Added{}, knowledge::Added{}}));
    // Additions keep the order they were given in, and /a does not take in /a/b as it would have
    // done with a root that was there before the call.
    EXPECT_EQ(world.roots(), (std::vector<stdfs::path>{"/home/u/Docs", "/srv/new", "/a", "/a/b"}));
    // With no outcomes at all the notice falls back to the text for a folder that is already
    // there.
    EXPECT_EQ(world.notice({}), "Already in Knowledge. Nothing to do.");
    // A count of 1 needs its own wording, "folder" and "keeps its rules", against "folders" and
    // "keep their rules" for the 2 above.
    EXPECT_EQ(world.notice({AddedTakingIn{1}}),
              "Added to Knowledge. It includes 1 folder added before, which keeps its rules. Reading starts now.");
}

// ---- Sharing with the sibling application.

TEST(KnowledgeSharing, WithoutAClientNothingHappens) {
    FoldersWorld world({"/home/u/Docs"});
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // This drops the hub's pointer only; the test still holds the client, so the service stays
        // reachable and the missing request is due to the hub having no client.
        h.knowledge->shared_knowledge.reset();
        hub::HubKnowledge host(h, cx);
        knowledge::set_shared_knowledge(h, host, true);
    });
    // Background work gets its chance to run first; without this, a link request still on its way
    // would go unnoticed by the checks below.
    world.idle();
    EXPECT_FALSE(stdfs::exists(world.ai_toml()));
    EXPECT_EQ(world.requests("knowledge/link"), 0u);
    // The flag keeps the value from the constructor, so the action gives up before it changes any
    // setting, not just before it sends the link.
    EXPECT_TRUE(world.hub.in_hub(
        [](hub::AiHub& h, hub::HubCx&) { return hub::ensure_ai_settings(h).tarnwel_offer_dismissed; }));
}

TEST(KnowledgeSharing, OnClearsTheDismissedOfferLinksThenReadsTheStatus) {
    FoldersWorld world({"/home/u/Docs"});
    world.service.answer("knowledge/status",
                         R"({"state":"ready","roots":[],"links":[["quillon","tarnwel"]],"registrations":)"
                         R"({"tarnwel":["/home/u/Notes"]}})");
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::HubKnowledge host(h, cx);
        knowledge::set_shared_knowledge(h, host, true);
    });
    // The file is read without waiting, so the setting must be saved by the time the call returns;
    // only the link and the status read are left to the background.
    EXPECT_FALSE(store::read_ai_settings(world.ai_toml()).tarnwel_offer_dismissed);
    // The settings change refreshes the session, whose own status read can land before
    // the link goes out: the wait is for both.
    ASSERT_TRUE(world.settle(
        [&] { return world.hub.read().knowledge_status.has_value() && world.requests("knowledge/link") >= 1; }));
    // The session refresh and the switch both talk to the service, but the link itself must go out
    // once, not once for each of them.
    EXPECT_EQ(world.requests("knowledge/link"), 1u);
    EXPECT_EQ(world.last_params("knowledge/link"),
              (nlohmann::json{{"apps", {"quillon", "tarnwel"}}, {"linked", true}}));
    // The link's own answer carries no folders; the sibling's folder and the linked flag reach the
    // client through the status answer prepared above.
    const knowledge::SharedKnowledge shared = knowledge::knowledge_status_snapshot(*world.service_client);
    EXPECT_TRUE(shared.linked);
    EXPECT_EQ(shared.sibling_roots, (std::vector<stdfs::path>{"/home/u/Notes"}));
}

TEST(KnowledgeSharing, OffLinksWithoutTouchingTheSettings) {
    FoldersWorld world({"/home/u/Docs"});
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::HubKnowledge host(h, cx);
        knowledge::set_shared_knowledge(h, host, false);
    });
    // The status arrives after the link has been answered, so once it is there the link request
    // can be counted without a further wait.
    ASSERT_TRUE(world.settle([&] { return world.hub.read().knowledge_status.has_value(); }));
    EXPECT_EQ(world.requests("knowledge/link"), 1u);
    EXPECT_EQ(world.last_params("knowledge/link")["linked"], false);
    EXPECT_FALSE(stdfs::exists(world.ai_toml()));
    EXPECT_EQ(world.requests("knowledge/register"), 0u) << "no refresh";
}

TEST(KnowledgeSharing, AStatusArrivingAfterKnowledgeWentOffIsNotStored) {
    FoldersWorld world({"/home/u/Docs"});
    // Holding the link's answer stops the job between its two steps, link and then status read,
    // which leaves room to switch knowledge off before the status is asked for.
    world.service.hold("knowledge/link");
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::HubKnowledge host(h, cx);
        knowledge::set_shared_knowledge(h, host, false);
    });
    ASSERT_TRUE(world.settle([&] { return world.service.held("knowledge/link") == 1; }));
    // The last folder goes: knowledge is off and the hub gives up the client.
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::ensure_ai_settings(h).knowledge.clear();
        hub::refresh_knowledge(h, cx);
    });
    ASSERT_FALSE(world.hub.read().knowledge->shared_knowledge);
    world.service.stop_holding("knowledge/link");
    // The job still reads the status although the hub has let go of its client, so it works with a
    // client of its own. What must not happen is the result being stored.
    ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/status") >= 1; }));
    // The request being seen does not mean that its result has reached the hub. Letting the loop
    // run dry first makes the empty status below a real refusal and not a matter of timing.
    world.idle();
    EXPECT_FALSE(world.hub.read().knowledge_status);
}

// ---- Pausing through the service.

TEST(KnowledgePause, TheServiceIsAskedInTheBackgroundWhileTheLoopGoesOn) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "pause" : "resume");
        FoldersWorld world({"/home/u/Docs"});
        world.service.hold("knowledge/pause");
        const auto begun = std::chrono::steady_clock::now();
        world.hub.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            // The call runs on the hub's loop, so it must hand the request to the background
            // executor and return; waiting here for the held answer would stop the loop.
            knowledge::pause_knowledge(cx.app().background(), h.knowledge->local_index, h.knowledge->shared_knowledge,
                                       paused);
        });
        // The request waits in the service while the loop keeps running.
        ASSERT_TRUE(world.service.wait_held("knowledge/pause", 1));
        world.idle();
        // The limit is wide on purpose: it is there to catch a loop that sat waiting for the
        // service, not to measure speed.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
        EXPECT_EQ(world.last_params("knowledge/pause"), (nlohmann::json{{"paused", paused}}));
        world.service.stop_holding("knowledge/pause");
    }
}

// ---- Searches through the service.

TEST(KnowledgeServiceSearches, BothSearchesGoToTheServiceWithWhereTheChatRuns) {
    struct Case {
        const char* what;
        ProviderSpec spec;
        const char* locality;
    };
    // The address decides, not the kind of provider: Ollama on localhost is "local", while the
    // same kind on another machine is "cloud", just like a hosted one.
    const std::vector<Case> cases = {
        {"ollama here", {"http://localhost:11434", "m", std::nullopt, ProviderKind::Ollama}, "local"},
        {"ollama elsewhere", {"http://192.0.2.7:11434", "m", std::nullopt, ProviderKind::Ollama}, "cloud"},
        {"open-ai", {"https://api.openai.com/v1", "m", "k", ProviderKind::OpenAi}, "cloud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FoldersWorld world({"/home/u/Docs"});
        // More hits than asked for: all of them are passed on.
        world.service.answer(
            "knowledge/search",
            R"([{"path":"/a","snippet":"s"},{"path":"/b","snippet":"t"},{"path":"/c","snippet":"u"}])");
        // Two separate searches come back, one for the question and one for the tools. They are
        // called below outside the hub call, so they must work without access to the hub's loop.
        const auto [question, tools] =
            world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { return knowledge::knowledge_searches(h, c.spec); });
        ASSERT_TRUE(question && tools);
        // The limit of 2 is sent to the service and not applied again here: the fake service
        // answers with three hits and all three are returned.
        EXPECT_EQ((*question)("plums", 2).size(), 3u);
        EXPECT_EQ(world.last_params("knowledge/search"),
                  (nlohmann::json{{"query", "plums"}, {"limit", 2}, {"app", "quillon"}, {"locality", c.locality}}));
        EXPECT_EQ((*tools)("pears", 5).size(), 3u);
        EXPECT_EQ(world.last_params("knowledge/search")["query"], "pears");
    }
}

TEST(KnowledgeServiceSearches, WithNeitherWayThereAreNone) {
    // A plain hub world is used because FoldersWorld would install a service client. The chat
    // provider is a valid local one, so the empty searches cannot be blamed on it.
    HubWorld hub;
    const auto [question, tools] = hub.in_hub([](hub::AiHub& h, hub::HubCx&) {
        return knowledge::knowledge_searches(
            h, ProviderSpec{"http://localhost:11434", "m", std::nullopt, ProviderKind::Ollama});
    });
    EXPECT_FALSE(question);
    EXPECT_FALSE(tools);
}

}  // namespace
}  // namespace quillon::app::ai::testing

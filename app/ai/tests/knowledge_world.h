#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/hub_world.h"
#include "app/tests/test_support.h"
#include "lumenforge-core/lf-kb/service_connection.h"
#include "lumenforge-core/test-support/fake_knowledge_service.h"

namespace quillon::app::ai::testing {

// What the session told the hub through its hooks.
struct SessionHookLog {
    std::vector<std::optional<knowledge::KnowledgeStatus>> statuses;
    std::vector<uikit::TimePoint> status_times;
    std::vector<const knowledge::KnowledgeServiceClient*> refused;  // the clients the hub was told to give up
    bool go_on = true;                                              // the status hook's answer
};

// Whether a client gets a change-feed connection.
enum class WithFeed : std::uint8_t { No, Yes };

// A hub on the test platform's clock and the fake knowledge service under a temp home
// folder, with the clients and sessions a test makes against it.
class KnowledgeWorld {
public:
    KnowledgeWorld() { service.answer("knowledge/status", R"({"state":"ready","roots":[]})"); }

    std::shared_ptr<knowledge::KnowledgeServiceClient> client(WithFeed feed = WithFeed::No) {
        auto request = lumenforge::kb::connect_knowledge_service(service.socket());
        EXPECT_TRUE(request.has_value()) << (request ? "" : request.error().text);
        std::optional<lumenforge::kb::KnowledgeConnection> second;
        if (feed == WithFeed::Yes) {
            auto connected = lumenforge::kb::connect_knowledge_service(service.socket());
            EXPECT_TRUE(connected.has_value());
            if (connected) second.emplace(std::move(*connected));
        }
        return std::make_shared<knowledge::KnowledgeServiceClient>(std::move(*request), std::move(second));
    }

    knowledge::KnowledgeSessionHooks hooks() {
        return {
            .register_failed =
                [log = log](knowledge::KnowledgeRecord&, knowledge::KnowledgeHost&,
                            const std::shared_ptr<knowledge::KnowledgeServiceClient>& client) {
                    log->refused.push_back(client.get());
                },
            .status_read =
                [log = log](knowledge::KnowledgeRecord&, knowledge::KnowledgeHost& host,
                            const std::shared_ptr<knowledge::KnowledgeServiceClient>&,
                            std::optional<knowledge::KnowledgeStatus> status) {
                    log->statuses.push_back(std::move(status));
                    log->status_times.push_back(host.app().now());
                    return log->go_on;
                },
        };
    }

    // A registration of `roots` and nothing else.
    static lumenforge::kb::RegisterRequest registration(std::vector<std::filesystem::path> roots) {
        ::quillon::ai::AiSettings settings;
        settings.knowledge = std::move(roots);
        return knowledge::knowledge_register_request(settings, std::nullopt);
    }

    void start(const std::shared_ptr<knowledge::KnowledgeServiceClient>& client,
               std::vector<std::filesystem::path> roots, knowledge::SessionClient which) {
        hub.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            hub::HubKnowledge host(h, cx);
            knowledge::start_knowledge_service_session(host, client, registration(std::move(roots)), which, hooks());
        });
    }

    // Runs the loop without moving the clock until `done` holds, for work of the
    // background executor and the service; false after ten seconds.
    bool settle(const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            hub.test.run_until_parked();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs the loop a little while without moving the clock, so that work which should
    // not happen has had its chance.
    void idle() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < until) {
            hub.test.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Waits until the session sleeps for `wait` from now, then moves the clock to just
    // before its end (no status read yet) and onto it (the next status read).
    void next_read_after(uikit::Duration wait) {
        const std::size_t before = statuses();
        ASSERT_TRUE(settle([&] { return hub.app().next_deadline() == hub.test.now() + wait; }))
            << "the session is not waiting for " << std::chrono::duration_cast<std::chrono::milliseconds>(wait);
        hub.test.advance(wait - std::chrono::milliseconds(1));
        idle();
        ASSERT_EQ(statuses(), before) << "read early";
        hub.test.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(settle([&] { return statuses() == before + 1; }));
    }

    std::size_t statuses() const { return log->statuses.size(); }
    std::size_t requests(std::string_view method) const { return service.count(method); }

    // The "params" of the last request of `method`, parsed.
    nlohmann::json last_params(std::string_view method) const {
        const std::vector<std::string> all = service.params_of(method);
        if (all.empty()) return nullptr;
        return nlohmann::json::parse(all.back());
    }

    HubWorld hub;
    // Under /tmp whatever TMPDIR says: the service's socket lies inside the home only
    // while its path is short, and past that it is the one socket every test would share.
    app::testing::TempDir home{"/tmp"};
    // After the hub: it goes first, so that requests it holds end before the
    // application's pool stops.
    lumenforge::test_support::FakeKnowledgeService service{lumenforge::kb::knowledge_socket_path(home.path())};
    std::shared_ptr<SessionHookLog> log = std::make_shared<SessionHookLog>();
};

}  // namespace quillon::app::ai::testing

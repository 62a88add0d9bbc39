// "Check with AI" on the apps sheet, in a main window whose hub asks a scripted
// OpenAI-compatible server on 127.0.0.1: the user text and request read back from the
// server, the answers' failures, the review rows built against the list of the press,
// the refusals, answers that find the sheet closed or another one open, and the review's
// selection.
#include "app/ai/apps_sheet/refresh.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ai/apps/catalog.h"
#include "ai/apps/catalog_answers.h"
#include "ai/apps/overlay_file.h"
#include "ai/config.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/recording_key_store.h"
#include "app/ai/tests/request_support.h"
#include "app/tests/window_fixture.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/modal.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace refresh = ai::apps_sheet;
namespace script = ::quillon::app::ai::testing;
using namespace std::chrono_literals;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeHttpServer;
using ::quillon::ai::App;
using ::quillon::ai::AppKind;
using ::quillon::ai::app_change::Added;
using ::quillon::ai::app_change::Removed;
using ::quillon::ai::app_change::Updated;
using refresh::AppReviewRow;
using refresh::AppsSheet;
using window::QuillonWindow;
using RefreshTestCx = uikit::Ctx<QuillonWindow>;

// The tests compare these texts exactly, so a change of wording in the sheet's code has to be made
// here too. The first three are outcomes of reading an answer, the last three are refusals given
// before a request goes out.
const std::string kUpToDate = "AI suggests no changes.";
const std::string kNoList = "the answer has no list";
const std::string kBadShape = "the list is not in the expected shape";
const std::string kNoProvider = "Add a provider in Settings › AI to get answers.";
const std::string kPrivacyBlocks =
    "Privacy mode is on and the default provider is online. Choose a provider on this computer in Settings › AI.";
const std::string kNoKey = "The default provider has no API key. Add it in Settings › AI.";

// Platform and type are fixed to "linux" and "qzx", the values `read_apps_answer` fills in for a
// proposal read with "qzx". Whole `App` values can therefore be compared without a difference in
// these two fields.
App listed_app(std::string name, AppKind kind, std::string url, std::optional<std::string> license = std::nullopt,
               std::optional<std::string> description = std::nullopt) {
    App app;
    app.name = std::move(name);
    app.kind = kind;
    app.url = std::move(url);
    app.license = std::move(license);
    app.description = std::move(description);
    app.platforms = {"linux"};
    app.types = {"qzx"};
    return app;
}

// Joins the JSON by hand and escapes nothing, so names and links must not hold quotes or
// backslashes. `extra` goes in behind the link and has to bring its own leading comma, as in
// `,"license":"MIT"`.
std::string proposal(const std::string& name, const std::string& kind, const std::string& url,
                     const std::string& extra = "") {
    return R"({"name":")" + name + R"(","kind":")" + kind + R"(","url":")" + url + "\"" + extra + "}";
}
// An empty list gives `{"apps":[]}`, which is a usable answer that proposes nothing, not an
// unreadable one.
std::string answer_of(const std::vector<std::string>& proposals) {
    std::string joined;
    for (const std::string& one : proposals) joined += (joined.empty() ? "" : ",") + one;
    return R"({"apps":[)" + joined + "]}";
}

// ---- The user text and the request.

TEST(AppsRefreshText, ListsTheKindThePlatformAndEachAppOnItsOwnLine) {
    // `listed` is what has to follow the "Listed apps:" line; the fixed lines before it are added
    // in the loop.
    struct Case {
        std::vector<App> apps;
        std::string listed;
    };
    const App gimp = listed_app("GIMP", AppKind::OpenSource, "https://www.gimp.org/");
    const App licensed = listed_app("GIMP", AppKind::OpenSource, "https://www.gimp.org/", "GPL-3.0");
    // A license that is present but empty must read the same as no license: both lines end with
    // the space after the link. In the joined case below, that space stands before the line break
    // of the Lite entry.
    const App empty_license = listed_app("Pix", AppKind::Freemium, "https://pix.example/", "");
    const App paid = listed_app("Brush", AppKind::Paid, "https://brush.example/", "Proprietary");
    const App free = listed_app("Lite", AppKind::Free, "https://lite.example/");
    const std::vector<Case> cases = {
        {{}, ""},
        {{gimp}, "- GIMP (OpenSource) https://www.gimp.org/ "},
        {{licensed}, "- GIMP (OpenSource) https://www.gimp.org/ GPL-3.0"},
        {{empty_license}, "- Pix (Freemium) https://pix.example/ "},
        {{paid, free, gimp},
         "- Brush (Paid) https://brush.example/ Proprietary\n- Lite (Free) https://lite.example/ \n"
         "- GIMP (OpenSource) https://www.gimp.org/ "},
    };
    for (const Case& c : cases) {
        // The leading 1 of the snapshot must leave no trace in the text; the file type and the
        // apps are what the expected lines are made from.
        const refresh::AppsRefreshSnapshot snapshot{1, "qzx", c.apps};
        EXPECT_EQ(refresh::apps_refresh_user_text(snapshot),
                  "File type: .qzx\nPlatform: linux\nListed apps:\n" + c.listed);
    }
}

TEST(AppsRefreshText, TheRequestHasTheCatalogPromptAndLowTemperatureAndNothingElse) {
    const refresh::AppsRefreshSnapshot snapshot{1, "pdf", {}};
    const lumenforge::providers::TextRequest request = refresh::apps_refresh_request(snapshot);
    EXPECT_EQ(request.system, std::string(::quillon::ai::apps_catalog_prompt()));
    // Checks the fields left at rest as well, so that a setting added to the request later, such
    // as a token limit or tools, shows up here.
    EXPECT_FALSE(request.system_extra.has_value());
    // An exact comparison works because the value is still the same float. After the trip through
    // JSON, the window test has to allow a small tolerance.
    EXPECT_EQ(request.temperature, 0.2F);
    EXPECT_FALSE(request.max_tokens.has_value());
    EXPECT_FALSE(request.json_answer);
    EXPECT_TRUE(request.tools.empty());
    EXPECT_EQ(request.thinking, lumenforge::providers::Thinking::Unset);
    ASSERT_EQ(request.messages.size(), 1u);
    EXPECT_EQ(request.messages[0].role, lumenforge::providers::MessageRole::User);
    EXPECT_EQ(request.messages[0], script::ask_text(refresh::apps_refresh_user_text(snapshot)).messages[0]);
}

// ---- Reading the answer.

TEST(AppsRefreshAnswer, OnlyOneObjectWithAnAppsListOfKnownKindsIsUsable) {
    struct Case {
        std::string answer;
        std::optional<std::string> failure;  // none: usable
    };
    const std::string one = proposal("Inkwell", "open-source", "https://inkwell.example/");
    // Prose and a code fence around one object are fine. "} then {" has both braces but in the
    // wrong order, so it counts as having no list. Two objects in a row, a bare array, an unknown
    // kind, a kind in the wrong letter case ("Free" for "free") and a repeated "apps" key are
    // refused for their shape. One bad entry spoils the whole answer: the valid Inkwell next to
    // Cloudy does not save it.
    const std::vector<Case> cases = {
        {"Here is the list:\n```json\n" + answer_of({one}) + "\n```\nHope that helps.", std::nullopt},
        {"No changes are needed.", kNoList},
        {"} then {", kNoList},
        {"[" + one + "]", kBadShape},
        {answer_of({one}) + "\n" + answer_of({one}), kBadShape},
        {answer_of({one, proposal("Cloudy", "subscription", "https://cloudy.example/")}), kBadShape},
        {answer_of({proposal("Caps", "Free", "https://caps.example/")}), kBadShape},
        {R"({"apps":[],"apps":[]})", kBadShape},
    };
    for (const Case& c : cases) {
        const auto read = refresh::read_apps_answer(c.answer, "qzx");
        // The ASSERT has to come before the result is opened, since reading the error of a result
        // that holds a value, or the value of one that holds an error, is not allowed.
        if (c.failure) {
            ASSERT_FALSE(read.has_value()) << c.answer;
            EXPECT_EQ(read.error(), *c.failure) << c.answer;
        } else {
            ASSERT_TRUE(read.has_value()) << c.answer;
            ASSERT_EQ(read->size(), 1u);
            EXPECT_EQ((*read)[0].name, "Inkwell");
            // The proposal states neither a type nor a platform: the type comes from the second
            // argument of the call, and the platform is filled in while reading.
            EXPECT_EQ((*read)[0].types, std::vector<std::string>{"qzx"});
            EXPECT_EQ((*read)[0].platforms, std::vector<std::string>{"linux"});
        }
    }
}

// ---- The rows.

std::vector<App> proposed_apps(const std::vector<std::string>& proposals) {
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void. On a failed
    // read the test is marked failed and goes on with an empty list.
    auto read = refresh::read_apps_answer(answer_of(proposals), "qzx");
    EXPECT_TRUE(read.has_value());
    return read ? *read : std::vector<App>{};
}

// Removals keep the order of the listed apps and start unselected, so an answer that proposes
// nothing cannot take apps away until the user picks the rows.
TEST(AppsRefreshRows, AnEmptyAnswerOffersEveryListedAppForRemovalUnselected) {
    const std::vector<App> current = {listed_app("A", AppKind::Free, "https://a.example/"),
                                      listed_app("B", AppKind::Paid, "https://b.example/"),
                                      listed_app("C", AppKind::OpenSource, "https://c.example/")};
    const std::vector<AppReviewRow> rows = refresh::apps_review_rows(current, proposed_apps({}));
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(std::holds_alternative<Removed>(rows[i].change));
        EXPECT_EQ(std::get<Removed>(rows[i].change).app, current[i]);
        EXPECT_FALSE(rows[i].selected);
    }
    // Every entry dropped (no https link) counts as an empty answer too.
    const auto dropped = proposed_apps({proposal("A", "free", "http://a.example/")});
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(refresh::apps_review_rows(current, dropped).size(), 3u);
    // With nothing listed, an empty answer gives nothing.
    EXPECT_TRUE(refresh::apps_review_rows({}, dropped).empty());
}

TEST(AppsRefreshRows, WithNothingListedEveryProposalIsNewAndSelected) {
    // The two Y entries differ in their link alone. Proposals are matched against the listed apps
    // and not merged among themselves, so both reach the review, in the order of the answer.
    const std::vector<App> proposed =
        proposed_apps({proposal("X", "free", "https://x.example/"), proposal("Y", "paid", "https://y.example/"),
                       proposal("Y", "paid", "https://y2.example/")});
    const std::vector<AppReviewRow> rows = refresh::apps_review_rows({}, proposed);
    ASSERT_EQ(rows.size(), 3u);  // two proposals of one name: two rows
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(std::holds_alternative<Added>(rows[i].change));
        EXPECT_EQ(std::get<Added>(rows[i].change).app, proposed[i]);
        EXPECT_TRUE(rows[i].selected);
    }
}

TEST(AppsRefreshRows, AnHttpProposalIsDroppedAndItsListedAppOfferedForRemoval) {
    const std::vector<App> current = {listed_app("Old", AppKind::Free, "https://old.example/"),
                                      listed_app("Kept", AppKind::Free, "https://kept.example/")};
    // Old is named in the answer, but its http link drops that entry on reading. For the
    // comparison it is then as if the answer had left Old out, hence the removal. Kept is
    // unchanged and makes no row.
    const std::vector<AppReviewRow> rows =
        refresh::apps_review_rows(current, proposed_apps({proposal("Old", "free", "http://old.example/"),
                                                          proposal("Kept", "free", "https://kept.example/")}));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Removed>(rows[0].change));
    EXPECT_EQ(std::get<Removed>(rows[0].change).app.name, "Old");
    EXPECT_FALSE(rows[0].selected);
}

TEST(AppsRefreshRows, NamesMatchOnlyWithAsciiLettersFolded) {
    // In UTF-8 the letters É and é are sequences of bytes outside ASCII, so folding A to Z leaves
    // them different. The expected rows also fix the order: additions come before removals.
    const std::vector<App> current = {listed_app("GIMP", AppKind::OpenSource, "https://www.gimp.org/"),
                                      listed_app("Éditeur", AppKind::Free, "https://editeur.example/")};
    const std::vector<AppReviewRow> rows =
        refresh::apps_review_rows(current, proposed_apps({proposal("gimp", "open-source", "https://www.gimp.org/"),
                                                          proposal("éditeur", "free", "https://editeur.example/")}));
    // gimp is GIMP unchanged: no row. éditeur is another app: added, and Éditeur removed.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Added>(rows[0].change));
    EXPECT_EQ(std::get<Added>(rows[0].change).app.name, "éditeur");
    ASSERT_TRUE(std::holds_alternative<Removed>(rows[1].change));
    EXPECT_EQ(std::get<Removed>(rows[1].change).app.name, "Éditeur");
}

TEST(AppsRefreshRows, AnUpdateKeepsTheListedNameAndDescriptionAndTakesLinkKindAndLicense) {
    // The three apps cover the cases of the description: listed with one, listed without one, and
    // listed with one while the answer gives none.
    const App described = listed_app("Ink", AppKind::Free, "https://ink.example/", "MIT", "Draws lines");
    const App bare = listed_app("Pad", AppKind::Free, "https://pad.example/", "MIT");
    const App licensed = listed_app("Doc", AppKind::Paid, "https://doc.example/", "Proprietary", "Writes");
    const std::vector<App> current = {described, bare, licensed};

    // Same link, kind and license: a description on both sides is no row; a new one for
    // an app without is an update adding only it.
    auto rows = refresh::apps_review_rows(
        current,
        proposed_apps(
            {proposal("Ink", "free", "https://ink.example/", R"(,"license":"MIT","description":"Another text")"),
             proposal("Pad", "free", "https://pad.example/", R"(,"license":"MIT","description":"Notes")"),
             proposal("Doc", "paid", "https://doc.example/", R"(,"license":"Proprietary")")}));
    // Three proposals give a single row. Ink's other description is ignored because one is listed
    // already, and Doc's absent description does not count as a change. Pad had none, so the
    // offered "Notes" is worth an update.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Updated>(rows[0].change));
    App with_text = bare;
    with_text.description = "Notes";
    // Compares the app before and after together, so a field changed by mistake on either side
    // would fail as well.
    EXPECT_EQ(std::get<Updated>(rows[0].change), (Updated{bare, with_text}));
    EXPECT_TRUE(rows[0].selected);

    // A new link, kind or license; the listed description and name stay, a missing
    // license in the answer takes the listed one away.
    rows = refresh::apps_review_rows(
        current,
        proposed_apps(
            {proposal("ink", "free", "https://ink.example/new", R"(,"license":"MIT","description":"Other")"),
             proposal("Pad", "open-source", "https://pad.example/", R"(,"license":"MIT","description":"Notes")"),
             proposal("Doc", "paid", "https://doc.example/")}));
    // Traced row by row: "ink" matches Ink, takes the new link and keeps the listed spelling and
    // "Draws lines". Pad changes its kind and gains "Notes". Doc comes without a license, so the
    // listed "Proprietary" is cleared, while its description stays.
    ASSERT_EQ(rows.size(), 3u);
    App ink = described;
    ink.url = "https://ink.example/new";
    App pad = bare;
    pad.kind = AppKind::OpenSource;
    pad.description = "Notes";
    App doc = licensed;
    doc.license.reset();
    EXPECT_EQ(std::get<Updated>(rows[0].change), (Updated{described, ink}));
    EXPECT_EQ(std::get<Updated>(rows[1].change), (Updated{bare, pad}));
    EXPECT_EQ(std::get<Updated>(rows[2].change), (Updated{licensed, doc}));
}

// ---- In the window.

const std::string kRefreshOverlay = R"([[app]]
name = "Quill Draw"
kind = "open-source"
url = "https://quill.example/"
license = "GPL-3.0"
types = ["qzx"]

[[app]]
name = "Zeta Paint"
kind = "free"
url = "https://zeta.example/"
description = "Paints"
types = ["qzx"]

[[app]]
name = "Yak Viewer"
kind = "open-source"
url = "https://yak.example/"
types = ["qyy"]
)";

// Runs the check through a real window: settings and the app list come from files, the key from a
// recording store, and the answers from a scripted server. A test first calls `open_window`, then
// `open_for`, and then presses; answers have to be queued before the press.
class AppsRefreshWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            env.keep(name);
        // Points the XDG folders below the fixture's own folder, so that lookups through these
        // variables do not depend on what is installed on the machine running the test.
        env.set("XDG_DATA_HOME", dir.path() / "data");
        env.set("XDG_DATA_DIRS", dir.path() / "sys");
        env.set("XDG_CONFIG_HOME", dir.path() / "xdg-config");
        env.set("XDG_CONFIG_DIRS", dir.path() / "etc");
        write_file(state_file(), "tour = \"done\"\n");
        // Has to be written before the reload below, which is what makes the running settings pick
        // up that the assistant is enabled.
        write_file(settings_file(), "ai_enabled = true\n");
        reload_settings();
        // Gives the sheets their lists: a sheet for "qzx" shows Quill Draw and Zeta Paint, and one
        // for "qyy" shows Yak Viewer.
        write_file(dir.path() / "config/ai/apps-overlay.toml", kRefreshOverlay);
        // The key store is reached through a static function and handed out by reference, so a key
        // set by an earlier test could still be there. The test of a provider without a key
        // depends on this reset.
        keys().reset();
    }

    static script::RecordingKeyStore& keys() { return script::recording_key_store(); }

    // A window whose assistant asks the scripted server as an online provider.
    void open_window(bool with_provider = true, bool privacy = false, bool with_key = true) {
        // The three flags take away one condition at a time: the provider, its being allowed while
        // privacy mode is on, and its key. Settings and key have to be in place before the window
        // opens at the end.
        std::vector<::quillon::ai::ProviderConfig> providers;
        if (with_provider)
            providers.push_back(script::provider("apps-cloud", ProviderKind::OpenAi, server.base_url() + "/v1"));
        // The key is stored under the same id as the provider above; under another name the
        // provider would count as having none.
        if (with_key) keys().set("apps-cloud", "sk-apps");
        ASSERT_TRUE(::quillon::ai::write_ai_settings(dir.path() / "config/ai.toml",
                                                     script::settings_with(std::move(providers), privacy))
                        .has_value());
        handle = open(work());
        ASSERT_EQ(ai::assistant_state(*w().assistant), ai::kAssistantOn);
    }

    const QuillonWindow& w() { return window(handle); }
    // Looks the sheet up anew on each call and gives null once it is closed. Call it again after
    // `act` or a wait instead of keeping the pointer, since the sheet may have been replaced in
    // between.
    const AppsSheet* sheet() { return window::dialogs::apps_sheet_in(*w().modal); }

    // Runs `fn` inside one update of the window and turns the loop afterwards. Steps put into the
    // same `fn` therefore happen before queued work gets its turn, which the tests of closed and
    // replaced sheets rely on.
    void act(const std::function<void(QuillonWindow&, uikit::Window&, RefreshTestCx&)>& fn) {
        (void)handle.update(
            t.app(), [&](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) { fn(win, platform, cx); });
        t.run_until_parked();
    }
    // The path leads to no real file; its extension is what selects the list, as `sheet()->ext`
    // shows later.
    static void open_in(QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx, const std::string& ext) {
        window::dialogs::open_apps_sheet(win, stdfs::path("/nowhere/file." + ext), platform, cx);
    }
    void open_for(const std::string& ext) {
        act([&](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) { open_in(win, platform, cx, ext); });
        // A failed ASSERT in a helper leaves the helper and not the test that called it, so the
        // test would still run its next lines.
        ASSERT_NE(sheet(), nullptr);
    }
    // Static and without a loop turn of its own, so that a test can combine the press with other
    // steps in a single `act`.
    static void press_in(QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        window::dialogs::WindowSheetHost host(win, platform, cx);
        refresh::check_apps_with_ai(host);
    }
    void press() { act(press_in); }

    // Alternates between running the loop and sleeping for 2 ms, because the server answers over a
    // real connection in real time. The condition is tested before the deadline, so an outcome
    // that arrives in the last round still counts. After about 10 seconds it gives up and returns
    // false.
    [[nodiscard]] bool wait_for(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            t.run_until_parked();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    // Runs the loop for a while of real time: for answers nothing waits on.
    void drain() {
        // Waits on the clock instead of on an outcome, so the result can be ignored. It gives a
        // late answer a chance to do harm before a test states that nothing changed.
        const auto until = std::chrono::steady_clock::now() + 50ms;
        (void)wait_for([&] { return std::chrono::steady_clock::now() > until; });
    }
    // Presses "Check with AI" with the server answering `answer` and waits for the outcome.
    void check(const std::string& answer) {
        // The answer is queued first because the request may go out as soon as the loop turns
        // inside `press`.
        server.push(script::answer_stream({answer}));
        press();
        // `asking` is already set when `press` returns, provided the check was started, so this
        // wait cannot end on the state from before the press.
        ASSERT_TRUE(wait_for([&] { return sheet() && !sheet()->asking; })) << "no outcome came";
    }

    // Presses in a fresh sheet; the refusal is its note and nothing reaches the server.
    void expect_refused(const std::string& note) {
        // Expects a window opened with one of the conditions removed. A refusal must also clear
        // `asking`, or the sheet would refuse later presses.
        open_for("qzx");
        press();
        ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->asking; }));
        EXPECT_EQ(sheet()->note, note);
        EXPECT_FALSE(sheet()->reviewing);
        EXPECT_TRUE(sheet()->review_rows.empty());
        // Counts questions to the model, not requests as such, since a request for the model list
        // may reach the same server.
        EXPECT_TRUE(asked().empty());
    }

    // Returns copies, so the result stays a picture of that moment. An entry that has ended is no
    // longer in the list, which is why tests can take an empty result as the end of the activity.
    std::vector<ai::hub::ActivityEntry> app_lines() {
        std::vector<ai::hub::ActivityEntry> lines;
        for (const ai::hub::ActivityEntry& entry : t.app().read(*w().assistant->hub).activities.entries)
            if (entry.kind == ai::hub::ActivityKind::Apps) lines.push_back(entry);
        return lines;
    }
    bool apps_line_running() {
        for (const ai::hub::ActivityEntry& entry : app_lines())
            if (entry.state == ai::hub::ActivityState::Running) return true;
        return false;
    }

    // The requests that asked the model something (model lists go to the same server).
    std::vector<nlohmann::json> asked() {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : server.requests()) {
            // The last argument turns off exceptions. A request with an empty or unreadable body
            // gives a discarded value, which is not an object and so falls out at the next line.
            nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            if (body.is_object() && body.contains("messages")) bodies.push_back(body);
        }
        return bodies;
    }
    // Accepts content written as one string or as a list of parts, whose texts are joined. `body`
    // must have a "messages" entry, because indexing a constant JSON object with an absent key is
    // undefined; bodies from `asked()` meet this.
    static std::string text_of(const nlohmann::json& body, const std::string& role) {
        for (const nlohmann::json& message : body["messages"]) {
            if (message["role"] != role) continue;
            if (message["content"].is_string()) return message["content"].get<std::string>();
            std::string joined;
            for (const nlohmann::json& part : message["content"])
                if (part.contains("text")) joined += part["text"].get<std::string>();
            return joined;
        }
        return {};
    }

    // Each test gets its own server, so the request counts start at zero and no answer queued by
    // another test is left over.
    FakeHttpServer server;
    window::MainWindowHandle handle;
};

TEST_F(AppsRefreshWindow, TheAnswerInProseBecomesReviewRowsAgainstTheListOfThePress) {
    open_window();
    open_for("qzx");
    const std::vector<App> listed = sheet()->apps;
    ASSERT_EQ(listed.size(), 2u);
    // Plants the traces of an earlier check and an earlier save, so that the three checks after
    // the press prove they were cleared and not merely unset.
    act([](QuillonWindow& win, uikit::Window&, RefreshTestCx&) {
        AppsSheet& s = *window::dialogs::apps_sheet_in(*win.modal);
        s.note = "earlier";
        s.error = "save failed";
        s.saved_count = 2;
    });

    server.push(script::answer_stream(
        {"Sure! Here is the corrected list:\n```json\n" +
             answer_of({proposal("Quill Draw", "open-source", "https://quill.example/", R"(,"license":"GPL-3.0")"),
                        proposal("Inkwell", "free", "https://inkwell.example/")}) +
             "\n```\n",
         ""}));
    press();
    ASSERT_NE(sheet(), nullptr);
    // The flag has to be set by the press itself, before an answer can arrive. It is what blocks a
    // second press and what the waits look at.
    EXPECT_TRUE(sheet()->asking);
    EXPECT_FALSE(sheet()->note.has_value());
    EXPECT_FALSE(sheet()->error.has_value());
    EXPECT_FALSE(sheet()->saved_count.has_value());
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->asking; })) << "no outcome came";

    const std::vector<nlohmann::json> bodies = asked();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(text_of(bodies[0], "system"), std::string(::quillon::ai::apps_catalog_prompt()));
    // The float 0.2 is about 0.200000003 when widened to a double, so an exact comparison with 0.2
    // would fail.
    EXPECT_NEAR(bodies[0]["temperature"].get<double>(), 0.2, 1e-6);
    std::string lines;
    // Builds the expected lines from the sheet's own list, so the order in the request must be the
    // order shown. Two kinds are enough here because the overlay's "qzx" apps are one open-source
    // and one free.
    for (const App& app : listed)
        lines += (lines.empty() ? "" : "\n") + std::string("- ") + app.name +
                 (app.kind == AppKind::Free ? " (Free) " : " (OpenSource) ") + app.url + " " + app.license.value_or("");
    EXPECT_EQ(text_of(bodies[0], "user"), "File type: .qzx\nPlatform: linux\nListed apps:\n" + lines);

    EXPECT_TRUE(sheet()->reviewing);
    EXPECT_FALSE(sheet()->note.has_value());
    // Quill Draw comes back with the same link, kind and license and makes no row. Inkwell is new
    // and selected, and Zeta Paint, absent from the answer, is offered for removal unselected.
    ASSERT_EQ(sheet()->review_rows.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Added>(sheet()->review_rows[0].change));
    EXPECT_EQ(std::get<Added>(sheet()->review_rows[0].change).app.name, "Inkwell");
    EXPECT_TRUE(sheet()->review_rows[0].selected);
    ASSERT_TRUE(std::holds_alternative<Removed>(sheet()->review_rows[1].change));
    EXPECT_EQ(std::get<Removed>(sheet()->review_rows[1].change).app.name, "Zeta Paint");
    EXPECT_FALSE(sheet()->review_rows[1].selected);
    EXPECT_FALSE(apps_line_running());
}

TEST_F(AppsRefreshWindow, WhileTheAssistantWorksTheActivityShowsAndASecondPressDoesNothing) {
    open_window();
    open_for("qzx");
    // The 150 ms slow the answer down, so that the activity can still be seen running and the
    // second press falls into the time of the first check.
    auto slow = script::event_stream({script::delta(answer_of({})), script::finish("stop"), "[DONE]"}, 150ms);
    server.push(slow);
    press();
    press();
    const std::vector<ai::hub::ActivityEntry> lines = app_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Looking up apps…");
    EXPECT_EQ(lines[0].state, ai::hub::ActivityState::Running);
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->asking; })) << "no outcome came";
    // One request is counted after the outcome as well, so the second press was dropped and not
    // put off until the first had ended.
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_TRUE(app_lines().empty());
    // The list emptied: every listed app offered for removal.
    EXPECT_EQ(sheet()->review_rows.size(), 2u);
}

TEST_F(AppsRefreshWindow, UnusableAnswersAndProviderErrorsBecomeTheNote) {
    open_window();
    open_for("qzx");
    // Both answers go through the same open sheet, so the second round also shows that an earlier
    // failure does not block a new check and that its note is replaced.
    for (const auto& [answer, note] : std::vector<std::pair<std::string, std::string>>{
             {"I cannot help with that.", kNoList},
             {R"([{"name":"A","kind":"free","url":"https://a.example/"}])", kBadShape},
         }) {
        check(answer);
        EXPECT_EQ(sheet()->note, note);
        EXPECT_FALSE(sheet()->reviewing);
    }
    server.push(lumenforge::test_support::FakeAnswer::text(500, R"({"error":{"message":"boom"}})"));
    press();
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr && !sheet()->asking; }));
    // The wording for a provider error is left open: there must be a note, it must say something,
    // and it must not be mistaken for an answer without a list.
    ASSERT_TRUE(sheet()->note.has_value());
    EXPECT_FALSE(sheet()->note->empty());
    EXPECT_NE(*sheet()->note, kNoList);
    EXPECT_FALSE(sheet()->reviewing);
}

TEST_F(AppsRefreshWindow, WithoutAProviderTheNoteSaysToAddOne) {
    open_window(false);
    expect_refused(kNoProvider);
}

TEST_F(AppsRefreshWindow, PrivacyModeRefusesAnOnlineProvider) {
    // The provider has its key here, so the refusal can come from nothing but privacy mode
    // together with an online provider.
    open_window(true, true);
    expect_refused(kPrivacyBlocks);
}

TEST_F(AppsRefreshWindow, AnOnlineProviderWithoutAKeyIsRefused) {
    open_window(true, false, false);
    expect_refused(kNoKey);
}

TEST_F(AppsRefreshWindow, AnAnswerWithoutChangesSaysSoAndKeepsEarlierRows) {
    open_window();
    open_for("qzx");
    // Leaves three rows to keep: Inkwell added, and the two listed apps offered for removal
    // because the answer does not name them.
    check(answer_of({proposal("Inkwell", "free", "https://inkwell.example/")}));
    ASSERT_EQ(sheet()->review_rows.size(), 3u);
    const std::vector<AppReviewRow> earlier = sheet()->review_rows;

    // Repeats the sheet's list as an answer. The license has to be repeated too, because leaving
    // it out would count as an update that clears it. Zeta Paint's description can be left out,
    // since an absent one changes nothing.
    std::vector<std::string> same;
    for (const App& app : sheet()->apps) {
        std::string extra;
        if (app.license) extra = R"(,"license":")" + *app.license + "\"";
        same.push_back(proposal(app.name, app.kind == AppKind::Free ? "free" : "open-source", app.url, extra));
    }
    check(answer_of(same));
    EXPECT_EQ(sheet()->note, kUpToDate);
    // An answer without changes adds its note but does not end the review: the rows of the first
    // check are still open for a decision.
    EXPECT_TRUE(sheet()->reviewing);
    EXPECT_EQ(sheet()->review_rows.size(), earlier.size());
    EXPECT_EQ(std::get<Added>(sheet()->review_rows[0].change).app.name, "Inkwell");
}

TEST_F(AppsRefreshWindow, AnAnswerForAClosedSheetChangesNothing) {
    open_window();
    open_for("qzx");
    server.push(script::answer_stream({answer_of({proposal("Inkwell", "free", "https://inkwell.example/")})}));
    // Press and close share one update, so the sheet is gone before the loop can deliver the
    // answer. With two separate calls the answer might arrive while the sheet was still open.
    act([](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        press_in(win, platform, cx);
        win.modal->take();
    });
    // Waits for both signs: the question reached the server, and the activity ended. The sheet
    // cannot be asked, since it is closed.
    ASSERT_TRUE(wait_for([&] { return asked().size() == 1u && !apps_line_running(); }));
    drain();
    EXPECT_EQ(sheet(), nullptr);

    // A sheet opened later for the same kind must start blank, so the late answer may not be kept
    // anywhere for it to find.
    open_for("qzx");
    EXPECT_FALSE(sheet()->note.has_value());
    EXPECT_TRUE(sheet()->review_rows.empty());
    EXPECT_FALSE(sheet()->reviewing);
    EXPECT_FALSE(sheet()->asking);
}

TEST_F(AppsRefreshWindow, AnAnswerForAnotherKindLeavesTheSheetOpenedSinceAlone) {
    open_window();
    open_for("qzx");
    server.push(script::answer_stream({answer_of({proposal("Inkwell", "free", "https://inkwell.example/")})}));
    // Closing and opening again in the same update puts a sheet of another kind in place before
    // the answer comes. A check that merely looked for an open apps sheet would write the "qzx"
    // result into the "qyy" one.
    act([](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        press_in(win, platform, cx);
        win.modal->take();
        open_in(win, platform, cx, "qyy");
    });
    ASSERT_NE(sheet(), nullptr);
    ASSERT_EQ(sheet()->ext, "qyy");
    // A copy taken before the answer arrives, to compare with the list afterwards.
    const std::vector<App> apps = sheet()->apps;
    ASSERT_TRUE(wait_for([&] { return asked().size() == 1u && !apps_line_running(); }));
    drain();

    EXPECT_EQ(sheet()->ext, "qyy");
    EXPECT_EQ(sheet()->apps, apps);
    EXPECT_FALSE(sheet()->note.has_value());
    EXPECT_TRUE(sheet()->review_rows.empty());
    EXPECT_FALSE(sheet()->reviewing);
    EXPECT_TRUE(app_lines().empty());  // the activity line still ended
}

TEST_F(AppsRefreshWindow, SelectionFollowsTheButtonsAndRowsButNotWhileApplying) {
    open_window();
    open_for("qzx");
    check(answer_of({proposal("Inkwell", "free", "https://inkwell.example/")}));
    ASSERT_EQ(sheet()->review_rows.size(), 3u);
    // Reads the flags from the sheet afresh on each call, so it can be used after each of the
    // steps below. The three rows are Inkwell added and then two removals, which explains the
    // first pattern.
    auto selection = [&] {
        std::vector<bool> flags;
        for (const AppReviewRow& row : sheet()->review_rows) flags.push_back(row.selected);
        return flags;
    };
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, false}));

    act([](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        window::dialogs::WindowSheetHost host(win, platform, cx);
        refresh::select_all_changes(host);
    });
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, true}));
    act([](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        window::dialogs::WindowSheetHost host(win, platform, cx);
        refresh::select_no_changes(host);
    });
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false}));
    act([](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        window::dialogs::WindowSheetHost host(win, platform, cx);
        // Row 1 is the first removal. Index 3 is one past the last of the three rows and must
        // change nothing. The pattern left behind is mixed, so in the next steps both selecting
        // and clearing would show.
        refresh::toggle_change_row(host, 1);
        refresh::toggle_change_row(host, 3);  // past the rows: ignored
    });
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false}));

    act([](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        // Sets the flag by hand to stand for a save in progress. If both calls below took effect,
        // the pattern would become false, true, true and not stay false, true, false.
        window::dialogs::apps_sheet_in(*win.modal)->applying = true;
        window::dialogs::WindowSheetHost host(win, platform, cx);
        refresh::select_all_changes(host);
        refresh::toggle_change_row(host, 0);
    });
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false}));
    // Clearing is tried in a step of its own, because after the other two calls it would hide what
    // they had done.
    act([](QuillonWindow& win, uikit::Window& platform, RefreshTestCx& cx) {
        window::dialogs::WindowSheetHost host(win, platform, cx);
        refresh::select_no_changes(host);
    });
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false}));
    // Nor does a press start a check during the save.
    press();
    EXPECT_FALSE(sheet()->asking);
}

}  // namespace
}  // namespace quillon::app::testing

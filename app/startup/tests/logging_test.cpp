/*
 * Follows log entries from formatted text to bytes on disk, checking the stages apart and then
 * joined. Producers queue LogMessage items, either a line or a LogFlush with a reply channel, and
 * write_log_lines takes them in order on its own thread until the senders are gone. A flush reply
 * therefore marks the moment from which earlier lines can be checked in the folder. Environment
 * variables, resource limits and the installed logger belong to the whole process, so tests that
 * change them run their body through expect_in_child or a death test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/settings/logging/diagnostics.h"
#include "app/startup/diagnostics.h"
#include "app/startup/log_writer.h"
#include "app/startup/logger.h"
#include "core/log.h"
#include "core/sys/panic.h"
#include "core/sys/thread.h"
#include "core/sys/time.h"
#include "test_support.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;
using log::Level;
using testing::expect_in_child;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 2026-12-16T03:35:03.042789Z
const auto sample_moment = std::chrono::system_clock::time_point(std::chrono::microseconds(1797392103042789));

TEST(LogLine, TimeCarriesTruncatedMillisecondsAndTheLocalOffset) {
    expect_in_child([] {
        // POSIX zone strings count the offset westwards, so the minus sign means ahead of UTC:
        // 03:35:03 plus 5:30 gives 09:05:03.
        setenv("TZ", "XST-05:30", 1);
        // The C library may keep a zone it read earlier, so the changed TZ is loaded before the
        // offset is asked for.
        tzset();
        const UtcOffset offset = local_utc_offset(1797392103, {});
        // The fraction .042789 is cut to .042; rounding would print .043.
        EXPECT_EQ(startup::format_log_line(startup::format_log_time(sample_moment, offset), Level::Info, "main",
                                           "quillon::jobs", "text"),
                  "2026-12-16T09:05:03.042+05:30 INFO  [main] quillon::jobs: text");
    });
    EXPECT_EQ(startup::format_log_time(sample_moment, {}), "2026-12-16T03:35:03.042+00:00");
    // Hours and minutes both carry the sign: 03:35 minus 3:30 gives 00:05 on the same day.
    EXPECT_EQ(startup::format_log_time(sample_moment, UtcOffset{-3, -30, 0}), "2026-12-16T00:05:03.042-03:30");
    // Before the epoch the milliseconds still count forward within the second.
    EXPECT_EQ(startup::format_log_time(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1)), {}),
              "1969-12-31T23:59:59.999+00:00");
    // The level is padded to five characters. An empty time still leaves its separating space at
    // the front.
    EXPECT_EQ(startup::format_log_line("", Level::Warn, "-", "t", "m"), " WARN  [-] t: m");
    EXPECT_EQ(startup::format_log_line("T", Level::Error, "x", "t", "m"), "T ERROR [x] t: m");
}

TEST(LogLine, ThreadNamesAreMainDashOrTheFullGivenName) {
    EXPECT_EQ(startup::log_thread_name(), "main");  // the test's main thread has no given name
    std::string unnamed, named;
    char os_name[32] = {};
    std::thread([&] { unnamed = startup::log_thread_name(); }).join();
    // The name has 16 characters, one more than Linux keeps for a thread (15 plus the terminating
    // null). The log has to show it in full, so the name can't be read back from the system.
    spawn_named_thread("quillon-ai-index", [&] {
        named = startup::log_thread_name();
        pthread_getname_np(pthread_self(), os_name, sizeof os_name);
    }).join();
    EXPECT_EQ(unnamed, "-");
    EXPECT_EQ(named, "quillon-ai-index");
    EXPECT_STREQ(os_name, "quillon-ai-inde");
}

TEST(LogFilter, FollowsTheDebugSwitchAndTheTargetPrefix) {
    struct Case {
        bool debug;
        Level level;
        const char* target;
        bool passes;
    };
    // With debug off, the targets tried need at least Warn. With debug on, names starting with
    // "quillon" pass from Debug, uikit from Info and the others from Warn. The prefix has to be
    // complete: quillon_linux matches, quill does not. Trace is refused even for the program's own
    // targets.
    const Case cases[] = {
        {false, Level::Info, "quillon::jobs", false},
        {true, Level::Info, "quillon::jobs", true},
        {true, Level::Debug, "quillon_linux::dbus", true},
        {true, Level::Trace, "quillon::jobs", false},
        {false, Level::Warn, "quillon::jobs", true},
        {true, Level::Debug, "uikit::window", false},
        {true, Level::Info, "uikit::window", true},
        {true, Level::Info, "abc", false},
        {true, Level::Warn, "abc", true},
        {false, Level::Error, "", true},
        {true, Level::Info, "zbus::conn", false},
        {true, Level::Debug, "quill", false},
    };
    for (const Case& c : cases) {
        startup::set_debug_logging(c.debug);
        EXPECT_EQ(startup::log_filter_passes(c.level, c.target), c.passes)
            << c.debug << " " << static_cast<int>(c.level) << " " << c.target;
    }
    // The switch is process-wide and this test runs in the shared process, so it is put back for
    // later tests.
    startup::set_debug_logging(false);
}

// Warn passes the filter in both states, so the notice about switching off is kept too; at Info it
// would be refused once debug is off.
TEST(LogFilter, SwitchingDebugLogsTheNewStateAtWarn) {
    log::ScopedLogCapture capture(Level::Warn);
    startup::set_debug_logging(true);
    EXPECT_EQ(log::max_level(), Level::Debug);
    startup::set_debug_logging(false);
    EXPECT_EQ(log::max_level(), Level::Warn);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, Level::Warn);
    EXPECT_EQ(records[0].target, "quillon::logging");
    EXPECT_EQ(records[0].message, "debug mode on");
    EXPECT_EQ(records[1].message, "debug mode off");
}

// The environment value, the stored setting and the --debug argument can each turn debug on alone.
// The value "0" merely fails to turn it on.
TEST(LogFilter, DebugDecisionAtStart) {
    const std::string_view none[] = {"quillon"};
    const std::string_view flag[] = {"quillon", "--debug"};
    EXPECT_TRUE(startup::debug_decision(std::string("0"), true, none));  // "0" does not overrule the setting
    EXPECT_TRUE(startup::debug_decision(std::string(""), false, none));  // empty counts as set
    EXPECT_FALSE(startup::debug_decision(std::string("0"), false, none));
    EXPECT_TRUE(startup::debug_decision(std::nullopt, false, flag));
    EXPECT_FALSE(startup::debug_decision(std::nullopt, false, none));
}

TEST(Redaction, CleansHomeFolderAddressesAndKeys) {
    const std::string key40 = "abcdEFGHijklMNOPqrstUVWXyz0123abcdefghij";  // 40 characters, four digits
    ASSERT_EQ(key40.size(), 40u);
    struct Case {
        std::optional<std::string_view> home;
        std::string text;
        std::string expected;
    };
    // The home folder is replaced as plain text, not by path component: /home/anna/b becomes ~a/b,
    // and a home with a trailing slash takes that slash along. A home of "/" is skipped, as it
    // would match in every absolute path. An address needs a dot with text on both sides in its
    // host. A key has to be one unbroken word, so a dot after 20 characters leaves both halves
    // alone.
    const Case cases[] = {
        {"/home/ann", "/home/ann/a and /home/anna/b", "~/a and ~a/b"},
        {"/", "/home/ann/a", "/home/ann/a"},
        {"/home/ann/", "/home/ann/a", "~a"},
        {std::nullopt, "ann.lee@example.org.", "a***@e***.org."},
        {std::nullopt, "mail ann.lee@example.org, please", "mail a***@e***.org, please"},
        {std::nullopt, "a@localhost a@.org a@org. @example.org x/y@example.org",
         "a@localhost a@.org a@org. @example.org x/y@example.org"},
        {std::nullopt, "token=" + key40, "<redacted>"},  // '=' is a word character
        {std::nullopt, "key " + key40 + ".", "key <redacted>."},
        {std::nullopt, "key " + key40.substr(0, 20) + "." + key40.substr(20),
         "key " + key40.substr(0, 20) + "." + key40.substr(20)},
        {std::nullopt, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ12", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ12"},
        {std::nullopt, "naïve ann@example.org", "naïve a***@e***.org"},
    };
    for (const Case& c : cases) EXPECT_EQ(startup::redact_home_with(c.text, c.home), c.expected) << c.text;
}

TEST(Redaction, ReadsHomeAnewForEachMessage) {
    expect_in_child([] {
        setenv("HOME", "/home/ann", 1);
        EXPECT_EQ(startup::redact_home("/home/ann/x"), "~/x");
        setenv("HOME", "/srv/b", 1);
        EXPECT_EQ(startup::redact_home("/home/ann/x /srv/b/y"), "/home/ann/x ~/y");
    });
}

TEST(AppLoggerQueue, NeverWaitsAndCountsWhatAFullQueueDrops) {
    auto [sender, receiver] = make_channel<startup::LogMessage>(startup::log_queue_capacity);
    startup::AppLogger logger(std::move(sender), "/nowhere");
    // The receiver is held and never drained: the writer is stalled.
    for (int i = 0; i < 5000; ++i) logger.write({Level::Warn, "quillon::jobs", "line"});
    std::size_t queued = 0;
    // try_receive ends the loop once the queue is empty. A blocking receive would hang here,
    // because the logger still holds the sender.
    while (auto item = receiver.try_receive()) {
        ASSERT_TRUE(std::holds_alternative<std::string>(*item));
        ++queued;
    }
    EXPECT_EQ(queued, startup::log_queue_capacity);
    // The subtraction is unsigned, so the number of writes above must not fall below the capacity.
    EXPECT_EQ(logger.dropped_lines(), 5000u - startup::log_queue_capacity);
}

// Destroying the receiver closes the channel. Nobody could answer a flush then, so flush has to
// give up when its request can't be queued instead of waiting for a reply.
TEST(AppLoggerQueue, FlushReturnsAtOnceWhenTheWriterIsGone) {
    auto [sender, receiver] = make_channel<startup::LogMessage>(startup::log_queue_capacity);
    startup::AppLogger logger(std::move(sender), "/nowhere");
    { auto gone = std::move(receiver); }
    logger.write({Level::Error, "quillon::jobs", "lost"});
    logger.flush();
    EXPECT_EQ(logger.dropped_lines(), 1u);
}

TEST(LogsDir, ChoosesTheFolderFromTheEnvironment) {
    using P = std::optional<stdfs::path>;
    const std::optional<std::string> none;
    EXPECT_EQ(startup::logs_dir_from(std::string("rel/logs"), none, "/h"), P("rel/logs"));
    // The first argument is taken as given, even when relative, but empty counts as unset. The
    // state folder in the second argument is used only if absolute; otherwise the path under home
    // applies.
    EXPECT_EQ(startup::logs_dir_from(std::string(""), none, "/h"), P("/h/.local/state/quillon/logs"));
    EXPECT_EQ(startup::logs_dir_from(none, std::string("state"), "/h"), P("/h/.local/state/quillon/logs"));
    EXPECT_EQ(startup::logs_dir_from(none, std::string(""), "/h"), P("/h/.local/state/quillon/logs"));
    EXPECT_EQ(startup::logs_dir_from(none, std::string("/st"), "/h"), P("/st/quillon/logs"));
    EXPECT_EQ(startup::logs_dir_from(none, none, none), std::nullopt);
}

// The writer thread on a log folder, fed directly.
class WriterFixture : public ::testing::Test {
protected:
    // Hands the descriptor, the receiver and the folder to the writer thread and keeps just the
    // sending end. O_CREAT without O_TRUNC leaves existing content alone, so a test that needs a
    // certain size calls presize first.
    void start() {
        const int fd = ::open((dir / "quillon.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        auto [s, r] = make_channel<startup::LogMessage>(startup::log_queue_capacity);
        sender = std::move(s);
        thread = std::thread([r = std::move(r), fd, folder = dir.path()]() mutable {
            startup::write_log_lines(std::move(r), fd, folder);
        });
    }
    void line(std::string text) { ASSERT_TRUE(sender.send(startup::LogMessage(std::move(text)))); }
    // The request travels in the same queue as the lines, so its reply comes after the lines sent
    // before it were handled. Without this wait a test would look at the folder while the writer
    // is still busy.
    void flush() {
        auto [reply, ack] = make_channel<std::monostate>(1);
        ASSERT_TRUE(sender.send(startup::LogMessage(startup::LogFlush{std::move(reply)})));
        ASSERT_TRUE(ack.receive());
    }
    void TearDown() override {
        // The writer returns only when its senders are gone, so joining before this reset would
        // block forever.
        sender = {};
        if (thread.joinable()) thread.join();
    }
    std::uintmax_t size_of(const char* name) { return stdfs::file_size(dir / name); }
    bool exists(const char* name) { return stdfs::exists(dir / name); }
    void presize(const char* name, std::uintmax_t size) {
        write_file(dir / name, "");
        stdfs::resize_file(dir / name, size);
    }

    TempDir dir;
    Sender<startup::LogMessage> sender;
    std::thread thread;
};

TEST_F(WriterFixture, RotatesOnlyWhenTheNextLineWouldPassTheLimit) {
    presize("quillon.log", 5'242'000);
    start();
    line(std::string(879, 'a'));  // 5,242,000 + 879 + 1 = 5,242,880: still fits
    flush();
    EXPECT_FALSE(exists("quillon.1.log"));
    EXPECT_EQ(size_of("quillon.log"), startup::log_size_limit);
    // The file is exactly full, so these 2 bytes, newline included, trigger the rotation and land
    // in the new file.
    line("b");
    flush();
    EXPECT_EQ(size_of("quillon.1.log"), startup::log_size_limit);
    EXPECT_EQ(read_file(dir / "quillon.log"), "b\n");
}

TEST_F(WriterFixture, RotatesBeforeALineOneByteTooLong) {
    presize("quillon.log", 5'242'000);
    start();
    // 5,242,000 + 880 + 1 = 5,242,881, one byte past the limit. The line isn't split: all 881
    // bytes go to the new file.
    line(std::string(880, 'a'));
    flush();
    EXPECT_EQ(size_of("quillon.1.log"), 5'242'000u);
    EXPECT_EQ(size_of("quillon.log"), 881u);
}

TEST_F(WriterFixture, KeepsThreeOlderFilesAcrossFourRotations) {
    start();
    // Each line alone fills the limit: the first stays in the empty file, each later one rotates.
    for (char mark : std::string("12345")) line(std::string(1, mark) + std::string(startup::log_size_limit, 'x'));
    flush();
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"quillon.1.log", "quillon.2.log", "quillon.3.log", "quillon.log"}));
    EXPECT_EQ(read_file(dir / "quillon.log").front(), '5');
    EXPECT_EQ(read_file(dir / "quillon.1.log").front(), '4');
    EXPECT_EQ(read_file(dir / "quillon.3.log").front(), '2');
}

TEST_F(WriterFixture, AMissingMiddleFileDoesNotStopTheRotation) {
    presize("quillon.log", 5'242'000);
    write_file(dir / "quillon.1.log", "one\n");
    write_file(dir / "quillon.3.log", "three\n");
    start();
    line(std::string(880, 'a'));
    flush();
    // The gap at quillon.2.log is skipped: 1 moves to 2 and the full current file to 1. The old
    // quillon.3.log is given up although slot 2 was free.
    EXPECT_EQ(read_file(dir / "quillon.2.log"), "one\n");
    EXPECT_EQ(size_of("quillon.1.log"), 5'242'000u);
    EXPECT_FALSE(exists("quillon.3.log"));
    EXPECT_EQ(size_of("quillon.log"), 881u);
}

TEST_F(WriterFixture, WritesLinesInQueueOrderAndEndsWhenProducersAreGone) {
    start();
    line("first");
    line("second\nspans two lines");
    // Closing the queue does not discard it: the writer still takes the waiting lines and then
    // returns, so join replaces a flush here.
    sender = {};
    thread.join();
    EXPECT_EQ(read_file(dir / "quillon.log"), "first\nsecond\nspans two lines\n");
}

TEST(LogWriterStart, AnUnwritableFolderIsReportedAndLeavesNoWriter) {
    TempDir dir;
    // A regular file in place of the folder makes creation fail even for root, which permission
    // bits would not.
    write_file(dir / "logs", "a file where the folder should be");
    const stdfs::path folder = dir / "logs";
    ::testing::internal::CaptureStderr();
    const auto started = startup::start_log_writer_in(folder);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started.has_value());
    EXPECT_TRUE(err.starts_with("log file unavailable in " + folder.string() + ": ")) << err;
    EXPECT_TRUE(err.ends_with("\n"));
}

TEST(LogWriterStart, LinesReachTheFileThroughTheInstalledLogger) {
    expect_in_child([] {
        TempDir dir;
        setenv("QUILLON_LOGS_DIR", (dir / "logs").c_str(), 1);
        setenv("HOME", "/home/ann", 1);
        auto started = startup::start_log_writer();
        ASSERT_TRUE(started.has_value());
        ASSERT_TRUE(startup::install_app_logger(std::move(started->queue), started->folder, false));
        EXPECT_EQ(startup::installed_app_logger()->log_folder(), dir / "logs");
        QLOG_INFO("quillon::jobs", "skipped while debug is off");
        QLOG_WARN("quillon::jobs", "copied /home/ann/report.txt");
        startup::log_session_header(startup::DiagnosticsSettings{});
        // The lines are written on another thread, so the file can be read only after this wait.
        log::flush();
        const std::string text = read_file(dir / "logs" / "quillon.log");
        EXPECT_NE(text.find("WARN  [main] quillon::logging: debug mode off\n"), std::string::npos) << text;
        EXPECT_NE(text.find("WARN  [main] quillon::jobs: copied ~/report.txt\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("skipped"), std::string::npos);
        EXPECT_NE(text.find("quillon::session: Quillon "), std::string::npos) << text;
        EXPECT_NE(text.find("quillon::session: settings: view=Compact"), std::string::npos) << text;
        // A second installation is refused.
        auto [s, r] = make_channel<startup::LogMessage>(1);
        EXPECT_FALSE(startup::install_app_logger(std::move(s), "/elsewhere", true));
    });
}

// Panics end the process; the entry must be in the file by then.
class PanicTest : public ::testing::Test {
protected:
    // The fast style forks without running the test binary again, so the child writes into the
    // same dir that the parent reads afterwards. The threadsafe style would build a second fixture
    // in the child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    static void start_logging(const stdfs::path& folder) {
        setenv("QUILLON_LOGS_DIR", folder.c_str(), 1);
        auto started = startup::start_log_writer();
        if (!started || !startup::install_app_logger(std::move(started->queue), started->folder, false)) std::exit(3);
    }

    std::string log_text() { return read_file(dir / "logs" / "quillon.log"); }

    TempDir dir;
};

[[noreturn]] void throw_uncaught() {
    throw std::runtime_error("boom from a worker");
}

TEST_F(PanicTest, PanicLeavesItsEntryInTheFile) {
    EXPECT_DEATH(
        {
            start_logging(dir / "logs");
            panic("x");
        },
        "panicked at");
    // Nothing above asks for a flush, so the panic path itself has to get the entry onto disk
    // before the process dies.
    const std::string text = log_text();
    EXPECT_NE(text.find("ERROR [main] quillon::panic: panicked at "), std::string::npos) << text;
    EXPECT_NE(text.find("logging_test.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(":\nx\n   0: "), std::string::npos) << text;
}

// The exception leaves the thread function, which ends in std::terminate, so join never returns.
// The entry names the exception's type where a panic gives its source position.
TEST_F(PanicTest, AnUncaughtExceptionOnAThreadLeavesItsEntryInTheFile) {
    EXPECT_DEATH(
        {
            start_logging(dir / "logs");
            spawn_named_thread("quillon-worker", [] { throw_uncaught(); }).join();
        },
        "boom from a worker");
    const std::string text = log_text();
    EXPECT_NE(text.find("ERROR [quillon-worker] quillon::panic: panicked at an uncaught exception of type "
                        "std::runtime_error:\nboom from a worker\n   0: "),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace quillon::app::startup

namespace quillon::app::startup {
namespace {

// A rotation that renamed the open file but cannot open a new one (no file descriptors
// left) keeps writing into the renamed file and never moves it further.
TEST(LogRotation, AFailedReopenNeverMovesTheFileInUse) {
    expect_in_child([] {
        TempDir dir;
        write_file(dir / "quillon.log", "");
        stdfs::resize_file(dir / "quillon.log", startup::log_size_limit);
        const int fd = ::open((dir / "quillon.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto [sender, receiver] = make_channel<startup::LogMessage>(startup::log_queue_capacity);
        std::thread writer([r = std::move(receiver), fd, folder = dir.path()]() mutable {
            startup::write_log_lines(std::move(r), fd, folder);
        });
        auto flush = [&] {
            auto [reply, ack] = make_channel<std::monostate>(1);
            ASSERT_TRUE(sender.send(startup::LogMessage(startup::LogFlush{std::move(reply)})));
            ASSERT_TRUE(ack.receive());
        };

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // dup returns the lowest free descriptor. With that number as the limit every new open
        // fails, since descriptors must stay below it, while those already open keep working.
        const int lowest_free = ::dup(0);
        ::close(lowest_free);
        // Copying keeps the hard limit as it was; an unprivileged process couldn't raise a lowered
        // one again.
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowest_free);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);

        ASSERT_TRUE(sender.send(startup::LogMessage(std::string("one"))));
        ASSERT_TRUE(sender.send(startup::LogMessage(std::string("two"))));
        flush();
        EXPECT_FALSE(stdfs::exists(dir / "quillon.log"));
        EXPECT_FALSE(stdfs::exists(dir / "quillon.2.log"));
        // Both lines, 4 bytes each with their newline, went into the renamed file. It was over the
        // limit when "two" arrived, yet was not moved on to quillon.2.log.
        EXPECT_EQ(stdfs::file_size(dir / "quillon.1.log"), startup::log_size_limit + 8);

        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        // With descriptors available again, this line opens a new quillon.log; the full file stays
        // where the first rotation put it.
        ASSERT_TRUE(sender.send(startup::LogMessage(std::string("three"))));
        flush();
        EXPECT_EQ(read_file(dir / "quillon.log"), "three\n");
        EXPECT_FALSE(stdfs::exists(dir / "quillon.2.log"));
        sender = {};
        writer.join();
    });
}

// The relative value becomes an absolute folder when the writer starts, so a later change of the
// current folder can't redirect it. The file and its parent folders exist before a line is logged.
TEST(LogWriterStart, ARelativeFolderIsSettledAgainstTheCurrentFolderAtStart) {
    expect_in_child([] {
        TempDir dir;
        stdfs::current_path(dir.path());
        setenv("QUILLON_LOGS_DIR", "rel/logs", 1);
        auto started = startup::start_log_writer();
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(started->folder, dir / "rel/logs");
        EXPECT_TRUE(stdfs::exists(dir / "rel/logs/quillon.log"));
    });
}

}  // namespace
}  // namespace quillon::app::startup

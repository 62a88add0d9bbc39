/*
 * Checks which capture a log record reaches, that unheard records cost no formatting, and how
 * thread names are kept. Captures nest by scope, so the order of the blocks matters.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "core/log.h"
#include "core/sys/thread.h"

namespace {

using quillon::log::Level;
using quillon::log::ScopedLogCapture;

TEST(Log, InnermostCaptureReceivesRecordsThatPassItsLevel) {
    ScopedLogCapture outer;
    {
        ScopedLogCapture inner(Level::Warn);
        QLOG_WARN("quillon::jobs", "copied {} items", 3);
        // Info is below the inner capture's Warn level, so the record is dropped and does not fall
        // through to the outer one.
        QLOG_INFO("quillon::jobs", "dropped");
        EXPECT_TRUE(inner.contains("copied 3 items", "quillon::jobs"));
        EXPECT_FALSE(inner.contains("dropped"));
    }
    EXPECT_TRUE(outer.records().empty());
    QLOG_DEBUG("quillon::scan", "after");
    ASSERT_EQ(outer.records().size(), 1u);
    EXPECT_EQ(outer.records()[0].level, Level::Debug);
}

TEST(Log, NothingIsFormattedWithoutASinkOrCapture) {
    int formatted = 0;
    auto count = [&] {
        ++formatted;
        return 1;
    };
    QLOG_ERROR("quillon::jobs", "{}", count());
    EXPECT_EQ(formatted, 0);
}

TEST(Thread, NamedThreadKeepsFullNameAndCutsTheOsName) {
    std::string seen;
    char os_name[32] = {};
    auto thread = quillon::spawn_named_thread("quillon-ai-index", [&] {
        seen = quillon::current_thread_name();
        // Linux keeps 15 bytes of a thread name plus the terminator, so this 16-character name
        // loses its last letter.
        pthread_getname_np(pthread_self(), os_name, sizeof os_name);
    });
    // The join must come before seen and os_name are read.
    thread.join();
    EXPECT_EQ(seen, "quillon-ai-index");
    EXPECT_STREQ(os_name, "quillon-ai-inde");
    EXPECT_EQ(quillon::current_thread_name(), "");
}

}  // namespace
